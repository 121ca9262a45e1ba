// NavMeshAgent: path corridor over Detour, own steering, and the velocity override used by root motion.
#include "engine/nav/NavMeshAgent.h"

#include <DetourPathCorridor.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavDetour.h"
#include "engine/nav/NavLog.h"
#include "engine/nav/NavSystem.h"

namespace bw {

using namespace nav;

namespace {
// Keeps an agent on the navigation mesh and walks it along a path. SetDestination attaches the
// agent if needed and calls Plan, which fills a Detour corridor; RefreshCorners turns that
// corridor into the corner list Step steers by. Step works in order: check or regain the
// attachment, replan if the mesh changed, choose a velocity, move the corridor, write the
// transform and refresh the corners. Separate pushes overlapping agents apart through Nudge.
// _nextPosition is the agent's own place on the mesh, and the transform follows it only while
// _updatePosition is set.
constexpr int kAgentCorners = 32;
constexpr int kCorridorPolys = 256;
// A plan younger than this is only stretched when the destination stays on the same polygon.
constexpr float kReplanAge = 0.25f;

bool Finite(float f) { return std::isfinite(f); }
Vector3 Vec(const float* f) { return {f[0], f[1], f[2]}; }
// Steering, speeds and separation work in the xz plane; height comes from the mesh surface when
// the corridor moves.
Vector3 Flat(const Vector3& v) { return {v.x, 0, v.z}; }
}  // namespace

// Detour-side state of one agent. The polygon references in it mean something only while attached
// is true and generation matches the current world.
struct NavMeshAgent::State {
    dtPathCorridor corridor;
    bool attached = false;
    uint64_t generation = 0;     // world the corridor belongs to
    uint64_t revision = 0;       // world revision the path was planned on
    // Polygon the last search aimed for. On a partial path the corridor ends on a different
    // polygon, which is why Plan also compares getLastPoly before stretching.
    dtPolyRef endRef = 0;
    // Says only that the search reached endRef; whether the target itself was near the mesh is
    // judged separately in Plan.
    bool planComplete = false;
    // False when the corner list was cut off before the goal; remainingDistance, braking and
    // arrival all depend on it.
    bool cornersReachEnd = false;
    // Seconds since the last full search. Stretching the corridor does not reset it, so a target
    // sliding about on one polygon still gets a fresh search once kReplanAge has passed.
    float planAge = 0;
    // Mesh position behind the last transform write, without the base offset. Step compares the
    // body with it to notice moves made by other code, so each write to the transform must update
    // it too.
    Vector3 lastWritten;
    // Limits the off-mesh warning to one until the next successful Attach, since game code may
    // call SetDestination every frame.
    bool warnedOffMesh = false;
    std::array<float, kAgentCorners * 3> cornerVerts{};
    std::array<unsigned char, kAgentCorners> cornerFlags{};
    std::array<dtPolyRef, kAgentCorners> cornerPolys{};
    std::array<dtPolyRef, kMaxPathPolys> polys{};

