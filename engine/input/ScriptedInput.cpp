// Scripted input.
#include "engine/input/ScriptedInput.h"

namespace bw {

void ScriptedInput::Hold(KeyCode k, int frames) {
    Press(k);
    _holds.push_back({false, static_cast<int>(k), frames});
}

void ScriptedInput::HoldPad(GamepadButton b, int frames) {
    PressPad(b);
    _holds.push_back({true, static_cast<int>(b), frames});
}

bool ScriptedInput::Press(std::string_view name) {
    KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) return false;
    Press(k);
    return true;
}

bool ScriptedInput::Release(std::string_view name) {
    KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) return false;
    Release(k);
    return true;
}

void ScriptedInput::MoveMouse(float dx, float dy) {
    RawInput& r = _m.raw();
    r.mouseMotion += Vector2(dx, dy);
    r.mousePosition += Vector2(dx, dy);
}

void ScriptedInput::SetHeadPose(const Quaternion& rotation, const Vector3& position) {
    RawInput& r = _m.raw();
    r.headOverride = true;
    r.headRotation = rotation;
    r.headPosition = position;
}

void ScriptedInput::Advance() {
    for (size_t i = 0; i < _holds.size();) {
        // A hold of n frames is seen held by n snapshots, then released before the next one.
        if (--_holds[i].framesLeft < 0) {
            if (_holds[i].pad) ReleasePad(static_cast<GamepadButton>(_holds[i].code));
            else Release(static_cast<KeyCode>(_holds[i].code));
            _holds[i] = _holds.back();
            _holds.pop_back();
        } else {
            ++i;
        }
    }
}

void ScriptedInput::ReleaseAll() {
    RawInput& r = _m.raw();
    for (int k = 1; k < kKeyCount; ++k) r.SetKey(static_cast<KeyCode>(k), false);
    for (int b = 0; b < kMouseButtonCount; ++b) r.SetMouseButton(b, false);
    for (int b = 0; b < kGamepadButtonCount; ++b) r.SetPadButton(static_cast<GamepadButton>(b), false);
    _holds.clear();
}

}  // namespace bw
