// Slides the player's body down slopes steeper than it may walk: every steep contact (a persisting
// collision's contact points, or a hit of the capsule while it moves) adds a downhill velocity, which runs
// down with drag once the contacts have stopped for a moment. The slide goes through the capsule's own
// sweep, so it cannot carry the body into a wall or through a thin floor at an edge.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/physics/CharacterController.h"

namespace bw {

class Player;

class SlopeSlider : public Behaviour {
    BW_COMPONENT(SlopeSlider, Behaviour)
public:
    // Takes one contact normal: steeper than the limit (but not a ceiling) adds to the slide, else brakes it.
    void HandleSlope(const Vector3& normal);
    void ZeroVelocity();
    Vector3 SlideVelocity() const { return _slopeSlideVelocity; }
    bool IsSliding() const { return _isSliding; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_maxSlopeDegree", &SlopeSlider::_maxSlopeDegree);
        t.Editor("_drag", &SlopeSlider::_drag);
        t.Editor("_player", &SlopeSlider::_player);
        t.Editor("_characterController", &SlopeSlider::_characterController);
        t.Editor("_dragTimeOffset", &SlopeSlider::_dragTimeOffset);
        t.Editor("_slideTimeoutTime", &SlopeSlider::_slideTimeoutTime);
    }

protected:
    void Awake() override;
    void Update() override { ProcessSliding(); }
    void OnCollisionStay(const Collision& collision) override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

private:
    void ProcessSliding();

    float _maxSlopeDegree = 55;
    float _drag = 10;
    Ref<Player> _player;
    Ref<CharacterController> _characterController;
    float _dragTimer = 0;
    float _dragTimeOffset = 0.2f;
    Vector3 _slopeSlideVelocity;
    bool _isSliding = false;
    float _slideTimeoutTimer = 0;
    float _slideTimeoutTime = 0.1f;
};

}  // namespace bw