    State() { corridor.init(kCorridorPolys); }
};

// Reserves room for the agent's own position plus the listed corners, so refreshing the path each
// step need not grow the vector.
NavMeshAgent::NavMeshAgent() : _nav(std::make_unique<State>()) { _path.corners.reserve(kAgentCorners + 2); }
NavMeshAgent::~NavMeshAgent() {
    // Normally gone from the list since OnDisable; a component freed without its hooks must not dangle.
    if (NavSystem* sys = NavSystem::Instance()) sys->RemoveAgent(this);
}

void NavMeshAgent::DescribeFields(FieldTable& t) {
    t.Public("speed", &NavMeshAgent::_speed);
    t.Public("angularSpeed", &NavMeshAgent::_angularSpeed);
    t.Public("acceleration", &NavMeshAgent::_acceleration);
    t.Public("stoppingDistance", &NavMeshAgent::_stoppingDistance);
    t.Public("autoBraking", &NavMeshAgent::_autoBraking);
    t.Public("baseOffset", &NavMeshAgent::_baseOffset);
    t.Public("radius", &NavMeshAgent::_radius);
    t.Public("height", &NavMeshAgent::_height);
    t.Public("areaMask", &NavMeshAgent::_areaMask);
    t.Public("updatePosition", &NavMeshAgent::_updatePosition);
    t.Public("updateRotation", &NavMeshAgent::_updateRotation);
    t.Public("separation", &NavMeshAgent::_separation);
}

// ---- tuning ----

namespace {
// Zero passes, while NaN, infinities and negative values are logged and leave the old setting in
// place.
bool CheckTuning(const NavMeshAgent& a, const char* what, float v) {
    if (Finite(v) && v >= 0) return true;
    LogError("NavMeshAgent on '" + a.gameObject().path() + "': " + what + " must be finite and not negative; refused");
    return false;
}
}  // namespace

void NavMeshAgent::SetSpeed(float v) {
    if (CheckTuning(*this, "speed", v)) _speed = v;
}
void NavMeshAgent::SetAcceleration(float v) {
    if (CheckTuning(*this, "acceleration", v)) _acceleration = v;
}
void NavMeshAgent::SetAngularSpeed(float v) {
    if (CheckTuning(*this, "angular speed", v)) _angularSpeed = v;
}
void NavMeshAgent::SetStoppingDistance(float v) {
    if (CheckTuning(*this, "stopping distance", v)) _stoppingDistance = v;
}
void NavMeshAgent::SetBaseOffset(float v) {
    // Unlike the other tuning values, a negative offset is allowed; it places the body below the
    // mesh point.
    if (Finite(v)) _baseOffset = v;
    else LogError("NavMeshAgent on '" + gameObject().path() + "': non-finite base offset refused");
}
void NavMeshAgent::SetUpdatePosition(bool v) {
    // Turning it back on takes the body where the agent is, as the agent owns the position again.
    if (v && !_updatePosition && _nav->attached) {
        transform().SetPosition(_nextPosition + Vector3(0, _baseOffset, 0));
        // Without this, the next Step would take the jump for a teleport by other code and attach
        // again.
        _nav->lastWritten = _nextPosition;
    }
    _updatePosition = v;
}

// Overrides steering for one Step, which clears the flag again. The y part is ignored for movement
// but stays visible in _velocity.
void NavMeshAgent::SetVelocity(const Vector3& v) {
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z)) {
        LogError("NavMeshAgent on '" + gameObject().path() + "': non-finite velocity refused");
        return;
    }
    _setVelocity = v;
    _velocitySet = true;
    _velocity = v;
}

// ---- lifecycle ----

void NavMeshAgent::OnEnable() {
    NavSystem& sys = NavSystem::Get();
    sys.AddAgent(this);
    _nav->attached = false;
    _nav->generation = sys.worldGeneration();
    // A failed attach is not reported here, because Step tries again from the body's position each
    // time it runs.
    Attach(BodyToMesh(transform().position()));
}

void NavMeshAgent::OnDisable() {
    if (NavSystem* sys = NavSystem::Instance()) sys->RemoveAgent(this);
    // Detaching comes first so that ResetPath, which resets the corridor only when attached,
    // leaves it alone.
    Detach();
    _hasDestination = false;
    ResetPath();
    _velocity = _desiredVelocity = Vector3::zero();
    _velocitySet = false;
}

