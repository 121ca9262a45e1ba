// NavMeshAgent: keeps a body on the navigation mesh and walks it along a planned path, or by a velocity it is given.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/nav/NavTypes.h"

namespace bw {

class NavMeshAgent : public Behaviour {
    BW_COMPONENT(NavMeshAgent, Behaviour)
public:
    NavMeshAgent();
    ~NavMeshAgent() override;

    // ---- tuning (non-finite or negative values are refused with an error) ----
    float speed() const { return _speed; }
    void SetSpeed(float v);
    float acceleration() const { return _acceleration; }
    void SetAcceleration(float v);
    float angularSpeed() const { return _angularSpeed; }  // degrees per second
    void SetAngularSpeed(float v);
    float stoppingDistance() const { return _stoppingDistance; }
    void SetStoppingDistance(float v);
    bool autoBraking() const { return _autoBraking; }
    void SetAutoBraking(bool v) { _autoBraking = v; }
    float baseOffset() const { return _baseOffset; }  // the body's origin sits this far above the mesh
    void SetBaseOffset(float v);
    float radius() const { return _radius; }
    float height() const { return _height; }
    int areaMask() const { return _areaMask; }
    void SetAreaMask(int mask) { _areaMask = mask; }
    bool updatePosition() const { return _updatePosition; }
    void SetUpdatePosition(bool v);
    bool updateRotation() const { return _updateRotation; }
    void SetUpdateRotation(bool v) { _updateRotation = v; }
    // Opt-in crowd manners: after the step, agents that both have this on and overlap (closer than the
    // sum of their radii on the ground, within a height of each other) are pushed apart, along the
    // mesh surface, so bodies walking by set velocities do not pass through each other.
    bool separation() const { return _separation; }
    void SetSeparation(bool v) { _separation = v; }

    // ---- destination and path ----
    const Vector3& destination() const { return _destination; }
    // Plans at once: hasPath and the corners are up to date when this returns. False when the agent is
    // not on the mesh or the target is not finite.
    bool SetDestination(const Vector3& target);
    void ResetPath();
    bool hasPath() const { return _hasPath; }
    bool pathPending() const { return false; }  // paths are planned inside SetDestination
    NavMeshPathStatus pathStatus() const { return _path.status; }
    // The string-pulled path from the agent's position (corner 0) to the destination.
    const NavMeshPath& path() const { return _path; }
    const std::vector<Vector3>& corners() const { return _path.corners; }
    // Length of the remaining corner path; 0 without a path.
    float remainingDistance() const;
    // A path from the agent's position, without following it.
    bool CalculatePath(const Vector3& target, NavMeshPath& path) const;
    // True exactly when CalculatePath(target) would be complete; no search, no allocation.
    bool CanReach(const Vector3& target) const;

    // ---- motion ----
    bool isStopped() const { return _isStopped; }
    void SetIsStopped(bool v) { _isStopped = v; }
    // The velocity the agent moved by in its last step.
    const Vector3& velocity() const { return _velocity; }
    // Moves the body by exactly this velocity (its horizontal part, kept on the mesh surface) in the
    // next step, whether or not the agent is stopped; its own steering resumes when no velocity is set.
    void SetVelocity(const Vector3& v);
    // Where the agent's own steering wants to go: toward the next corner at up to `speed`.
    const Vector3& desiredVelocity() const { return _desiredVelocity; }
    // The simulated position on the mesh (the body's position when updatePosition is on).
    const Vector3& nextPosition() const { return _nextPosition; }
    // Teleports onto the nearest polygon and clears the path. Off the mesh it only moves the body and
    // returns false; the agent attaches once a mesh appears under it.
    bool Warp(const Vector3& position);
    bool isOnNavMesh() const;

    static void DescribeFields(FieldTable& t);

    // Called by the navigation system once per frame, after animation.
    void Step(float dt);
    // Called by the navigation system after every agent stepped; `scratch` is reused between frames.
    static void Separate(const std::vector<NavMeshAgent*>& agents, std::vector<Vector3>& scratch);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct State;
    bool Attach(const Vector3& bodyPosition);
    void Detach();
    bool Plan(const Vector3& target, bool force);
    void RefreshCorners();
    void WriteTransform(float dt, const Vector3& moveDir);
    void Nudge(const Vector3& push);
    Vector3 BodyToMesh(const Vector3& p) const { return p - Vector3(0, _baseOffset, 0); }

    std::unique_ptr<State> _nav;
    float _speed = 3.5f;
    float _acceleration = 8.0f;
    float _angularSpeed = 120.0f;
    float _stoppingDistance = 0.0f;
    bool _autoBraking = true;
    float _baseOffset = 0.0f;
    float _radius = 0.3f;
    float _height = 1.8f;
    int _areaMask = NavAreas::AllAreas;
    bool _updatePosition = true;
    bool _updateRotation = true;
    bool _isStopped = false;
    bool _separation = false;

    Vector3 _destination;
    bool _hasDestination = false;
    bool _hasPath = false;
    NavMeshPath _path;
    Vector3 _velocity;
    Vector3 _desiredVelocity;
    Vector3 _nextPosition;
    Vector3 _setVelocity;
    bool _velocitySet = false;
};

}  // namespace bw
