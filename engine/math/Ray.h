// Ray: an origin and a unit direction for picking and physics queries.
#pragma once

#include "engine/math/Vector3.h"

namespace bw {

struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward();

    Ray() = default;
    // The direction is normalised here so distances along the ray are in world units.
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d.normalized()) {}

    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace bw