// Snaps to the nearest polygon allowed by the area mask and restarts the corridor there as a
// single polygon. It does not plan: a caller with a destination must call Plan afterwards, because
// the old route is gone from the corridor. On failure the state is left as it was, so callers
// decide whether to Detach.
bool NavMeshAgent::Attach(const Vector3& meshPos) {
    NavSystem* sys = NavSystem::Instance();
    if (!sys || !std::isfinite(meshPos.x) || !std::isfinite(meshPos.y) || !std::isfinite(meshPos.z)) return false;
    NavWorld::Impl& m = sys->world().impl();
    float pt[3];
    dtPolyRef ref = m.Nearest(&meshPos.x, nullptr, m.FilterFor(_areaMask), pt);
    if (!ref) return false;
    State& st = *_nav;
    st.corridor.reset(ref, pt);
    st.attached = true;
    st.generation = sys->worldGeneration();
    st.warnedOffMesh = false;
    _nextPosition = Vec(pt);
    if (_updatePosition) {
        transform().SetPosition(_nextPosition + Vector3(0, _baseOffset, 0));
        st.lastWritten = _nextPosition;
    }
    return true;
}

void NavMeshAgent::Detach() {
    _nav->attached = false;
    _hasPath = false;
    _path.corners.clear();
}

bool NavMeshAgent::isOnNavMesh() const {
    if (!_nav->attached || !isActiveAndEnabled()) return false;
    NavSystem* sys = NavSystem::Instance();
    // The generation test must precede the polygon test: a reference from another world could
    // happen to look valid in this one.
    if (!sys || sys->worldGeneration() != _nav->generation) return false;
    return sys->world().impl().mesh->isValidPolyRef(_nav->corridor.getFirstPoly());
}

// ---- planning ----

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!Finite(target.x) || !Finite(target.y) || !Finite(target.z)) {
        LogError("NavMeshAgent on '" + gameObject().path() + "': SetDestination with a non-finite point refused");
        return false;
    }
    if (!isActiveAndEnabled()) {
        LogWarning("NavMeshAgent on '" + gameObject().path() + "': SetDestination on a disabled agent ignored");
        return false;
    }
    if (!isOnNavMesh() && !Attach(BodyToMesh(transform().position()))) {
        if (!_nav->warnedOffMesh) {
            LogWarning("NavMeshAgent on '" + gameObject().path() + "': SetDestination while not on the navigation mesh");
            _nav->warnedOffMesh = true;
        }
        return false;
    }
    _destination = target;
    // Set before planning and kept even if Plan fails, so Step can try the same destination again
    // once the mesh changes.
    _hasDestination = true;
    return Plan(target, false);
}

// Projects the target onto the mesh and makes the corridor lead there. With force set it always
// searches; otherwise a recent plan to the same polygon is only adjusted. Returns true for partial
// paths as well, so the status tells whether the target was really reached.
bool NavMeshAgent::Plan(const Vector3& target, bool force) {
    NavSystem* sys = NavSystem::Instance();
    if (!sys) return false;
    NavWorld::Impl& m = sys->world().impl();
    State& st = *_nav;
    // FilterFor rewrites one filter shared by the whole world, so the pointer is good only until
    // someone asks for another mask. Fetch it again per operation and do not store it.
    const dtQueryFilter* f = m.FilterFor(_areaMask);
    // Recorded before any early return, so that a failed forced plan is not repeated by Step on
    // every tick while the mesh stays the same.
    if (force) st.revision = m.revision;
    float endPt[3];
    dtPolyRef endRef = m.Nearest(&target.x, nullptr, f, endPt);
    bool targetOnMesh = endRef != 0;
    // A target outside the projection extents is replaced by the closest mesh point at any
    // distance. targetOnMesh was taken beforehand, so such a path is reported as partial even if
    // it reaches the substitute.
    if (!endRef) endRef = m.NearestAnywhere(&target.x, f, endPt);
    if (!endRef || !st.attached) {
        _hasPath = false;
        _path.corners.clear();
        _path.status = NavMeshPathStatus::PathInvalid;
        return false;
    }
    if (!force && _hasPath && st.endRef == endRef && st.revision == m.revision && st.planAge < kReplanAge &&
        st.corridor.getLastPoly() == endRef) {
        // Same goal polygon on an unchanged mesh: stretch the corridor's end instead of searching again.
        st.corridor.moveTargetPosition(endPt, m.query, f);
    } else {
        int n = 0;
        dtStatus s = m.query->findPath(st.corridor.getFirstPoly(), endRef, st.corridor.getPos(), endPt, f,
                                       st.polys.data(), &n, kMaxPathPolys);
        if (dtStatusFailed(s) || n == 0) {
            _hasPath = false;
            _path.corners.clear();
            _path.status = NavMeshPathStatus::PathInvalid;
            st.revision = m.revision;
            return false;
        }
        st.planComplete = !dtStatusDetail(s, DT_PARTIAL_RESULT) && st.polys[size_t(n - 1)] == endRef;
        float goal[3] = {endPt[0], endPt[1], endPt[2]};
        // A partial search ends on another polygon, so the goal is pulled onto that last polygon;
        // the corridor's target has to lie on its final polygon.
        if (st.polys[size_t(n - 1)] != endRef) m.query->closestPointOnPoly(st.polys[size_t(n - 1)], endPt, goal, nullptr);
        st.corridor.setCorridor(goal, st.polys.data(), n);
        st.endRef = endRef;
        st.revision = m.revision;
        st.planAge = 0;
    }
    _hasPath = true;
    _path.status = (st.planComplete && targetOnMesh) ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    RefreshCorners();
    return true;
}

