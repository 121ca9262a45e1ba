// The slide down steep slopes.
#include "game/player/SlopeSlider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/core/TimeManager.h"
#include "game/player/Player.h"

namespace bw {

namespace {
constexpr float kGravity = 9.81f;
// Degrees in one radian; dividing by it turns an angle in degrees into radians for std::sin.
constexpr float kRadToDeg = 57.29578f;
}  // namespace

void SlopeSlider::Awake() {
    // Scenes name them; on the player's own body they are found.
    if (!_player) _player = gameObject().GetComponent<Player>();
    if (!_characterController) _characterController = gameObject().GetComponent<CharacterController>();
}

void SlopeSlider::HandleSlope(const Vector3& normal) {
    float dt = TimeManager::deltaTime();
    float angle = Vector3::Angle(normal, Vector3::up());
    // A contact exactly at the limit, a vertical wall and a ceiling all fall into the braking
    // branch, as level ground does.
    if (angle < 90 && angle > _maxSlopeDegree) {
        // Normal plus down points downhill, at half the slope's angle below the horizontal. On a
        // 60 degree slope the normal (0.87, 0.5) gives (0.87, -0.5), 30 degrees down, and the
        // speed grows by 0.87 * 9.81, about 8.5 per second.
        _slopeSlideVelocity +=
            (normal + Vector3::down()).normalized() * (std::sin(angle / kRadToDeg) * kGravity * dt);
        _dragTimer = 0;
        _isSliding = true;
        _slideTimeoutTimer = 0;
    } else {
        _slopeSlideVelocity = Vector3::MoveTowards(_slopeSlideVelocity, Vector3::zero(), dt * _drag);
    }
}

void SlopeSlider::OnCollisionStay(const Collision& collision) {
    // Each contact point counts separately with the full frame time, so two steep points add twice
    // the speed of one.
    for (const ContactPoint& c : collision.contacts) HandleSlope(c.normal);
}

void SlopeSlider::OnControllerColliderHit(const ControllerColliderHit& hit) { HandleSlope(hit.normal); }

void SlopeSlider::ZeroVelocity() {
    _isSliding = false;
    _slideTimeoutTimer = 0;
    _slopeSlideVelocity = Vector3::zero();
}

void SlopeSlider::ProcessSliding() {
    // For a dead player the velocity and both timers stay frozen, not cleared.
    if (Player* p = _player.get(); p && p->IsDead()) return;
    float dt = TimeManager::deltaTime();
    // Taken before the move, because hits during the move can change the velocity.
    Vector3 displacement = _slopeSlideVelocity * dt;
    if (displacement != Vector3::zero()) {
        // Swept like any other move of the body; its hits feed back into HandleSlope.
        CharacterController* cc = _characterController.get();
        if (cc && cc->enabled()) cc->Move(displacement);
        else transform().SetPosition(transform().position() + displacement);
    }
    // With the defaults, a slide at speed 5 keeps its speed for 0.2 s after the last steep
    // contact, then stops in another 0.5 s.
    _dragTimer += dt;
    if (_dragTimer > _dragTimeOffset)
        _slopeSlideVelocity = Vector3::MoveTowards(_slopeSlideVelocity, Vector3::zero(), dt * _drag);
    if (_isSliding) {
        _slideTimeoutTimer += dt;
        // By default this ends after 0.1 s, before the drag sets in, so IsSliding can be false
        // while the body still moves.
        if (_slideTimeoutTimer > _slideTimeoutTime) _isSliding = false;
    }
}

}  // namespace bw
