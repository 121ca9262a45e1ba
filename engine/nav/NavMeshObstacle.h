// NavMeshObstacle: a box on an object that, while carving, cuts its footprint out of the navigation mesh.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/nav/NavWorld.h"

namespace bw {

class NavMeshObstacle : public Behaviour {
    BW_COMPONENT(NavMeshObstacle, Behaviour)
public:
    ~NavMeshObstacle() override;
    // Only carving obstacles affect paths; a non-carving one is inert (nothing relies on local avoidance).
    bool carving() const { return _carving; }
    void SetCarving(bool value) { _carving = value; }
    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& c);
    const Vector3& size() const { return _size; }
    void SetSize(const Vector3& s);
    // The carve follows a moving obstacle once it has moved this far (metres) or turned 5 degrees.
    float carvingMoveThreshold() const { return _moveThreshold; }
    void SetCarvingMoveThreshold(float v);
    bool isCarvingNow() const { return _id != 0; }

    static void DescribeFields(FieldTable& t);

    // Called by the navigation system each frame: brings the carve in line with the component.
    void Sync(NavWorld& world, uint64_t worldGeneration);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Release();
    bool _carving = false;
    Vector3 _center;
    Vector3 _size{1, 1, 1};
    float _moveThreshold = 0.1f;
    NavObstacleId _id = 0;
    uint64_t _generation = 0;
    Vector3 _carvedCenter, _carvedHalf;
    float _carvedYaw = 0;
    bool _registered = false;
};

}  // namespace bw
