// The game's vector, angle and easing helpers, the transition curves chosen by TransitionType, and RangeFloat.
#include "game/core/MxMath.h"

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Random.h"

namespace bw {

namespace {
// Offers stateless maths helpers and a way to pick an interpolation curve at run time. A
// TransitionType indexes one of two tables of function pointers, whose thin wrappers give each
// curve the same from, to and t signature. The easing functions first bend t through a shared
// parameter function and then interpolate linearly, so the float and vector versions of a curve
// keep the same timing. The remaining helpers work on plain values and return new ones, except for
// FindOrthonormals, which writes its results into its arguments.
float LerpFloat(float from, float to, float t) { return Mathf::Lerp(from, to, t); }
Vector3 LerpVector(const Vector3& from, const Vector3& to, float t) { return Vector3::Lerp(from, to, t); }
// Limits t to 0 to 1 here, so values outside that range give the end points.
Vector3 SlerpVector(const Vector3& from, const Vector3& to, float t) {
    return Vector3::Slerp(from, to, Mathf::Clamp01(t));
}
float EaseOutFloat(float f, float t, float p) { return MxMath::EaseOut(f, t, p); }
float EaseInFloat(float f, float t, float p) { return MxMath::EaseIn(f, t, p); }
float EaseInEaseOutFloat(float f, float t, float p) { return MxMath::EaseInEaseOut(f, t, p); }
Vector3 EaseOutVector(const Vector3& f, const Vector3& t, float p) { return MxMath::EaseOut(f, t, p); }
Vector3 EaseInVector(const Vector3& f, const Vector3& t, float p) { return MxMath::EaseIn(f, t, p); }
Vector3 EaseInEaseOutVector(const Vector3& f, const Vector3& t, float p) { return MxMath::EaseInEaseOut(f, t, p); }

// Indexed by TransitionType; Slerp of floats is the plain linear interpolation.
constexpr FloatTransitionFunctionDelegate _floatTransitions[] = {LerpFloat, LerpFloat, EaseOutFloat, EaseInFloat,
                                                                 EaseInEaseOutFloat};
// The order must follow TransitionType's numbers, as in the float table; swapping two entries
// would silently swap their curves.
constexpr Vector3TransitionFunctionDelegate _vector3Transitions[] = {LerpVector, SlerpVector, EaseOutVector,
                                                                     EaseInVector, EaseInEaseOutVector};
// Has to equal the length of both tables, since it is the bound that the two lookups check before
// indexing.
constexpr int kTransitionCount = 5;

// Fast start, slow finish: t = 0.5 gives about 0.707. Beyond 1 it turns back, and t = 2 gives
// about 0, which is the start again.
float EaseOutParam(float t) { return std::sin(t * Mathf::PI * 0.5f); }
// Slow start, fast finish: t = 0.5 gives about 0.293.
float EaseInParam(float t) { return 1.0f - std::cos(t * Mathf::PI * 0.5f); }
// Slow at both ends: 0.25 gives 0.156, 0.5 gives 0.5. At t = 2 the result is -4, which the clamped
// interpolation turns into the start value.
float EaseInEaseOutParam(float t) { return 3.0f * t * t - 2.0f * t * t * t; }
}  // namespace

float RangeFloat::GetRandomValue() const { return Random::Range(min, max); }

FloatTransitionFunctionDelegate MxMath::GetFloatTransitionFunction(TransitionType type) {
    int i = int(type);
    // An enum class can hold a number outside its named values through a cast or loaded data, so
    // both ends are checked. Callers must test for null before calling the result.
    return i >= 0 && i < kTransitionCount ? _floatTransitions[i] : nullptr;
}

Vector3TransitionFunctionDelegate MxMath::GetVector3TransitionFunction(TransitionType type) {
    int i = int(type);
    return i >= 0 && i < kTransitionCount ? _vector3Transitions[i] : nullptr;
}

float MxMath::EaseOut(float from, float to, float t) { return Mathf::Lerp(from, to, EaseOutParam(t)); }
float MxMath::EaseIn(float from, float to, float t) { return Mathf::Lerp(from, to, EaseInParam(t)); }
float MxMath::EaseInEaseOut(float from, float to, float t) { return Mathf::Lerp(from, to, EaseInEaseOutParam(t)); }
Vector3 MxMath::EaseOut(const Vector3& from, const Vector3& to, float t) {
    return Vector3::Lerp(from, to, EaseOutParam(t));
}
Vector3 MxMath::EaseIn(const Vector3& from, const Vector3& to, float t) {
    return Vector3::Lerp(from, to, EaseInParam(t));
}
Vector3 MxMath::EaseInEaseOut(const Vector3& from, const Vector3& to, float t) {
    return Vector3::Lerp(from, to, EaseInEaseOutParam(t));
}

Vector3 MxMath::Multiply(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

Vector3 MxMath::Divide(const Vector3& a, const Vector3& b, float valueIfDividingByZero) {
    // Only an exact zero takes the substitute; a tiny divisor still divides and can give a huge
    // result. Each component is decided alone, so (4, 6, 8) over (2, 0, 4) with substitute 1 gives
    // (2, 1, 2).
    return {b.x == 0.0f ? valueIfDividingByZero : a.x / b.x, b.y == 0.0f ? valueIfDividingByZero : a.y / b.y,
            b.z == 0.0f ? valueIfDividingByZero : a.z / b.z};
}

Vector3 MxMath::Inverted(const Vector3& a) { return {1.0f / a.x, 1.0f / a.y, 1.0f / a.z}; }

Vector3 MxMath::Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Vector3 MxMath::Clamp(const Vector3& v, const Vector3& min, const Vector3& max) {
    return {Mathf::Clamp(v.x, min.x, max.x), Mathf::Clamp(v.y, min.y, max.y), Mathf::Clamp(v.z, min.z, max.z)};
}

float MxMath::FlatDistance(const Vector3& first, const Vector3& second) {
    // Height is left out: from (0, 5, 0) to (3, -2, 4) the differences are 3 and 4, giving 5.
    const float dx = second.x - first.x, dz = second.z - first.z;
    return std::sqrt(dx * dx + dz * dz);
}

float MxMath::FlatAngle(const Vector3& first, const Vector3& second) {
    return Vector3::Angle(Vector3(first.x, 0, first.z).normalized(), Vector3(second.x, 0, second.z).normalized());
}

float MxMath::InverseLerp(const Vector3& from, const Vector3& to, const Vector3& current) {
    const Vector3 line = to - from;
    // Dividing by the squared length gives a fraction of the line, not a distance. From (0, 0, 0)
    // to (10, 0, 0), the point (5, 3, 0) gives 50 / 100 = 0.5; its sideways offset has no effect.
    return Vector3::Dot(current - from, line) / Vector3::Dot(line, line);
}

Vector3 MxMath::GetEulerFromMinus180To180(const Quaternion& rotation) {
    Vector3 e = rotation.eulerAngles();
    // 350 becomes -10, while exactly 180 stays as it is.
    for (int i = 0; i < 3; ++i)
        if (e[i] > 180.0f) e[i] -= 360.0f;
    return e;
}

float MxMath::GetSignedAngle(const Quaternion& A, const Quaternion& B, const Vector3& axis) {
    // The turn that, applied after A, gives B. Swapping the operands would measure it in a
    // different frame.
    const Quaternion delta = B * Quaternion::Inverse(A);
    float angle = 0.0f;
    Vector3 rotationAxis;
    delta.ToAngleAxis(angle, rotationAxis);
    // The same turn can be described about an axis pointing the other way, so an axis more than 90
    // degrees from the requested one flips the sign.
    if (Vector3::Angle(axis, rotationAxis) > 90.0f) angle = -angle;
    // Brings the angle to the short way round: 270 becomes -90.
    return Mathf::DeltaAngle(0.0f, angle);
}

void MxMath::FindOrthonormals(const Vector3& v, Vector3& orthonormal1, Vector3& orthonormal2) {
    // Any vertical v (down, or up of another length, not only up itself) would give two zero vectors against up.
    const bool vertical = v.x == 0.0f && v.z == 0.0f;
    // The reference must not be parallel to v, or the first cross product would be zero and so
    // would both results.
    const Vector3 w = vertical ? Vector3::forward() : Vector3::up();
    orthonormal1 = Vector3::Cross(v, w);
    orthonormal2 = Vector3::Cross(orthonormal1, v);
    // For a unit v this gives the first cross product again; for other lengths it scales it by the
    // squared length of v. With v = (0, 2, 0) the first product is (2, 0, 0), the second vector
    // (0, 0, 4) and this result (8, 0, 0). Pass a unit vector when the two lengths should match.
    orthonormal1 = Vector3::Cross(v, orthonormal2);
}

float MxMath::FindAngleAboutAxis(const Quaternion& q, const Vector3& axis) {
    const Vector3 n = axis.normalized();
    Vector3 o1, o2;
    FindOrthonormals(n, o1, o2);
    const Vector3 r = q * o1;
    const Vector3 f = (r - n * Vector3::Dot(r, n)).normalized();
    // Rounding can put the cosine a hair outside [−1, 1], where acos has no value.
    return std::acos(Mathf::Clamp(Vector3::Dot(o1, f), -1.0f, 1.0f));
}

Vector3 MxMath::MoveTowards(const Vector3& from, const Vector3& to, float deltaTime, float speed) {
    Vector3 d = to - from;
    const float step = deltaTime * speed;
    // Only a longer distance is shortened, so the last step lands on the target without
    // overshooting. With deltaTime 0.5 and speed 4 the step is 2: a target 10 away is approached
    // by 2, one 1 away is reached. A negative speed moves away from the target.
    if (d.magnitude() > step) d = d.normalized() * step;
    return from + d;
}

}  // namespace bw