// Rebuilds the corner list from the corridor. Call it after _nextPosition or the corridor changes,
// since corner 0 is the agent's position and Step steers toward corner 1.
void NavMeshAgent::RefreshCorners() {
    State& st = *_nav;
    _path.corners.clear();
    st.cornersReachEnd = false;
    if (!_hasPath || !st.attached) return;
    NavSystem* sys = NavSystem::Instance();
    if (!sys) return;
    NavWorld::Impl& m = sys->world().impl();
    int n = st.corridor.findCorners(st.cornerVerts.data(), st.cornerFlags.data(), st.cornerPolys.data(), kAgentCorners,
                                    m.query, m.FilterFor(_areaMask));
    _path.corners.push_back(_nextPosition);
    for (int i = 0; i < n; ++i) _path.corners.push_back(Vec(&st.cornerVerts[size_t(i) * 3]));
    if (n == 0) {
        // At the goal: the path is the point itself, so corner 1 is still the end.
        _path.corners.push_back(Vec(st.corridor.getTarget()));
        st.cornersReachEnd = true;
    } else {
        // The end flag is missing when the goal did not fit among the 32 corners.
        st.cornersReachEnd = (st.cornerFlags[size_t(n - 1)] & DT_STRAIGHTPATH_END) != 0;
    }
}

// Length along the corners, measured in 3D. It is also 0 when there is no path, so a zero alone
// does not prove arrival.
float NavMeshAgent::remainingDistance() const {
    if (!_hasPath || _path.corners.size() < 2) return 0;
    float d = 0;
    for (size_t i = 1; i < _path.corners.size(); ++i) d += Vector3::Distance(_path.corners[i - 1], _path.corners[i]);
    // More corners than were listed: count the rest as a straight line to the goal.
    if (!_nav->cornersReachEnd) d += Vector3::Distance(_path.corners.back(), Vec(_nav->corridor.getTarget()));
    return d;
}

void NavMeshAgent::ResetPath() {
    _hasPath = false;
    _hasDestination = false;
    _path.corners.clear();
    _path.status = NavMeshPathStatus::PathInvalid;
    _nav->cornersReachEnd = false;
    // Shrinks the corridor to the polygon under the agent, keeping it attached and able to be
    // moved or planned from.
    if (_nav->attached) _nav->corridor.reset(_nav->corridor.getFirstPoly(), _nav->corridor.getPos());
}

