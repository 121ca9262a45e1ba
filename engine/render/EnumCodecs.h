// Scene-file codec for MinMaxFloat: a number or [min, max]. (Render enums are named where they are declared.)
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "engine/core/JsonRead.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Particles.h"

namespace bw {

// Converts a MinMaxFloat to and from scene JSON, where one number stands for a range whose ends
// are equal.
template <>
struct FieldCodec<MinMaxFloat> {
    static bool Read(const Json& j, MinMaxFloat& v, FieldReadContext& ctx) {
        float a = 0, b = 0;
        auto finite = [](const Json& e, float& out) {
            if (!e.is_number()) return false;
            double d = e.get<double>();
            // The range is checked as a double before narrowing: 3e38 is just under the largest
            // float, so 1e39 is refused instead of overflowing in the cast.
            if (!std::isfinite(d) || std::fabs(d) > 3e38) return false;
            out = float(d);
            return true;
        };
        if (j.is_number() && finite(j, a)) {
            v = MinMaxFloat(a);
            return true;
        }
        if (j.is_array() && j.size() == 2 && finite(j[0], a) && finite(j[1], b)) {
            v = MinMaxFloat(a, b);
            return true;
        }
        // Reached with v untouched, so the caller's earlier value survives a bad entry such as [1]
        // or [1, "a"].
        ctx.Error("expected a finite number or [min, max], got " + std::string(jsonread::KindOf(j)));
        return false;
    }
    static void Write(Json& o, const MinMaxFloat& v) {
        // A range of 2 to 2 is saved as 2, and 1 to 3 as [1, 3]; both forms are accepted by Read.
        if (v.min == v.max) o = v.min;
        else o = Json::array({v.min, v.max});
    }
    static void Remap(MinMaxFloat&, const RemapTable&) {}
};

}  // namespace bw
