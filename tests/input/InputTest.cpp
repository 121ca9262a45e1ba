// Input snapshot: per-frame edges over scripted presses, names, axes, gamepad, head pose, sensors.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

namespace bw::test {

// Drives a scripted device into the shared InputManager and checks what the static Input calls
// report frame by frame. Tests make their script calls first, then call Frame(), which advances
// the script and has the manager take a new snapshot, and only then read Input. Presses, motion
// and edges are therefore judged per snapshot, not per call. The manager outlives a single test,
// so it is reset on both sides of each one to keep held keys, cursor lock and sensor settings from
// leaking into the next.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { InputManager::Get().Reset(); }
    void TearDown() override { InputManager::Get().Reset(); }
    // The script moves on before the snapshot is taken, so a hold that runs out or a new step
    // reading lands in this same frame. Swapped, those changes would show up one frame late.
    void Frame() {
        script.Advance();
        InputManager::Get().BeginFrame();
    }
    // GoogleTest builds a new fixture object for each test, so the script starts without pending
    // holds or steps.
    ScriptedInput script;
};

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    // One row is one frame: the action runs first, then the snapshot must match the three flags.
    // An empty action makes no script call, which shows what the manager does by itself: after the
    // press in step 0, steps 1 and 2 keep held but lose down.
    struct Step { const char* action; bool held, down, up; };
    const Step steps[] = {
        {"press", true, true, false}, {"", true, false, false}, {"", true, false, false},
        {"release", false, false, true}, {"", false, false, false},
        {"press", true, true, false},  // a second press is a new edge
    };
    int i = 0;
    for (const Step& s : steps) {
        // The std::string wrapper makes this a text comparison; == on two const char pointers
        // would compare addresses.
        if (std::string(s.action) == "press") script.Press(KeyCode::F8);
        if (std::string(s.action) == "release") script.Release(KeyCode::F8);
        Frame();
        EXPECT_EQ(Input::GetKey(KeyCode::F8), s.held) << "step " << i;
        EXPECT_EQ(Input::GetKeyDown(KeyCode::F8), s.down) << "step " << i;
        EXPECT_EQ(Input::GetKeyUp(KeyCode::F8), s.up) << "step " << i;
        // F9 is not pressed in any step, so this catches a press that lands on the wrong key.
        EXPECT_FALSE(Input::GetKey(KeyCode::F9)) << "step " << i;
        ++i;
    }
}

TEST_F(InputTest, PressAndReleaseBetweenFramesShowBothEdges) {
    // The key is up again by the time the snapshot is taken, so held is false while both edges are
    // true. Code that polls GetKey alone misses such a tap. The second frame checks that both
    // edges are then gone.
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
    // No release came in between, so the key simply stays held and an action bound to GetKeyDown
    // must not fire twice.
    script.Press(KeyCode::Y);
    Frame();
    EXPECT_TRUE(Input::GetKey(KeyCode::Y));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Y));
}

TEST_F(InputTest, HoldReleasesAfterItsFrames) {
    script.Hold(KeyCode::LeftShift, 3);
    int heldFrames = 0;
    bool sawUp = false;
    // Six frames are run for a hold of three, so the count also shows that the key does not come
    // back later. The up edge lasts a single frame, which is why sawUp collects it with |=.
    for (int f = 0; f < 6; ++f) {
        Frame();
        if (Input::GetKey(KeyCode::LeftShift)) ++heldFrames;
        sawUp |= Input::GetKeyUp(KeyCode::LeftShift);
    }
    EXPECT_EQ(heldFrames, 3);
    EXPECT_TRUE(sawUp);
    // Held again before the first hold ends: the new hold's length counts, not what was left of the old one.
    script.Hold(KeyCode::W, 3);
    Frame();
    // The first hold has used one of its three frames here. A leftover timer would release W after
    // 2 more frames and adding the two would give 7; the expected 5 means the new hold replaces
    // the old.
    script.Hold(KeyCode::W, 5);
    heldFrames = 0;
    for (int f = 0; f < 8; ++f) {
        Frame();
        if (Input::GetKey(KeyCode::W)) ++heldFrames;
    }
    EXPECT_EQ(heldFrames, 5);
}

