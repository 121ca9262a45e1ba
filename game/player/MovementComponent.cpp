// The body's frame: ground probe, velocity from input, direction limits, pushes and the fall.
#include "game/player/MovementComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "game/core/MxMath.h"
#include "game/core/TimeManager.h"

namespace bw {

namespace {
// Linear acceleration weaker than this counts as no input, so the body brakes instead of steering.
constexpr float kMinAcceleration = 0.0001f;
// A probe hit this far below the feet is a drop, not the ground the body stands on.
constexpr float kGroundTolerance = -0.2f;
// Scales the top speed while the capsule's vertical velocity is not exactly zero, uphill and
// downhill alike.
constexpr float kSlopeSpeedFactor = 0.75f;
}  // namespace

void MovementComponent::Awake() {
    int type = PlayerPrefs::GetInt(_accelerationTypeKey, 0);
    if (type < static_cast<int>(AccelerationTypeEnum::Instant) || type > static_cast<int>(AccelerationTypeEnum::Linear)) {
        // An unknown value must not freeze the body (no velocity step would ever move it).
        Debug::LogWarning("MovementComponent: preference {0} = {1} is no acceleration type; using Instant",
                          _accelerationTypeKey, type);
        type = static_cast<int>(AccelerationTypeEnum::Instant);
    }
    AccelerationType = static_cast<AccelerationTypeEnum>(type);
    _movementType = MovementTypeEnum::Walk;
    _characterController = gameObject().GetComponent<CharacterController>();
    _fallingTime = 0;
    _currentVelocity = Vector3::zero();
}

void MovementComponent::Update() { ProcessMovement(TimeManager::deltaTime(), _movementType); }

// Calls add up until a frame that is not falling consumes the sum. Input is turned to the heading
// here or, with relativeToVRForward, left raw and the velocity turned in ProcessMovement; doing
// both would turn it twice.
void MovementComponent::AddMovementInput(const Vector3& movementInput) {
    _inputVector += relativeToVRForward ? movementInput : CalculateRelativeVelocity(movementInput, _currentForward);
}

// While gravity is off, a body without ground hangs where it is: ProcessMovement returns before
// the fall time grows or any drift is applied.
void MovementComponent::SetUseGravity(bool use) {
    _useGravity = use;
    if (!use) _currentVelocity.y = 0;
}

// Pending input and the fall time are left alone, so input already added still moves the body on
// its next grounded frame.
void MovementComponent::ZeroVelocity() {
    _currentVelocity = Vector3::zero();
    _force = Vector3::zero();
    _pushVelocity = Vector3::zero();
}

// A disabled capsule counts as none, so Move then sets the position directly and IsFalling reports
// false.
CharacterController* MovementComponent::Capsule() const {
    CharacterController* cc = _characterController.get();
    return cc && cc->enabled() ? cc : nullptr;
}

void MovementComponent::Move(const Vector3& displacement) {
    // A body without a capsule (a bare rig in tools) is simply carried.
    if (CharacterController* cc = Capsule()) cc->Move(displacement);
    else transform().SetPosition(transform().position() + displacement);
}

// Grounded frames turn input into velocity, limit it, add the push and move once; falling frames
// only drift and drop. The force is neither applied nor reduced during a fall, so it waits for the
// landing.
void MovementComponent::ProcessMovement(float deltaTime, MovementTypeEnum movementType) {
    // With movement type None the ground probe is skipped and the body stays put, even in mid-air.
    bool falling = movementType != MovementTypeEnum::None && IsFalling();
    _isFalling = falling;
    _pushVelocity = Vector3::zero();
    if (!falling) {
        _fallingTime = 0;
        // Taken before the type is checked, so input gathered while movement is None is dropped
        // rather than released later.
        Vector3 input = ConsumeInput();
        if (movementType != MovementTypeEnum::None) {
            CharacterController* cc = Capsule();
            float slope = !cc || cc->velocity().y == 0.0f ? 1.0f : kSlopeSpeedFactor;
            bool run = movementType == MovementTypeEnum::Run;
            Vector3 v = run ? ProcessMovement(_currentVelocity, input, deltaTime, RunBreaking, RunAcceleration,
                                              slope * RunMaxSpeed, AccelerationType)
                            : ProcessMovement(_currentVelocity, input, deltaTime, WalkBreaking, WalkAcceleration,
                                              slope * WalkMaxSpeed, AccelerationType);
            // Stored before the turn and the limits. Storing the final value would make the next
            // Linear step turn and slow an already turned and slowed velocity again.
            _currentVelocity = v;
            if (relativeToVRForward) v = CalculateRelativeVelocity(v, _currentForward);
            v = LimitVelocity(LimitVelocityType, _currentForward, v);
            // Added after the limits, so neither the top speed nor the strafe and backward
            // multipliers hold a push back.
            Vector3 push = CalcVelocityFromForce(_force, deltaTime);
            // The push is a displacement, so it is divided by the frame time to be reported as a
            // velocity; a zero-length frame leaves it at zero.
            if (deltaTime > 0) _pushVelocity = push / deltaTime;
            Move(v * deltaTime + push);
        }
        // Reduced after use, so a new force acts at full strength on its first grounded frame.
        _force = CalcForce(_force, deltaTime);
        return;
    }
    if (!_useGravity) return;
    // Grows before it is used, so the first falling frame already drops. With gravity -10 and
    // frames of 0.1 s the speeds are -1, then -2, and the drops 0.1, then 0.2.
    _fallingTime += deltaTime;
    // Deliberately not stored: every frame of a fall drifts by the last grounded velocity reduced once.
    Vector3 h = MxMath::MoveTowards(Vector3(_currentVelocity.x, 0, _currentVelocity.z), Vector3::zero(), deltaTime, Drag);
    if (relativeToVRForward) h = CalculateRelativeVelocity(h, _currentForward);
    Move(Vector3(h.x, Physics::gravity().y * _fallingTime, h.z) * deltaTime);
}

Vector3 MovementComponent::ConsumeInput() {
    Vector3 input = _inputVector;
    _inputVector = Vector3::zero();
    return input;
}

Vector3 MovementComponent::ProcessMovement(const Vector3& currentVelocity, const Vector3& input, float deltaTime,
                                           float breakingFactor, float accelerationFactor, float maxSpeed,
                                           AccelerationTypeEnum accelerationType) const {
    switch (accelerationType) {
        // Clamping keeps diagonals from being faster: (1, 0, 1) is cut to length 1, while an input
        // of 0.5 still gives half the top speed. The current velocity and the braking play no
        // part.
        case AccelerationTypeEnum::Instant: return Vector3::ClampMagnitude(input, 1.0f) * maxSpeed;
        case AccelerationTypeEnum::Linear:
            return CalcVelocity(currentVelocity, deltaTime, Vector3::ClampMagnitude(input, 1.0f) * accelerationFactor,
                                breakingFactor, maxSpeed);
    }
    return Vector3::zero();
}

// Without input the speed falls by breakingFactor per second: 2 with a factor of 8 is 1.2 after
// 0.1 s. With input the velocity is first steered, then accelerated, then capped.
Vector3 MovementComponent::CalcVelocity(const Vector3& currentVelocity, float deltaTime, const Vector3& acceleration,
                                        float breakingFactor, float maxSpeed) const {
    if (acceleration.magnitude() < kMinAcceleration)
        return Vector3::ClampMagnitude(Vector3::MoveTowards(currentVelocity, Vector3::zero(), deltaTime * breakingFactor),
                                       maxSpeed);
    Vector3 w = ApplyAccelerationToVelocity(currentVelocity, acceleration, deltaTime, breakingFactor);
    return Vector3::ClampMagnitude(w + acceleration * deltaTime, maxSpeed);
}

// Blends the velocity towards one of equal speed along the acceleration. For (2, 0, 0),
// acceleration along +z, breaking 5 and 0.1 s, k is 0.5 and the result (1, 0, 1), so a turn costs
// some speed.
Vector3 MovementComponent::ApplyAccelerationToVelocity(const Vector3& velocity, const Vector3& acceleration,
                                                       float deltaTime, float breaking) const {
    Vector3 d = acceleration.normalized();
    float s = velocity.magnitude();
    // Capped at 1 so that a long frame ends exactly on the new direction instead of swinging past
    // it.
    float k = std::min(deltaTime * breaking, 1.0f);
    return velocity - (velocity - d * s) * k;
}

Vector3 MovementComponent::CalcVelocityFromForce(const Vector3& force, float /*deltaTime*/) const {
    // A displacement per frame, not a rate: the frame time plays no part.
    return force / Mass;
}

Vector3 MovementComponent::CalcForce(const Vector3& force, float deltaTime) const {
    return MxMath::MoveTowards(force, Vector3::zero(), deltaTime, Drag);
}

Vector3 MovementComponent::LimitVelocity(LimitVelocityTypeEnum limitVelocityType, const Vector3& currentForward,
                                         const Vector3& currentVelocity) const {
    switch (limitVelocityType) {
        case LimitVelocityTypeEnum::Strafe: return LimitStrafeVelocity(currentForward, currentVelocity);
        case LimitVelocityTypeEnum::Backward: return LimitBackwardVelocity(currentForward, currentVelocity);
        case LimitVelocityTypeEnum::StrafeAndBackward:
            return LimitBackwardAndStrafeVelocity(currentForward, currentVelocity);
        case LimitVelocityTypeEnum::None: break;
    }
    return currentVelocity;
}

namespace {
Vector3 Flat(const Vector3& v) { return {v.x, 0, v.z}; }
}  // namespace

// A cosine within 0.3 of zero means moving roughly 73 to 107 degrees off the heading, to either
// side. The vertical part is dropped in both outcomes.
Vector3 MovementComponent::LimitStrafeVelocity(const Vector3& currentForward, const Vector3& inputVelocity) const {
    Vector3 u = Flat(inputVelocity);
    float c = Vector3::Dot(Flat(currentForward).normalized(), u.normalized());
    return std::fabs(c) < 0.3f ? u * StrafeMultiplier : u;
}

Vector3 MovementComponent::LimitBackwardVelocity(const Vector3& currentForward, const Vector3& inputVelocity) const {
    Vector3 u = Flat(inputVelocity);
    float c = Vector3::Dot(Flat(currentForward).normalized(), u.normalized());
    // Below -0.9 is within about 26 degrees of straight back; other directions keep full speed.
    return c < -0.9f ? u * BackwardMultiplier : u;
}

Vector3 MovementComponent::LimitBackwardAndStrafeVelocity(const Vector3& currentForward,
                                                          const Vector3& inputVelocity) const {
    float c = Vector3::Dot(Flat(currentForward).normalized(), inputVelocity.normalized());
    float m;
    // The ramps meet at their ends, so speed does not jump as the direction swings round. With
    // strafe 0.6 and backward 0.4, c = 1 gives 1, 0.65 gives 0.8, 0.3 to -0.3 gives 0.6, -0.6
    // gives 0.5 and -0.9 gives 0.4.
    if (c >= 0.3f) m = StrafeMultiplier + (1.0f - StrafeMultiplier) * ((c - 0.3f) / 0.7f);
    else if (c > -0.3f) m = StrafeMultiplier;
    else if (c >= -0.9f) m = StrafeMultiplier + (BackwardMultiplier - StrafeMultiplier) * ((c + 0.3f) / -0.6f);
    else m = BackwardMultiplier;
    return inputVelocity * m;
}

Vector3 MovementComponent::CalculateRelativeVelocity(const Vector3& velocity, const Vector3& forward) {
    Vector3 f = Flat(forward);
    // Looking straight up or down leaves no heading to turn to, so the velocity passes unchanged.
    if (f.sqrMagnitude() < 1e-12f) return velocity;
    // The yaw of f: the shortest arc from +z to a horizontal direction, also straight back (180°).
    float yaw = std::atan2(f.x, f.z) * 57.29578f;
    // Turns about the vertical only, so length and height are kept: with forward along +x the yaw
    // is 90 and a +z input comes out along +x.
    return Quaternion::Euler(0, yaw, 0) * velocity;
}

float MovementComponent::GetFeetLevel() const {
    CharacterController* cc = _characterController.get();
    return transform().position().y - 0.5f * (cc ? cc->height() : 0.0f);
}

// Sweeps a copy of the capsule downwards and looks for one hit near enough to the feet; finding
// none means falling.
bool MovementComponent::IsFalling() {
    // Without a capsule there is no body to hold up: a bare rig never falls.
    CharacterController* cc = Capsule();
    if (!cc) return false;
    // From the middle to the centre of either end sphere: height 1.8 and radius 0.3 give 0.6.
    float half = cc->height() * 0.5f - cc->radius();
    Vector3 mid = transform().position() + cc->center();
    // The slightly thinner radius keeps a wall touching the body's side from being taken for
    // ground.
    int n = Physics::CapsuleCastNonAlloc(mid + Vector3::up() * half, mid - Vector3::up() * half, 0.95f * cc->radius(),
                                         Vector3::down(), _groundHits, 0.5f * cc->height(), WalkLayerMask,
                                         QueryTriggerInteraction::Ignore);
    float feet = GetFeetLevel();
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _groundHits[static_cast<size_t>(i)];
        Collider* c = hit.collider.get();
        // The body's own colliders would otherwise hold it up.
        if (!c || c->isTrigger() || &c->gameObject() == &gameObject()) continue;
        // With the feet at 1.0, a hit at 0.85 is ground (-0.15) and one at 0.7 is a drop (-0.3).
        // Hits above the feet count as ground too.
        if (hit.point.y - feet > kGroundTolerance) return false;
    }
    return true;
}

}  // namespace bw