bool NavMeshAgent::CalculatePath(const Vector3& target, NavMeshPath& path) const {
    // Cleared before the mesh check so a refusal never leaves an earlier result in the caller's
    // path. The agent's own corridor is not touched.
    path.corners.clear();
    path.status = NavMeshPathStatus::PathInvalid;
    if (!isOnNavMesh()) return false;
    return NavSystem::Instance()->world().CalculatePath(_nextPosition, target, _areaMask, path);
}

bool NavMeshAgent::CanReach(const Vector3& target) const {
    if (!isOnNavMesh()) return false;
    return NavSystem::Instance()->world().IsReachable(_nextPosition, target, _areaMask);
}

bool NavMeshAgent::Warp(const Vector3& position) {
    if (!Finite(position.x) || !Finite(position.y) || !Finite(position.z)) {
        LogError("NavMeshAgent on '" + gameObject().path() + "': Warp to a non-finite point refused");
        return false;
    }
    // Drops the old destination too, so a warped agent stays put until it gets a new one.
    ResetPath();
    _velocity = _desiredVelocity = Vector3::zero();
    _velocitySet = false;
    Vector3 meshPos = BodyToMesh(position);
    if (isActiveAndEnabled() && Attach(meshPos)) return true;
    // Off the mesh (its zone may still be loading): the body goes there and attaches when it can.
    Detach();
    _nextPosition = meshPos;
    // A disabled agent's body is moved even without _updatePosition, because OnEnable later
    // attaches from the transform.
    if (_updatePosition || !isActiveAndEnabled()) {
        transform().SetPosition(position);
        _nav->lastWritten = meshPos;
    }
    return false;
}

// ---- the step ----

