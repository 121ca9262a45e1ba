// NavMeshObstacle: keeps a carving box in the navigation world in line with its object.
#include "engine/nav/NavMeshObstacle.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavLog.h"
#include "engine/nav/NavSystem.h"

namespace bw {

namespace {
bool AllFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Smallest turn between two headings in degrees, from 0 to 180, so crossing the wrap is not taken
// for a big turn: 179 and -179 are 358 apart, which gives 2.
float AngleDiff(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}
}  // namespace

void NavMeshObstacle::DescribeFields(FieldTable& t) {
    t.Public("carving", &NavMeshObstacle::_carving);
    t.Public("center", &NavMeshObstacle::_center);
    t.Public("size", &NavMeshObstacle::_size);
    t.Public("carvingMoveThreshold", &NavMeshObstacle::_moveThreshold);
}

void NavMeshObstacle::SetCenter(const Vector3& c) {
    if (!AllFinite(c)) {
        nav::LogError("NavMeshObstacle on '" + gameObject().path() + "': non-finite centre refused");
        return;
    }
    _center = c;
}

void NavMeshObstacle::SetSize(const Vector3& s) {
    // The finite test is needed beside the sign tests because NaN compares false with <= 0 and
    // would pass them. A refused size leaves the previous one in force.
    if (!AllFinite(s) || s.x <= 0 || s.y <= 0 || s.z <= 0) {
        nav::LogError("NavMeshObstacle on '" + gameObject().path() + "': non-finite, zero or negative size refused");
        return;
    }
    _size = s;
}

void NavMeshObstacle::SetCarvingMoveThreshold(float v) {
    if (!std::isfinite(v) || v < 0) {
        nav::LogError("NavMeshObstacle on '" + gameObject().path() + "': bad carving move threshold refused");
        return;
    }
    _moveThreshold = v;
}

// Goes through Instance() rather than Get(), so destroying an obstacle during teardown never
// creates the system or plugs it into an engine.
NavMeshObstacle::~NavMeshObstacle() {
    Release();
    if (NavSystem* s = NavSystem::Instance()) s->RemoveObstacle(this);
}

void NavMeshObstacle::OnEnable() {
    NavSystem::Get().AddObstacle(this);
    _registered = true;
}

void NavMeshObstacle::OnDisable() {
    Release();
    if (NavSystem* s = NavSystem::Instance()) s->RemoveObstacle(this);
    _registered = false;
}

void NavMeshObstacle::OnDestroy() {
    Release();
    if (NavSystem* s = NavSystem::Instance()) s->RemoveObstacle(this);
    _registered = false;
}

// Gives the carve back only to the world that issued the id; after a world swap the id is just
// forgotten. Zeroing it lets OnDisable, OnDestroy and the destructor each call this, as later
// calls return at once.
void NavMeshObstacle::Release() {
    if (!_id) return;
    if (NavSystem* s = NavSystem::Instance(); s && s->worldGeneration() == _generation) s->world().RemoveObstacle(_id);
    _id = 0;
}

// The setters only store values; this is where a change reaches the world. Each call leaves the
// obstacle without a carve, with a new or moved one, or untouched.
void NavMeshObstacle::Sync(NavWorld& world, uint64_t worldGeneration) {
    if (_id && _generation != worldGeneration) _id = 0;  // the world it carved is gone
    bool want = _carving && isActiveAndEnabled();
    if (!want) {
        if (_id) world.RemoveObstacle(_id);
        _id = 0;
        return;
    }
    const Transform& tr = transform();
    Vector3 scale = tr.lossyScale();
    // Half extents must be positive, so a mirroring scale is made absolute: size 2 under scale -3
    // gives 3.
    Vector3 half(std::fabs(_size.x * scale.x) * 0.5f, std::fabs(_size.y * scale.y) * 0.5f,
                 std::fabs(_size.z * scale.z) * 0.5f);
    Vector3 c = tr.TransformPoint(_center);
    // Yaw is measured from +z toward +x, so a forward of (1, 0, 0) gives 90 degrees. A forward
    // pointing straight up or down has no heading and uses 0.
    Vector3 fwd = tr.forward();
    // The tile cache turns boxes about the vertical only; a tipped-over box keeps its yaw.
    float yaw = (std::fabs(fwd.x) + std::fabs(fwd.z) > 1e-4f) ? std::atan2(fwd.x, fwd.z) * 57.2957795f : 0.0f;
    // Values accepted by the setters can still collapse here, for example under a zero scale. The
    // carve is then dropped, and a later call adds it again once the box is valid.
    if (!AllFinite(c) || !AllFinite(half) || !std::isfinite(yaw) || half.x <= 0 || half.y <= 0 || half.z <= 0) {
        if (_id) world.RemoveObstacle(_id);
        _id = 0;
        return;
    }
    if (!_id) {
        _id = world.AddBoxObstacle(c, half, yaw);
        _generation = worldGeneration;
    } else if (Vector3::Distance(c, _carvedCenter) > _moveThreshold || AngleDiff(yaw, _carvedYaw) > 5.0f ||
               (half - _carvedHalf).magnitude() > 1e-3f) {
        world.MoveBoxObstacle(_id, c, half, yaw);
    } else {
        return;
    }
    // Stored only when the carve was added or moved, so drift is measured from the last carve and
    // not from the last frame. With a threshold of 0.1, steps of 0.04 add up to 0.12 and move the
    // carve on the third.
    _carvedCenter = c;
    _carvedHalf = half;
    _carvedYaw = yaw;
}

}  // namespace bw
