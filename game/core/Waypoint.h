// Markers placed in scenes: way points, and objects that remove themselves.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"

namespace bw {

// A marker for reach points and spider loops.
class Waypoint : public Behaviour {
    BW_COMPONENT(Waypoint, Behaviour)
};

// A marker with no behaviour.
class BatteryManager : public Behaviour {
    BW_COMPONENT(BatteryManager, Behaviour)
};

// Geometry that exists only to bake the navigation mesh: gone before the first frame.
class InvisibleNavmesh : public Behaviour {
    BW_COMPONENT(InvisibleNavmesh, Behaviour)
protected:
    void Start() override;
};

// Development-only objects: deactivated as soon as they are created.
class DisableOnProduction : public Behaviour {
    BW_COMPONENT(DisableOnProduction, Behaviour)
protected:
    void Awake() override;
};

}  // namespace bw
