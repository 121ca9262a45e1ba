// CharacterController: the player's upright capsule, moved by sweep-and-slide rather than simulated.
//
// Move() never pushes rigidbodies (game code does that from OnControllerColliderHit). On flat ground a
// horizontal move leaves the height bit-for-bit unchanged, so velocity().y is exactly 0 there. Setting
// the transform by code teleports the capsule without sweeping; its trigger pairs update at the next
// physics step. The capsule ignores the object's rotation and stays upright.
//
// Each physics step, and each Move before moving: the capsule is carried by the kinematic thing it stood
// on at the end of the last move (a lift, a cart, a turning bridge: its translation and its turn about
// the vertical, which is also applied to this object's rotation), unless code placed the capsule since;
// then it is pushed out of geometry that overlaps it (a closing door leaf, a descending ceiling), out of
// all of it at once or of one thing at a time, or, wedged, sideways out past the edge of what presses in;
// never into another wall: out of moving geometry at every step, so a capsule rides and yields even on frames
// nobody moves it (movement blocked), and out of the static level it was placed in at its next Move. After
// the move, a capsule that was grounded (or is moved with no vertical part, as the game walks) follows
// the ground down ledges up to stepOffset and down walkable slopes; higher drops make it fall.
// isGrounded() means walkable ground within skinWidth below, where the capsule rests.
#pragma once

#include <vector>

#include "engine/physics/Collider.h"

namespace bw {

class CharacterController final : public Collider {
    BW_COMPONENT(CharacterController, Collider)
public:
    // Moves by `motion` (world units, this frame), reporting what it touched through
    // OnControllerColliderHit on every component of this object, synchronously, before returning.
    CollisionFlags Move(const Vector3& motion);
    // Move(speed * deltaTime) plus gravity; the returned flag is whether it ended grounded.
    bool SimpleMove(const Vector3& speed);

    bool isGrounded() const { return Any(_flags & CollisionFlags::Below); }
    // Something closed into the capsule and left it no way out (a ceiling down to the floor, nothing to slip
    // out past within a metre): it stays overlapped until there is room. Game code decides what that does
    // to whoever it is (a crushed player dies). Updated by each Move and each physics step.
    bool isSqueezed() const { return physCollider() && physCollider()->squeezed; }
    CollisionFlags collisionFlags() const { return _flags; }
    // Actual displacement of the last Move divided by that frame's delta time.
    Vector3 velocity() const { return _velocity; }

    float height() const { return _height; }
    void SetHeight(float h);
    float radius() const { return _radius; }
    void SetRadius(float r);
    Vector3 center() const { return _center; }
    void SetCenter(const Vector3& c);
    float slopeLimit() const { return _slopeLimit; }
    void SetSlopeLimit(float degrees);
    float stepOffset() const { return _stepOffset; }
    void SetStepOffset(float s);
    float skinWidth() const { return _skinWidth; }
    void SetSkinWidth(float s);
    float minMoveDistance() const { return _minMoveDistance; }
    void SetMinMoveDistance(float d);

    static void DescribeFields(FieldTable& t);
    ShapeDesc DescribeShape() const override;
    ControllerSettings settings() const;

protected:
    void CreateRecord() override;

private:
    void ApplySettings();

    float _height = 2.0f;
    float _radius = 0.5f;
    Vector3 _center;
    float _slopeLimit = 45.0f;
    // Below 0.3 so that 0.2 steps are climbed and 0.3 kerbs stop the player.
    float _stepOffset = 0.25f;
    float _skinWidth = 0.08f;
    float _minMoveDistance = 0.0f;
    CollisionFlags _flags = CollisionFlags::None;
    Vector3 _velocity;
    float _fallSpeed = 0;  // SimpleMove's accumulated gravity
    std::vector<ControllerHitData> _hits;
    std::vector<Ref<Component>> _receivers;
};

}  // namespace bw
