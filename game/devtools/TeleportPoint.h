// TeleportPoint: a scene point the development tools can move the VR rig to.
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

}  // namespace bw