void NavMeshAgent::Step(float dt) {
    NavSystem* sys = NavSystem::Instance();
    // Written as a negated comparison so that NaN is refused along with negative times; a dt of
    // zero is accepted.
    if (!sys || !isActiveAndEnabled() || !(dt >= 0) || !Finite(dt)) return;
    NavWorld::Impl& m = sys->world().impl();
    State& st = *_nav;
    st.planAge += dt;
    // Must come before the corridor's polygons are looked up, as they belong to the previous
    // world.
    if (st.generation != sys->worldGeneration()) Detach();

    Vector3 body = BodyToMesh(transform().position());
    if (st.attached) {
        bool polyGone = !m.mesh->isValidPolyRef(st.corridor.getFirstPoly());
        // Someone else placed the body (a teleport by code): follow it.
        bool movedAway = _updatePosition && Vector3::Distance(body, st.lastWritten) > 1e-3f;
        if (polyGone || movedAway) {
            // When only the polygon vanished, restart from the agent's own position: with
            // _updatePosition off, the body may be somewhere else.
            Vector3 from = movedAway ? body : _nextPosition;
            st.attached = false;
            if (!Attach(from)) {
                Detach();
            } else if (_hasDestination) {
                Plan(_destination, true);
            }
        }
    } else if (Attach(body)) {
        if (_hasDestination) Plan(_destination, true);
    }
    if (!st.attached) {
        // Off the mesh nothing moves the body; a velocity set meanwhile is dropped.
        _velocitySet = false;
        _velocity = _desiredVelocity = Vector3::zero();
        // Only the path is dropped. _hasDestination survives, so the agent plans again as soon as
        // Attach succeeds.
        _hasPath = false;
        _path.corners.clear();
        return;
    }
    const dtQueryFilter* f = m.FilterFor(_areaMask);
    if (_hasDestination && st.revision != m.revision) {
        // Tiles changed (a bake, an unload, a door carving): plan again on what is there now.
        Plan(_destination, true);
    }

    // Own steering toward the next corner.
    Vector3 pos = _nextPosition;
    Vector3 desired;
    float toCorner = 0;
    bool finalLeg = false;
    if (_hasPath && _path.corners.size() >= 2) {
        Vector3 to = Flat(_path.corners[1] - pos);
        toCorner = to.magnitude();
        // Two corners are the agent and the goal, so corner 1 is then the end and not a bend to
        // pass.
        finalLeg = st.cornersReachEnd && _path.corners.size() == 2;
        float remaining = remainingDistance();
        // The 1e-3 floor lets an agent with a stopping distance of zero arrive despite rounding.
        bool arrived = st.cornersReachEnd && remaining <= std::max(_stoppingDistance, 1e-3f);
        if (!_isStopped && !arrived && toCorner > 1e-5f) {
            float s = _speed;
            // Caps the speed at what the acceleration can still brake away, v = sqrt(2 * a * d).
            // With acceleration 8, 3 units remaining and a stopping distance of 1, the cap is
            // sqrt(32), about 5.66.
            if (_autoBraking && st.cornersReachEnd)
                s = std::min(s, std::sqrt(2.0f * _acceleration * std::max(0.0f, remaining - _stoppingDistance)));
            desired = to * (s / toCorner);
        }
    }
    _desiredVelocity = desired;

    Vector3 vel;
    const bool overridden = _velocitySet;
    if (overridden) {
        vel = Flat(_setVelocity);
        _velocitySet = false;
    } else {
        // Velocity changes by at most acceleration times dt: with 8 and 0.02 s that is 0.16 per
        // step, for braking and turning as well as speeding up.
        vel = Vector3::MoveTowards(Flat(_velocity), desired, _acceleration * dt);
        // Without auto braking the agent halts at once when there is nothing to steer for; with
        // it, the slowdown above continues over several steps.
        if (desired == Vector3::zero() && !_autoBraking) vel = Vector3::zero();
    }
    Vector3 step = vel * dt;
    // Own steering never runs past the goal.
    if (!overridden && finalLeg && step.magnitude() > toCorner) step = step.normalized() * toCorner;
    if (step.sqrMagnitude() > 0) {
        Vector3 target = pos + step;
        const dtPolyRef oldFirst = st.corridor.getFirstPoly();
        // The corridor slides along the surface and stops at mesh edges, so the position read back
        // can be short of target. If the move fails, pos stays where it was.
        if (st.corridor.movePosition(&target.x, m.query, f)) pos = Vec(st.corridor.getPos());
        // Stepping into a polygon beside the corridor (walking along a tile seam, or pushed by a set
        // velocity) leaves a corridor that doubles back through the old polygon: search locally again.
        const dtPolyRef* path = st.corridor.getPath();
        for (int i = 1; i < std::min(st.corridor.getPathCount(), 4); ++i) {
            // With a path of B, A, C after leaving A, entry 1 matches and the detour is searched
            // away. The loop must stop there because the search can rewrite the array path points
            // into.
            if (path[i] == oldFirst && path[0] != oldFirst) {
                st.corridor.optimizePathTopology(m.query, f);
                break;
            }
        }
    }
    // With no goal, polygons crossed by a set velocity would otherwise pile up as a trail; keep
    // only the current one.
    if (!_hasDestination) st.corridor.reset(st.corridor.getFirstPoly(), st.corridor.getPos());
    Vector3 moved = Flat(pos - _nextPosition);
    _nextPosition = pos;
    // Steering reports the distance really covered, so a blocked agent speeds up again from its
    // true speed. A set velocity is reported as given, even if a wall stopped the move.
    _velocity = overridden ? _setVelocity : (dt > 0 ? moved / dt : Vector3::zero());

    if (_updatePosition) {
        transform().SetPosition(pos + Vector3(0, _baseOffset, 0));
        st.lastWritten = pos;
    }
    // Tiny moves, under about 1e-4 units, give no reliable heading and leave the rotation alone.
    // moved is flat, so the agent turns toward an upright facing.
    if (_updateRotation && moved.sqrMagnitude() > 1e-8f && _angularSpeed > 0) {
        Quaternion want = Quaternion::LookRotation(moved.normalized(), Vector3::up());
        transform().SetRotation(Quaternion::RotateTowards(transform().rotation(), want, _angularSpeed * dt));
    }
    RefreshCorners();
    if (_hasPath && _path.corners.size() >= 3) {
        // A body that left its corridor (pushed by a set velocity, or cutting past a vertex the path
        // grazes) can leave the corridor doubling back; a straight look ahead at the corner after
        // next takes the shortcut again.
        const Vector3& ahead = _path.corners[2];
        // The look ahead reaches at least 6 units: a radius of 0.5 gives 15, a radius of 0.1 still
        // gives 6. The corners are then read again because the corridor may have become shorter.
        st.corridor.optimizePathVisibility(&ahead.x, std::max(6.0f, 30.0f * _radius), m.query, f);
        RefreshCorners();
    }
}

