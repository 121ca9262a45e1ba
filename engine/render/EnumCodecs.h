// Scene-file codecs that let enums and ranges be written by name ("MiddleCenter", "Hemisphere")
// or as numbers, and MinMaxFloat as a number or [min, max].
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Particles.h"

namespace bw {

namespace detail {
template <class E, size_t N>
struct NamedEnumCodec {
    static bool Read(const Json& j, E& v, FieldReadContext& ctx, const std::array<const char*, N>& names) {
        if (j.is_number_integer()) {
            int i = j.get<int>();
            if (i < 0 || i >= int(N)) {
                ctx.Error("value " + std::to_string(i) + " is out of range");
                return false;
            }
            v = static_cast<E>(i);
            return true;
        }
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            for (size_t i = 0; i < N; ++i)
                if (s == names[i]) {
                    v = static_cast<E>(i);
                    return true;
                }
            std::string known;
            for (const char* n : names) known += std::string(known.empty() ? "" : ", ") + n;
            ctx.Error("unknown value '" + s + "' (expected one of " + known + ")");
            return false;
        }
        ctx.Error("expected a name or a number");
        return false;
    }
};
inline constexpr std::array<const char*, 9> kAnchorNames = {"UpperLeft", "UpperCenter", "UpperRight",
                                                            "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                            "LowerLeft", "LowerCenter", "LowerRight"};
inline constexpr std::array<const char*, 3> kAlignNames = {"Left", "Center", "Right"};
inline constexpr std::array<const char*, 4> kShapeNames = {"Sphere", "Hemisphere", "Cone", "Point"};
inline constexpr std::array<const char*, 2> kSpaceNames = {"Local", "World"};
inline constexpr std::array<const char*, 3> kClearNames = {"SolidColor", "Depth", "Nothing"};
}  // namespace detail

#define BW_NAMED_ENUM_CODEC(E, NAMES)                                                            \
    template <>                                                                                 \
    struct FieldCodec<E> {                                                                      \
        static bool Read(const Json& j, E& v, FieldReadContext& ctx) {                          \
            return detail::NamedEnumCodec<E, NAMES.size()>::Read(j, v, ctx, NAMES);             \
        }                                                                                       \
        static void Write(Json& o, const E& v) { o = NAMES[size_t(v)]; }                        \
        static void Remap(E&, const RemapTable&) {}                                             \
    };
BW_NAMED_ENUM_CODEC(TextAnchor, detail::kAnchorNames)
BW_NAMED_ENUM_CODEC(TextAlignment, detail::kAlignNames)
BW_NAMED_ENUM_CODEC(ParticleShape, detail::kShapeNames)
BW_NAMED_ENUM_CODEC(SimulationSpace, detail::kSpaceNames)
BW_NAMED_ENUM_CODEC(CameraClearFlags, detail::kClearNames)
#undef BW_NAMED_ENUM_CODEC

template <>
struct FieldCodec<MinMaxFloat> {
    static bool Read(const Json& j, MinMaxFloat& v, FieldReadContext& ctx) {
        if (j.is_number()) {
            v = MinMaxFloat(j.get<float>());
            return true;
        }
        if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
            v = MinMaxFloat(j[0].get<float>(), j[1].get<float>());
            return true;
        }
        ctx.Error("expected a number or [min, max]");
        return false;
    }
    static void Write(Json& o, const MinMaxFloat& v) {
        if (v.min == v.max) o = v.min;
        else o = Json::array({v.min, v.max});
    }
    static void Remap(MinMaxFloat&, const RemapTable&) {}
};

}  // namespace bw
