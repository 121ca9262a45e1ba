// Input snapshot: per-frame edges over scripted presses, names, axes, gamepad, head pose, sensors.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

namespace bw::test {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { InputManager::Get().Reset(); }
    void TearDown() override { InputManager::Get().Reset(); }
    void Frame() {
        script.Advance();
        InputManager::Get().BeginFrame();
    }
    ScriptedInput script;
};

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    struct Step { const char* action; bool held, down, up; };
    const Step steps[] = {
        {"press", true, true, false}, {"", true, false, false}, {"", true, false, false},
        {"release", false, false, true}, {"", false, false, false},
        {"press", true, true, false},  // a second press is a new edge
    };
    int i = 0;
    for (const Step& s : steps) {
        if (std::string(s.action) == "press") script.Press(KeyCode::F8);
        if (std::string(s.action) == "release") script.Release(KeyCode::F8);
        Frame();
        EXPECT_EQ(Input::GetKey(KeyCode::F8), s.held) << "step " << i;
        EXPECT_EQ(Input::GetKeyDown(KeyCode::F8), s.down) << "step " << i;
        EXPECT_EQ(Input::GetKeyUp(KeyCode::F8), s.up) << "step " << i;
        EXPECT_FALSE(Input::GetKey(KeyCode::F9)) << "step " << i;
        ++i;
    }
}

TEST_F(InputTest, PressAndReleaseBetweenFramesShowBothEdges) {
    script.Tap(KeyCode::Space);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, PressingAHeldKeyAgainIsNoNewEdge) {
    script.Press(KeyCode::Y);
    Frame();
    script.Press(KeyCode::Y);
    Frame();
    EXPECT_TRUE(Input::GetKey(KeyCode::Y));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Y));
}

TEST_F(InputTest, HoldReleasesAfterItsFrames) {
    script.Hold(KeyCode::LeftShift, 3);
    int heldFrames = 0;
    bool sawUp = false;
    for (int f = 0; f < 6; ++f) {
        Frame();
        if (Input::GetKey(KeyCode::LeftShift)) ++heldFrames;
        sawUp |= Input::GetKeyUp(KeyCode::LeftShift);
    }
    EXPECT_EQ(heldFrames, 3);
    EXPECT_TRUE(sawUp);
}

TEST_F(InputTest, KeysByName) {
    EXPECT_EQ(KeyFromName("Left Shift"), KeyCode::LeftShift);
    EXPECT_EQ(KeyFromName("f10"), KeyCode::F10);
    EXPECT_EQ(KeyFromName("page down"), KeyCode::PageDown);
    EXPECT_EQ(KeyFromName("nope"), KeyCode::None);
    for (int k = 1; k < kKeyCount; ++k)
        EXPECT_EQ(KeyFromName(KeyName(static_cast<KeyCode>(k))), static_cast<KeyCode>(k)) << k;
    EXPECT_TRUE(script.Press("escape"));
    EXPECT_FALSE(script.Press("hyperspace"));
    Frame();
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey("hyperspace"));
    EXPECT_TRUE(Input::anyKeyDown());
}

TEST_F(InputTest, MouseButtonsAxesAndScroll) {
    script.PressMouse(1);
    script.MoveMouse(10, -20);
    script.Scroll(2);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(99));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 2.0f);
    EXPECT_FLOAT_EQ(Input::mousePosition().x, 10.0f);
    Frame();  // motion is per frame, position stays
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 0.0f);
    EXPECT_FLOAT_EQ(Input::mousePosition().x, 10.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("No Such Axis"), 0.0f);
}

TEST_F(InputTest, GamepadButtonsSticksAndNamedButtons) {
    script.SetGamepadConnected(true);
    script.PressPad(GamepadButton::A);
    script.SetLeftStick({0.5f, -1});
    Frame();
    EXPECT_TRUE(Input::gamepadConnected());
    EXPECT_TRUE(Input::GetButton("GamepadA"));
    EXPECT_TRUE(Input::GetButtonDown("GamepadA"));
    EXPECT_TRUE(Input::GetButtonDown("Submit"));
    EXPECT_FALSE(Input::GetButton("GamepadStart"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -1.0f);
    script.ReleasePad(GamepadButton::A);
    script.PressPad(GamepadButton::Start);
    script.PressPad(GamepadButton::Back);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("GamepadA"));
    EXPECT_TRUE(Input::GetButtonDown("GamepadStart"));
    EXPECT_TRUE(Input::GetButton("GamepadBack"));
    EXPECT_FALSE(Input::GetButton("NoSuchButton"));
    // Keys and stick add up but the axis stays within [-1, 1].
    script.Press(KeyCode::W);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
    script.SetLeftStick({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
}

TEST_F(InputTest, MouseLookTurnsTheHeadOnlyWhileTheCursorIsLocked) {
    script.MoveMouse(100, 0);
    Frame();
    EXPECT_NEAR(Quaternion::Angle(Input::headRotation(), Quaternion::identity()), 0, 1e-3f);
    Input::SetCursorLocked(true);
    script.MoveMouse(100, 0);  // 100 px x 0.15 deg = 15 deg to the right
    Frame();
    EXPECT_NEAR(Input::headRotation().eulerAngles().y, 15, 1e-2f);
    // Looking up is bounded so the head never flips over.
    script.MoveMouse(0, 10000);
    Frame();
    float pitch = Input::headRotation().eulerAngles().x;
    EXPECT_NEAR(pitch, 360 - 89, 1e-2f);
    Input::SetCursorLocked(false);
}

TEST_F(InputTest, ScriptedHeadPoseOverridesMouseLook) {
    Input::SetCursorLocked(true);
    Quaternion pose = Quaternion::Euler(10, 90, 0);
    script.SetHeadPose(pose, {0, 0.1f, 0});
    script.MoveMouse(500, 0);
    Frame();
    EXPECT_NEAR(Quaternion::Angle(Input::headRotation(), pose), 0, 1e-3f);
    EXPECT_EQ(Input::headPosition(), Vector3(0, 0.1f, 0));
    // Mouse-look continues from the scripted pose once the script lets go.
    script.ClearHeadPose();
    script.MoveMouse(100, 0);
    Frame();
    EXPECT_NEAR(Input::headRotation().eulerAngles().y, 105, 1e-2f);
    Input::SetCursorLocked(false);
}

TEST_F(InputTest, SensorsAtRestReadGravity) {
    Frame();
    // The walk-in-place test compares dot(acceleration, gravity) with 1: a device at rest
    // must read 1, not 0, or every frame would count as a step.
    EXPECT_FLOAT_EQ(Vector3::Dot(Input::acceleration(), Input::gyro().gravity), 1.0f);
    script.SetAcceleration({0, -2, 0});
    Input::SetGyroEnabled(true);
    Frame();
    EXPECT_TRUE(Input::gyro().enabled);
    EXPECT_FLOAT_EQ(Vector3::Dot(Input::acceleration(), Input::gyro().gravity), 2.0f);
}

TEST_F(InputTest, JoystickNamesFollowTheConnection) {
    Frame();
    EXPECT_TRUE(Input::GetJoystickNames().empty());
    script.SetGamepadConnected(true);
    Frame();
    ASSERT_EQ(Input::GetJoystickNames().size(), 1u);
    EXPECT_FALSE(Input::touchSupported());
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, ReleaseAllLeavesNothingStuck) {
    script.Press(KeyCode::A);
    script.PressMouse(0);
    script.PressPad(GamepadButton::A);
    Frame();
    script.ReleaseAll();
    Frame();
    EXPECT_FALSE(Input::anyKey());
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetButton("GamepadA"));
}

}  // namespace bw::test
