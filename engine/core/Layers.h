// Named physics layers (0..31) and masks built from them.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bw {

struct LayerMask {
    int32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int32_t v) : value(v) {}  // NOLINT
    constexpr operator int32_t() const { return value; }
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1; }

    // -1 for unknown names.
    static int NameToLayer(std::string_view name);
    static std::string_view LayerToName(int layer);
    static LayerMask GetMask(std::initializer_list<std::string_view> names);
    // Content may rename or add layers (content/physics.json); the built-in table holds the game's names.
    static void SetLayerName(int layer, std::string name);

private:
    static std::array<std::string, 32>& table();
};

}  // namespace bw
