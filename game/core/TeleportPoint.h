// Development markers placed in scenes: teleport points, way points, and objects that remove themselves.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

// Forms a "Teleports/<name>" command that moves the VR rig here. It does not register it with the debug menu;
// a console or a test may run it through Teleport().
class TeleportPoint : public Behaviour {
    BW_COMPONENT(TeleportPoint, Behaviour)
public:
    const std::string& CommandPath() const { return _commandPath; }
    // Moves the VR rig (its object) to this point's position; nothing without a rig.
    void Teleport();
    const CommandDelegate& Command() const { return _command; }

    static void DescribeFields(FieldTable& t) { t.Editor("_name", &TeleportPoint::_name); }

protected:
    void Start() override;

private:
    std::string _name;
    std::string _commandPath;
    CommandDelegate _command;
};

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