// ---- separation ----

void NavMeshAgent::Separate(const std::vector<NavMeshAgent*>& agents, std::vector<Vector3>& scratch) {
    scratch.assign(agents.size(), Vector3::zero());
    bool any = false;
    for (size_t i = 0; i < agents.size(); ++i) {
        NavMeshAgent* a = agents[i];
        if (!a->_separation || !a->_nav->attached || !a->isActiveAndEnabled()) continue;
        for (size_t j = i + 1; j < agents.size(); ++j) {
            NavMeshAgent* b = agents[j];
            if (!b->_separation || !b->_nav->attached || !b->isActiveAndEnabled()) continue;
            const float reach = a->_radius + b->_radius;
            Vector3 d = Flat(a->_nextPosition - b->_nextPosition);
            // Agents further apart in height than the taller one is tall do not collide, such as
            // two on different floors.
            if (std::fabs(a->_nextPosition.y - b->_nextPosition.y) > std::max(a->_height, b->_height)) continue;
            const float dist2 = d.sqrMagnitude();
            // Bodies that just touch are left alone, and the square root is taken only for real
            // overlaps.
            if (dist2 >= reach * reach) continue;
            float dist = std::sqrt(dist2);
            // Two bodies on one spot part along x, the earlier-listed one to +x, so runs repeat exactly.
            Vector3 dir = dist > 1e-5f ? d / dist : Vector3(1, 0, 0);
            // Each side takes half the overlap: radii of 0.5 and 0.5 at distance 0.6 overlap by
            // 0.4, so each moves 0.2.
            Vector3 half = dir * (0.5f * (reach - dist));
            scratch[i] += half;
            scratch[j] -= half;
            any = true;
        }
    }
    if (!any) return;
    for (size_t i = 0; i < agents.size(); ++i)
        if (scratch[i].sqrMagnitude() > 0) agents[i]->Nudge(scratch[i]);
}

// Moves the agent without changing its velocity or destination. The write to the transform is
// recorded in lastWritten, so the next Step does not mistake the push for a teleport.
void NavMeshAgent::Nudge(const Vector3& push) {
    NavSystem* sys = NavSystem::Instance();
    if (!sys) return;
    NavWorld::Impl& m = sys->world().impl();
    State& st = *_nav;
    // Tiles can be replaced after the agent last moved; it then skips the push, and Step attaches
    // it again.
    if (!m.mesh->isValidPolyRef(st.corridor.getFirstPoly())) return;
    const dtQueryFilter* f = m.FilterFor(_areaMask);
    Vector3 target = _nextPosition + push;
    // The corridor walks the surface, so a push into a wall or off a ledge stops at the edge.
    if (!st.corridor.movePosition(&target.x, m.query, f)) return;
    _nextPosition = Vec(st.corridor.getPos());
    // As in Step, an agent without a goal keeps a corridor of just its current polygon.
    if (!_hasDestination) st.corridor.reset(st.corridor.getFirstPoly(), st.corridor.getPos());
    if (_updatePosition) {
        transform().SetPosition(_nextPosition + Vector3(0, _baseOffset, 0));
        st.lastWritten = _nextPosition;
    }
    RefreshCorners();
}

}  // namespace bw