TEST_F(InputTest, KeysByName) {
    // Lookup ignores case, as "f10" and "page down" show, and an unknown name gives None.
    EXPECT_EQ(KeyFromName("Left Shift"), KeyCode::LeftShift);
    EXPECT_EQ(KeyFromName("f10"), KeyCode::F10);
    EXPECT_EQ(KeyFromName("page down"), KeyCode::PageDown);
    EXPECT_EQ(KeyFromName("nope"), KeyCode::None);
    // Round trip over the codes from 1 to kKeyCount - 1. Two keys sharing a name would fail here,
    // because the lookup can return only one of them.
    for (int k = 1; k < kKeyCount; ++k)
        EXPECT_EQ(KeyFromName(KeyName(static_cast<KeyCode>(k))), static_cast<KeyCode>(k)) << k;
    // Pressing by name reports whether the name was known. Reading an unknown name later counts as
    // not held.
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
    // A button index far out of range must read as not pressed.
    EXPECT_FALSE(Input::GetMouseButton(99));
    // Mouse axes are pixels times 0.1, so 10 px reads 1.0 and -20 px reads -2.0. mousePosition
    // stays in pixels.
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
    // Only pad button A was pressed, so "Submit" must be answered by the same button as
    // "GamepadA".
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
    // The stick still rests at y = -1 from earlier and W adds 1, so the sum is 0. With the stick
    // at 1 the sum would be 2, and the axis is cut to 1.
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
    script.SetLeftStick({0, 1});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
}

TEST_F(InputTest, MouseLookTurnsTheHeadOnlyWhileTheCursorIsLocked) {
    // With the cursor free, 100 px that would otherwise turn the head 15 degrees must leave it at
    // identity.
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
    EXPECT_NEAR(pitch, 360 - 89.99f, 1e-2f);
    Input::SetCursorLocked(false);
}

TEST_F(InputTest, ScriptedHeadPoseOverridesMouseLook) {
    Input::SetCursorLocked(true);
    Quaternion pose = Quaternion::Euler(10, 90, 0);
    script.SetHeadPose(pose, {0, 0.1f, 0});
    // These 500 px are worth 75 degrees and must be dropped, not saved up. After the pose is
    // cleared, 100 px more give 90 + 15 = 105; had the earlier motion been kept, the yaw would be
    // 180.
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
    // Twice the resting pull, straight down. The dot product of 2 holds only if gravity reads -1
    // on y.
    script.SetAcceleration({0, -2, 0});
    Input::SetGyroEnabled(true);
    Frame();
    EXPECT_TRUE(Input::gyro().enabled);
    EXPECT_FLOAT_EQ(Vector3::Dot(Input::acceleration(), Input::gyro().gravity), 2.0f);
}

TEST_F(InputTest, JoystickNamesFollowTheConnection) {
    Frame();
    EXPECT_TRUE(Input::GetJoystickNames().empty());
    // The connection alone puts one name in the list; no button or stick input is needed.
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
    // One call covers keyboard, mouse and pad. The releases arrive as normal up edges, so code
    // waiting for GetKeyUp still gets its signal.
    script.ReleaseAll();
    Frame();
    EXPECT_FALSE(Input::anyKey());
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetButton("GamepadA"));
}

