// Which layers collide with which: the authored collision matrix read from content/physics.json.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bw {

class LayerCollisionTable {
public:
    // Every pair collides until a table is loaded, so a world without content still behaves.
    LayerCollisionTable();

    bool Collides(int a, int b) const {
        if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
        return (_rows[size_t(a)] >> b) & 1u;
    }
    uint32_t CollisionMask(int layer) const { return layer >= 0 && layer < 32 ? _rows[size_t(layer)] : 0u; }
    void Set(int a, int b, bool collide);
    void SetAll(bool collide);

    int NameToLayer(std::string_view name) const;
    std::string_view LayerToName(int layer) const;
    const std::array<std::string, 32>& names() const { return _names; }

    // Parses the table; on any error returns false, fills `error` (naming `sourceName`) and leaves the
    // table as it was, so a broken file never leaves half a matrix behind.
    bool LoadJson(std::string_view text, std::string_view sourceName, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);

private:
    bool Parse(std::string_view text, std::string_view sourceName, std::string& error);
    std::array<uint32_t, 32> _rows{};
    std::array<std::string, 32> _names{};
};

}  // namespace bw
