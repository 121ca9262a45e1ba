// The game's vector, angle and easing helpers, the transition curves chosen by TransitionType, and RangeFloat.
#pragma once
#include "engine/core/Reflection.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

enum class TransitionType { Lerp = 0, Slerp = 1, EaseOut = 2, EaseIn = 3, EaseInEaseOut = 4 };

using FloatTransitionFunctionDelegate = float (*)(float from, float to, float t);
using Vector3TransitionFunctionDelegate = Vector3 (*)(const Vector3& from, const Vector3& to, float t);

// A minimum–maximum pair that yields a random value between them.
struct RangeFloat {
    float min = 0.0f;
    float max = 0.0f;

    RangeFloat() = default;
    RangeFloat(float min_, float max_) : min(min_), max(max_) {}
    // Uniform in [min, max], both ends included, from the engine's generator.
    float GetRandomValue() const;

    static void DescribeFields(FieldTable& t) {
        t.Public("min", &RangeFloat::min);
        t.Public("max", &RangeFloat::max);
    }
};

class MxMath {
public:
    // Null for a value outside the enumeration.
    static FloatTransitionFunctionDelegate GetFloatTransitionFunction(TransitionType type);
    static Vector3TransitionFunctionDelegate GetVector3TransitionFunction(TransitionType type);

    // Each curve's parameter goes through the engine's clamped interpolation; t itself is not clamped first,
    // so outside [0, 1] the curves are not monotone.
    static float EaseOut(float from, float to, float t);        // sin(t·π/2)
    static float EaseIn(float from, float to, float t);         // 1 − cos(t·π/2)
    static float EaseInEaseOut(float from, float to, float t);  // 3t² − 2t³
    static Vector3 EaseOut(const Vector3& from, const Vector3& to, float t);
    static Vector3 EaseIn(const Vector3& from, const Vector3& to, float t);
    static Vector3 EaseInEaseOut(const Vector3& from, const Vector3& to, float t);

    static Vector3 Multiply(const Vector3& a, const Vector3& b);
    // Per component; valueIfDividingByZero where the divisor is exactly 0.
    static Vector3 Divide(const Vector3& a, const Vector3& b, float valueIfDividingByZero);
    // No guard against zero components.
    static Vector3 Inverted(const Vector3& a);
    static Vector3 Abs(const Vector3& v);
    static Vector3 Clamp(const Vector3& v, const Vector3& min, const Vector3& max);

    // Distance on the horizontal plane (height ignored).
    static float FlatDistance(const Vector3& first, const Vector3& second);
    // Unsigned angle (0 to 180 degrees) between the horizontal projections.
    static float FlatAngle(const Vector3& first, const Vector3& second);
    // Projected position of current along from → to: 0 at from, 1 at to, not clamped (from == to divides by 0).
    static float InverseLerp(const Vector3& from, const Vector3& to, const Vector3& current);

    // Euler angles with every component above 180 reduced by 360, so each lies in (−180, 180].
    static Vector3 GetEulerFromMinus180To180(const Quaternion& rotation);
    // Signed angle (degrees, (−180, 180]) of the rotation from A to B about axis.
    static float GetSignedAngle(const Quaternion& A, const Quaternion& B, const Vector3& axis);
    // Unsigned angle in radians (0 to π) by which q turns about axis.
    static float FindAngleAboutAxis(const Quaternion& q, const Vector3& axis);
    // Two vectors perpendicular to v and to each other, not normalised (length sin of v's angle to the reference).
    static void FindOrthonormals(const Vector3& v, Vector3& orthonormal1, Vector3& orthonormal2);
    // A step from `from` towards `to` of at most deltaTime × speed; the target itself when within one step.
    static Vector3 MoveTowards(const Vector3& from, const Vector3& to, float deltaTime, float speed);
};

}  // namespace bw
