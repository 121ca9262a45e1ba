// Bounds: axis-aligned boxes as centre and half-size.
#pragma once

#include <algorithm>

#include "engine/math/Vector3.h"

namespace bw {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size

    // Named constructors, since {centre, extents} and (centre, size) are easy to mix up.
    static constexpr Bounds FromCenterSize(const Vector3& c, const Vector3& size) { return {c, size * 0.5f}; }
    static constexpr Bounds FromMinMax(const Vector3& mn, const Vector3& mx) {
        return {(mn + mx) * 0.5f, (mx - mn) * 0.5f};
    }

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    constexpr void SetMinMax(const Vector3& mn, const Vector3& mx) { *this = FromMinMax(mn, mx); }
    constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }

    // A point exactly on a face counts as inside.
    constexpr bool Contains(const Vector3& p) const {
        Vector3 mn = min(), mx = max();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    // The point itself when inside, else the nearest point on the surface.
    constexpr Vector3 ClosestPoint(const Vector3& p) const {
        Vector3 mn = min(), mx = max();
        return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y), std::clamp(p.z, mn.z, mx.z)};
    }
    constexpr float SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    constexpr void Encapsulate(const Vector3& p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    constexpr void Encapsulate(const Bounds& b) {
        SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
    }
    // Touching faces count as intersecting.
    constexpr bool Intersects(const Bounds& b) const {
        Vector3 amn = min(), amx = max(), bmn = b.min(), bmx = b.max();
        return amn.x <= bmx.x && amx.x >= bmn.x && amn.y <= bmx.y && amx.y >= bmn.y && amn.z <= bmx.z &&
               amx.z >= bmn.z;
    }

    constexpr bool operator==(const Bounds& b) const { return center == b.center && extents == b.extents; }
    constexpr bool operator!=(const Bounds& b) const { return !(*this == b); }
};

}  // namespace bw
