// Mathf smoothing and noise.
#include "engine/math/Mathf.h"

#include <math.h>

namespace bw {

// Kept in a namespace of our own so another module's copy of the same single-header library
// cannot collide at link time.
namespace perlin_impl {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>
#undef STB_PERLIN_IMPLEMENTATION
#pragma GCC diagnostic pop
}  // namespace perlin_impl

// Smooths a float or a Vector3 toward a target with a damped spring, and maps Perlin noise to
// 0..1. Both SmoothDamp versions take the same steps, so change them together. The caller keeps
// currentVelocity between calls and passes it back each frame, since it is the spring's only
// memory.
float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // Written as a negation so that NaN is turned away too.
    if (!(deltaTime > 0)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x) without calling exp: x = 1 gives 1 / 2.715 = 0.3683 against 0.3679.
    float expo = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // Pulls the goal closer when the distance was clamped; originalTo keeps the real one for the
    // overshoot test.
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * expo;
    // From 0 to 10 at rest, with smoothTime 1 and deltaTime 0.5: change and temp are both -10, so
    // output is 10 - 20 * 0.3683 = 2.63 and the velocity 7.37.
    float output = target + (change + temp) * expo;
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        currentVelocity = 0;
    }
    return output;
}

Vector3 Mathf::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity, float smoothTime,
                          float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float expo = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    // Limits the length rather than each axis, which keeps the direction of travel.
    change = Vector3::ClampMagnitude(change, maxSpeed * smoothTime);
    Vector3 goal = current - change;
    Vector3 temp = (currentVelocity + change * omega) * deltaTime;
    currentVelocity = (currentVelocity - temp * omega) * expo;
    Vector3 output = goal + (change + temp) * expo;
    // Past the target (moved beyond it along the original approach direction): stop there.
    if (Vector3::Dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        currentVelocity = Vector3::zero();
    }
    return output;
}

float Mathf::PerlinNoise(float x, float y) {
    float n = perlin_impl::stb_perlin_noise3(x, y, 0.0f, 0, 0, 0);
    // The library's noise is roughly -1 to 1; the clamp catches values slightly outside.
    return Clamp01(0.5f + 0.5f * n);
}

}  // namespace bw
