// Scenario steps for the devices beyond the keyboard, all through the input system's scripted provider.
#include "engine/platform/ScenarioInputVerbs.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"

namespace bw::scenario_input {

namespace {
using R = Scenario::StepResult;

// Looked up anew for each step, so a step uses whichever input system exists at that moment. With
// none, the calls land on a private static object and the step can still return Done.
ScriptedInput& Script() {
    static ScriptedInput fallback;
    InputSystem* input = InputSystem::Instance();
    return input ? input->script() : fallback;
}

// stod stops at the first character it cannot use, so `used` must cover the whole word: "12abc"
// uses 2 of 5 and fails. Empty or out-of-range text throws and ends as false; "nan" and "inf"
// parse but fail isfinite. `out` may have been overwritten even when the result is false.
bool Number(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// Seconds of held input as frames of the run's fixed frame time; at least one frame.
bool Frames(const std::string& word, int& frames) {
    double seconds = 0;
    if (!Number(word, seconds) || seconds < 0) return false;
    double dt = 1.0 / 60.0;
    // A configured fixed frame time replaces 1/60, so a hold covers the same game time whatever
    // the step: at 0.02, one second is 50 frames.
    if (Engine* e = Engine::Instance(); e && e->config().fixedFrameTime > 0) dt = e->config().fixedFrameTime;
    // Rounds to the nearest frame, then lifts zero to one: at 1/60, 0.5 s gives 30 frames, while
    // 0.005 s gives 0.3, rounds to 0 and becomes 1.
    frames = std::max(1, int(std::lround(seconds / dt)));
    return true;
}

// Names match exactly, in lower case. An unknown name leaves `b` untouched, so callers test the
// result before using it.
bool PadButtonNamed(const std::string& name, GamepadButton& b) {
    if (name == "a") b = GamepadButton::A;
    else if (name == "start") b = GamepadButton::Start;
    else if (name == "leftstick") b = GamepadButton::LeftStick;
    else return false;
    return true;
}

bool RemoteInputNamed(const std::string& name, RemoteInput& b) {
    if (name == "click") b = RemoteInput::Click;
    else if (name == "back") b = RemoteInput::Back;
    else if (name == "home") b = RemoteInput::Home;
    else if (name == "trigger") b = RemoteInput::Trigger;
    else return false;
    return true;
}

// press | release | hold SECONDS, shared by the mouse, the pad and the remote.
template <class PressF, class ReleaseF, class HoldF>
R PressReleaseHold(const std::vector<std::string>& a, PressF press, ReleaseF release, HoldF hold) {
    // Reads a[0] unchecked and takes any word other than press or release as hold, so
    // IsButtonAction must have passed first.
    if (a[0] == "press") press();
    else if (a[0] == "release") release();
    else {
        int frames = 0;
        // The words are action, button, seconds, as in "hold a 0.5". Fail carries no text from
        // here; the caller fills in the usage line of its own device.
        if (a.size() < 3 || !Frames(a[2], frames)) return R::Fail;
        hold(frames);
    }
    return R::Done;
}

// Also guarantees that a[1] exists, which the callers read next as the button name.
bool IsButtonAction(const std::vector<std::string>& a) {
    return a.size() >= 2 && (a[0] == "press" || a[0] == "release" || a[0] == "hold");
}

R Pad(const std::vector<std::string>& a, const std::string&, std::string& error) {
    const char* usage = "pad connect | pad press|release a|start|leftstick | pad hold a|start|leftstick SECONDS";
    // The one-word forms are matched first because IsButtonAction rejects anything shorter than
    // two words.
    if (a.size() == 1 && a[0] == "connect") {
        Script().SetGamepadConnected(true);
        return R::Done;
    }
    if (a.size() == 1 && a[0] == "disconnect") {
        Script().SetGamepadConnected(false);
        return R::Done;
    }
    GamepadButton b{};
    if (!IsButtonAction(a) || !PadButtonNamed(a[1], b)) return error = usage, R::Fail;
    R r = PressReleaseHold(
        a, [&] { Script().PressPad(b); }, [&] { Script().ReleasePad(b); }, [&](int f) { Script().HoldPad(b, f); });
    if (r == R::Fail) error = usage;
    return r;
}

R Stick(const std::vector<std::string>& a, const std::string&, std::string& error) {
    double x = 0, y = 0;
    if (a.size() != 3 || (a[0] != "left" && a[0] != "right") || !Number(a[1], x) || !Number(a[2], y))
        return error = "stick left|right X Y", R::Fail;
    // Each axis is clamped on its own: "2 -0.5" becomes (1, -0.5), while "1 1" stays (1, 1) and is
    // not scaled back to unit length.
    Vector2 v(float(std::clamp(x, -1.0, 1.0)), float(std::clamp(y, -1.0, 1.0)));
    if (a[0] == "left") Script().SetLeftStick(v);
    else Script().SetRightStick(v);
    return R::Done;
}

R Accel(const std::vector<std::string>& a, const std::string&, std::string& error) {
    // Tested before the three-number form. "accel steps 2" at 1/60 asks for 120 frames of
    // stepping.
    if (a.size() == 2 && a[0] == "steps") {
        int frames = 0;
        if (!Frames(a[1], frames)) return error = "accel steps SECONDS", R::Fail;
        Script().StepInPlace(frames);
        return R::Done;
    }
    double x = 0, y = 0, z = 0;
    if (a.size() != 3 || !Number(a[0], x) || !Number(a[1], y) || !Number(a[2], z))
        return error = "accel X Y Z | accel steps SECONDS", R::Fail;
    Script().SetAcceleration(Vector3(float(x), float(y), float(z)));
    return R::Done;
}

R Gyro(const std::vector<std::string>& a, const std::string&, std::string& error) {
    if (a.size() != 2 || a[0] != "supported" || (a[1] != "yes" && a[1] != "no"))
        return error = "gyro supported yes|no", R::Fail;
    Script().SetGyroSupported(a[1] == "yes");
    return R::Done;
}

R Remote(const std::vector<std::string>& a, const std::string&, std::string& error) {
    const char* usage =
        "remote connect pointer|handset | remote disconnect | remote aim PITCH YAW ROLL | "
        "remote press|release click|back|home|trigger | remote hold click|back|home|trigger SECONDS";
    // The tests below read a[0], so a bare "remote" has to end here.
    if (a.empty()) return error = usage, R::Fail;
    if (a[0] == "connect" && a.size() == 2 && (a[1] == "pointer" || a[1] == "handset")) {
        Script().ConnectRemote(a[1] == "pointer" ? RemoteKind::Pointer : RemoteKind::Handset);
        return R::Done;
    }
    if (a[0] == "disconnect" && a.size() == 1) {
        Script().DisconnectRemote();
        return R::Done;
    }
    // Matched on the word alone, so an aim with missing or unreadable angles fails here and never
    // reaches the button check.
    if (a[0] == "aim") {
        double p = 0, y = 0, r = 0;
        if (a.size() != 4 || !Number(a[1], p) || !Number(a[2], y) || !Number(a[3], r)) return error = usage, R::Fail;
        Script().AimRemote(Quaternion::Euler(float(p), float(y), float(r)));
        return R::Done;
    }
    RemoteInput b{};
    // A connect with an unknown kind, or a disconnect with extra words, falls through to this line
    // and fails, since neither is a button action.
    if (!IsButtonAction(a) || !RemoteInputNamed(a[1], b)) return error = usage, R::Fail;
    R r = PressReleaseHold(
        a, [&] { Script().PressRemote(b); }, [&] { Script().ReleaseRemote(b); },
        [&](int f) { Script().HoldRemote(b, f); });
    if (r == R::Fail) error = usage;
    return r;
}
}  // namespace

R MouseButtonStep(const std::vector<std::string>& a, std::string& error) {
    const char* usage = "mouse move DX DY | mouse press|release left|right | mouse hold left|right SECONDS";
    if (!IsButtonAction(a) || (a[1] != "left" && a[1] != "right")) return error = usage, R::Fail;
    // The name was checked just above, so whatever is not left must be right.
    int button = a[1] == "left" ? 0 : 1;
    R r = PressReleaseHold(
        a, [&] { Script().PressMouse(button); }, [&] { Script().ReleaseMouse(button); },
        [&](int f) { Script().HoldMouse(button, f); });
    if (r == R::Fail) error = usage;
    return r;
}

void RegisterVerbs() {
    // Later calls return at once. The verbs go into a map that all Scenario objects share, so one
    // registration serves them all.
    static bool done = false;
    if (done) return;
    done = true;
    Scenario::RegisterVerb("pad", Pad);
    Scenario::RegisterVerb("stick", Stick);
    Scenario::RegisterVerb("accel", Accel);
    Scenario::RegisterVerb("gyro", Gyro);
    Scenario::RegisterVerb("remote", Remote);
}

}  // namespace bw::scenario_input
