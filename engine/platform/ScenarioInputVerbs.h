// The scenario steps that drive the mouse buttons, the gamepad, the phone's sensors and the remote.
//   mouse press|release left|right | mouse hold left|right SECONDS
//   pad connect | pad press|release a|start|leftstick | pad hold a|start|leftstick SECONDS
//   stick left|right X Y
//   accel X Y Z | accel steps SECONDS          (steps: 1.9 g and 0.2 g along gravity in turn, then 1 g)
//   gyro supported yes|no
//   remote connect pointer|handset | remote disconnect | remote aim PITCH YAW ROLL
//   remote press|release click|back|home|trigger | remote hold click|back|home|trigger SECONDS
#pragma once
#include <string>
#include <vector>

#include "engine/platform/Scenario.h"

namespace bw {

class ScriptedInput;

namespace scenario_input {
// Registers pad, stick, accel, gyro and remote with the scenario runner (once).
void RegisterVerbs();
// The mouse step's button forms (the words after "mouse"); `move` stays with the runner.
Scenario::StepResult MouseButtonStep(const std::vector<std::string>& args, std::string& error);
}  // namespace scenario_input

}  // namespace bw