TEST_F(InputTest, HeadEmulationFollowsTheAxisMaskInvertYAndTheStickSwitch) {
    // A masked axis must read 0 although the mouse moved 100 px along it. The last row pushes the
    // stick fully on both axes with stickLook off and expects no turn at all.
    struct Case {
        const char* name;
        bool yaw, pitch, invertY, stickLook;
        Vector2 mouse, rightStick;
        float wantYaw, wantPitch;  // degrees, pitch signed (negative looks up)
    };
    // 100 px at 0.15 deg/px is 15 deg; a full right stick for one 1/60 s frame at 120 deg/s is 2 deg.
    const Case cases[] = {
        {"both axes, mouse up looks up", true, true, false, true, {100, 100}, {}, 15, -15},
        {"inverted: mouse up looks down", true, true, true, true, {0, 100}, {}, 0, 15},
        {"yaw only", true, false, false, true, {100, 100}, {}, 15, 0},
        {"pitch only", false, true, false, true, {100, 100}, {}, 0, -15},
        {"stick turns the head", true, true, false, true, {}, {1, 0}, 2, 0},
        {"stick off while the rig turns with it", true, true, false, false, {}, {1, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        // Head rotation builds up over frames, so without this reset the second case would start
        // from the first one's 15 degrees of yaw. The emulation settings and the cursor lock are
        // then set again for each case.
        InputManager::Get().Reset();
        HeadEmulation h;
        h.mouseYaw = c.yaw;
        h.mousePitch = c.pitch;
        h.invertY = c.invertY;
        h.stickLook = c.stickLook;
        Input::SetHeadEmulation(h);
        Input::SetCursorLocked(true);
        script.SetGamepadConnected(true);
        // Written in each case, even as zero, so that no case depends on a stick position set by
        // an earlier one.
        script.SetRightStick(c.rightStick);
        script.MoveMouse(c.mouse.x, c.mouse.y);
        Frame();
        Vector3 e = Input::headRotation().eulerAngles();
        // Angles come back as 0 to 360 and are folded to a signed range: 345 becomes -15, which
        // matches the table.
        float yaw = e.y > 180 ? e.y - 360 : e.y, pitch = e.x > 180 ? e.x - 360 : e.x;
        EXPECT_NEAR(yaw, c.wantYaw, 1e-2f) << c.name;
        EXPECT_NEAR(pitch, c.wantPitch, 1e-2f) << c.name;
        Input::SetCursorLocked(false);
    }
}

TEST_F(InputTest, RemoteButtonsHaveOneFrameEdgesAndConnectionKeepsTheKind) {
    Frame();
    EXPECT_EQ(Input::remote().kind, RemoteKind::None);
    EXPECT_FALSE(Input::remote().connected);

    script.ConnectRemote(RemoteKind::Pointer);
    script.PressRemote(RemoteInput::Click);
    Frame();
    EXPECT_TRUE(Input::remote().connected);
    EXPECT_TRUE(Input::remote().click.held && Input::remote().click.down && !Input::remote().click.up);
    EXPECT_FALSE(Input::remote().back.held);
    Frame();
    EXPECT_TRUE(Input::remote().click.held);
    EXPECT_FALSE(Input::remote().click.down);

    // A press and release between frames shows both edges; a hold lasts its frames.
    script.ReleaseRemote(RemoteInput::Click);
    script.PressRemote(RemoteInput::Back);
    script.ReleaseRemote(RemoteInput::Back);
    // Held for this frame and the next, with the up edge on the third. The click release and the
    // back tap share the first of these frames, so the buttons must be tracked separately.
    script.HoldRemote(RemoteInput::Home, 2);
    Frame();
    EXPECT_TRUE(Input::remote().click.up);
    EXPECT_TRUE(Input::remote().back.down && Input::remote().back.up && !Input::remote().back.held);
    EXPECT_TRUE(Input::remote().home.held);
    Frame();
    EXPECT_TRUE(Input::remote().home.held);
    EXPECT_FALSE(Input::remote().back.down);
    Frame();
    EXPECT_TRUE(Input::remote().home.up);

    // Recentring: in progress while it lasts, "recentred" for the one frame after it ends.
    script.SetRemoteRecentering(true);
    Frame();
    EXPECT_TRUE(Input::remote().recentering);
    // The recentred flag is an edge: it appears in the first snapshot where recentering has gone
    // from true to false.
    script.SetRemoteRecentering(false);
    Frame();
    EXPECT_FALSE(Input::remote().recentering);
    EXPECT_TRUE(Input::remote().recentered);
    Frame();
    EXPECT_FALSE(Input::remote().recentered);

    // After the disconnect the kind, the last orientation and even orientationTracked stay as they
    // were, so callers must look at connected to learn whether the remote is there.
    script.AimRemote(Quaternion::Euler(0, 30, 0));
    script.DisconnectRemote();
    Frame();
    EXPECT_FALSE(Input::remote().connected);
    EXPECT_EQ(Input::remote().kind, RemoteKind::Pointer);
    EXPECT_TRUE(Input::remote().orientationTracked);
    EXPECT_NEAR(Quaternion::Angle(Input::remote().orientation, Quaternion::Euler(0, 30, 0)), 0, 1e-3f);
}

TEST_F(InputTest, StepsInPlaceSwingAcrossTheStepThresholdThenRest) {
    script.StepInPlace(4);
    float readings[6];
    // Iterating by reference fills the array, one reading per frame. Four stepping frames
    // alternate between 1.9 (0.9 above rest) and 0.2 (0.8 below), then the value settles at 1.
    for (float& r : readings) {
        Frame();
        r = Vector3::Dot(Input::acceleration(), Input::gyro().gravity);
    }
    // Every stepping frame is more than 0.7 g away from rest, on both sides of it.
    EXPECT_FLOAT_EQ(readings[0], 1.9f);
    EXPECT_FLOAT_EQ(readings[1], 0.2f);
    EXPECT_FLOAT_EQ(readings[2], 1.9f);
    EXPECT_FLOAT_EQ(readings[3], 0.2f);
    EXPECT_FLOAT_EQ(readings[4], 1.0f);
    EXPECT_FLOAT_EQ(readings[5], 1.0f);
}

TEST_F(InputTest, MouseHoldReleasesAfterItsFrames) {
    // Mouse holds count frames as key holds do: held in two snapshots, then released with an up
    // edge in the third.
    script.HoldMouse(1, 2);
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(1));
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(1));
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
}

}  // namespace bw::test
