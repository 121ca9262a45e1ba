// The rig controller: taps and holds against game time, tap callbacks, stick turning, rig types, walking in
// place, the start-up checks; over a body that records what the rig asks of it.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/UI.h"
#include "engine/render/Stereo.h"
#include "game/support/ClockFixture.h"
#include "game/support/RigFixture.h"
#include "game/vr/GyroscopeChecker.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxInput.h"
#include "game/vr/VRController.h"

namespace bw::test {
namespace {

// Records the rig's calls; never moves.
class RecordingBody : public Behaviour, public RigMovement {
    BW_COMPONENT(RecordingBody, Behaviour)
public:
    void SetForward(const Vector3& f) override { forward = f; }
    void SetMovementType(MovementTypeEnum t) override { type = t; }
    MovementTypeEnum MovementType() const override { return type; }
    void AddMovementInput(const Vector3& v) override { input += v; }
    bool IsGrounded() const override { return grounded; }
    bool UseGravity() const override { return gravity; }
    void SetUseGravity(bool g) override { gravity = g; }
    Vector3 CurrentVelocity() const override { return velocity; }
    Vector3 PushVelocity() const override { return push; }
    bool IsRelativeToVRForward() const override { return relative; }
    Vector3 TakeInput() {
        Vector3 v = input;
        input = Vector3::zero();
        return v;
    }
    Vector3 forward, input, velocity, push;
    MovementTypeEnum type = MovementTypeEnum::Walk;
    bool gravity = true, relative = false, grounded = true;
};

// Counts the taps it receives; may register or remove callbacks from inside a tap.
class TapTarget : public Behaviour {
    BW_COMPONENT(TapTarget, Behaviour)
public:
    void OnTap() {
        ++taps;
        if (onTap) onTap();
    }
    void OnOtherTap() { ++otherTaps; }
    int taps = 0, otherTaps = 0;
    std::function<void()> onTap;
};

// Swallows the frame's input between the facade's reset and the rig, as an open overlay does.
class Swallower : public Behaviour {
    BW_COMPONENT(Swallower, Behaviour)
public:
    static constexpr int ExecutionOrder = -100;

protected:
    void Update() override { MxInput::Consume(); }
};

class RigTest : public RigFixture {
protected:
    template <class F = void (*)(Rig&)>
    void Build(F f = [](Rig&) {}) {
        rig = MakeRig<RecordingBody>({0, 0.9f, 0}, false, f);
        body = static_cast<RecordingBody*>(rig.movement);
        // The mouse already taken for looking: the next click is an action press.
        Input::SetCursorLocked(true);
        Frames(1);
        body->TakeInput();
    }
    RecordingBody* body = nullptr;
};

TEST_F(RigTest, TapsCountGameTimeAndHoldsWalkOnceTheyPassTheThreshold) {
    struct Case {
        const char* name;
        int heldFrames;  // at 1/60 s of real time
        float timeScale;
        bool subFrame;   // down and up between two frames
        bool blocked;
        int taps;
        int firstWalkFrame;  // the frame (counted from the press) whose input first holds (0,0,1); -1 none
    };
    const Case cases[] = {
        {"released at 0.30 s", 18, 1, false, false, 1, -1},
        {"released at 0.3167 s", 19, 1, false, false, 0, -1},
        {"held 0.5 s: walks from the frame the hold passes 0.3 s", 30, 1, false, false, 0, 19},
        {"a second in slow motion is 0.3 s of game time", 60, 0.3f, false, false, 1, -1},
        {"a click inside one frame", 0, 1, true, false, 1, -1},
        {"a tap while blocked still taps", 18, 1, false, true, 1, -1},
    };
    for (const Case& c : cases) {
        engine.reset();
        SetUp();
        Build();
        auto* target = GameObject::Create("Target")->AddComponent<TapTarget>();
        rig.vr->AddFastTapEvent({target, &TapTarget::OnTap});
        if (c.blocked) rig.vr->BlockMovement();
        Time::SetTimeScale(c.timeScale);
        Frames(1);
        body->TakeInput();
        int walkFrame = -1;
        if (c.subFrame) {
            script().PressMouse(0);
            script().ReleaseMouse(0);
            Frames(2);
        } else {
            script().PressMouse(0);
            for (int f = 0; f < c.heldFrames; ++f) {
                Frames(1);
                if (walkFrame < 0 && body->TakeInput().z > 0.5f) walkFrame = f;
            }
            script().ReleaseMouse(0);
            Frames(2);
        }
        EXPECT_EQ(target->taps, c.taps) << c.name;
        EXPECT_EQ(walkFrame, c.firstWalkFrame) << c.name;
        Time::SetTimeScale(1);
    }
}

TEST_F(RigTest, TapCallbacksChangeAtTheEndOfTheFrameAndGoWithTheirObjects) {
    Build();
    auto tap = [&] {
        script().PressMouse(0);
        script().ReleaseMouse(0);
        Frames(2);  // held for the frame that sees the click, released in the next
    };
    auto* a = GameObject::Create("A")->AddComponent<TapTarget>();
    auto* b = GameObject::Create("B")->AddComponent<TapTarget>();
    VRController* vr = rig.vr;

    // Added twice in a frame: one registration.
    vr->AddFastTapEvent({a, &TapTarget::OnTap});
    vr->AddFastTapEvent({a, &TapTarget::OnTap});
    Frames(1);
    EXPECT_EQ(vr->fastTapEventCount(), 1u);
    tap();
    EXPECT_EQ(a->taps, 1);

    // Another operation of the same object is another callback; a newly made one removes the first.
    vr->AddFastTapEvent({a, &TapTarget::OnOtherTap});
    vr->RemoveFastTapEvent({a, &TapTarget::OnTap});
    vr->AddFastTapEvent({a, &TapTarget::OnTap});
    Frames(1);
    EXPECT_EQ(vr->fastTapEventCount(), 1u) << "removed and added in a frame: removed";
    tap();
    EXPECT_EQ(a->taps, 1);
    EXPECT_EQ(a->otherTaps, 1);

    // Added inside a tap: missed by that tap, reached by the next.
    a->onTap = [&] { vr->AddFastTapEvent({b, &TapTarget::OnTap}); };
    vr->AddFastTapEvent({a, &TapTarget::OnTap});
    Frames(1);
    tap();
    EXPECT_EQ(b->taps, 0);
    tap();
    EXPECT_EQ(b->taps, 1);
    a->onTap = nullptr;

    // An object destroyed after registering (its scene went): skipped, then dropped.
    size_t before = vr->fastTapEventCount();
    Object::Destroy(&b->gameObject());
    Frames(1);
    tap();
    EXPECT_EQ(vr->fastTapEventCount(), before - 1);
    EXPECT_EQ(a->taps, 4);
}

TEST_F(RigTest, TheStickTurnsTheHeadNodeByFramesAndPitchStaysInItsLimits) {
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useGamepadRotation") = true; });
    script().SetGamepadConnected(true);
    // The rig turns the head node itself: the emulated head must not turn with the stick too.
    EXPECT_FALSE(Input::headEmulation().stickLook);
    struct Case { float x; int frames; float yaw; };
    for (Case c : {Case{0.14f, 10, 0}, Case{0.15f, 1, 1.5f}, Case{0.5f, 30, 150}, Case{-1, 2, -20}}) {
        rig.head->SetLocalRotation(Quaternion::identity());
        script().SetRightStick({c.x, 0});
        Frames(c.frames);
        script().SetRightStick({});
        Frames(1);
        float yaw = rig.head->localEulerAngles().y;
        if (yaw > 180) yaw -= 360;
        EXPECT_NEAR(yaw, c.yaw, 0.05f) << c.x << " for " << c.frames << " frames";
        // The camera's own (tracked) rotation stays the head's: still identity here.
        EXPECT_NEAR(Quaternion::Angle(rig.camera->localRotation(), Quaternion::identity()), 0, 1e-3f);
    }
    // The pitch rule (the stick's pitch is unused, but the rule is the rig's): 350 reads as -10.
    struct PitchCase { float current, delta, want; };
    for (PitchCase p : {PitchCase{350, 1.5f, -8.5f}, PitchCase{0, -100, -89.99f}, PitchCase{80, 20, 89.99f},
                        PitchCase{725, 0, 5}, PitchCase{-370, 0, -10}})
        EXPECT_NEAR(rig.vr->NewRotation({p.current, 0, 0}, {p.delta, 0, 0}).x, p.want, 1e-3f) << p.current;
}

TEST_F(RigTest, SnapTurnTurnsOncePerPush) {
    PlayerPrefs::SetInt("SnapTurn", 1);
    PlayerPrefs::SetInt("SnapTurnAngle", 45);
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useGamepadRotation") = true; });
    script().SetGamepadConnected(true);
    float yaws[4];
    const Vector2 pushes[] = {{1, 0}, {0.5f, 0}, {0.2f, 0}, {0.9f, 0}};
    for (int i = 0; i < 4; ++i) {
        script().SetRightStick(pushes[i]);
        Frames(10);
        yaws[i] = rig.head->localEulerAngles().y;
    }
    EXPECT_NEAR(yaws[0], 45, 1e-3f);  // held past 0.7 for ten frames: one turn
    EXPECT_NEAR(yaws[1], 45, 1e-3f);  // not yet back under 0.3: not re-armed
    EXPECT_NEAR(yaws[2], 45, 1e-3f);
    EXPECT_NEAR(yaws[3], 90, 1e-3f);  // re-armed: the next push turns again
}

TEST_F(RigTest, PlayerTypesSwitchRigsAndAskForStereoOnlyForThePointerType) {
    Stereo::SetAvailable(true);
    Build();
    VRController* vr = rig.vr;
    using T = VRController::VRType;
    // Start: the pointer type, its rig on, the handset rig off, both eyes found by their tags.
    EXPECT_EQ(vr->CurrentPlayerType, T::STEREO_POINTER);
    EXPECT_TRUE(rig.mono->activeInHierarchy());
    EXPECT_FALSE(rig.handset->activeSelf());
    EXPECT_TRUE(Stereo::requested());
    EXPECT_TRUE(Stereo::active());
    EXPECT_EQ(vr->LeftEye.get(), rig.camera->GetChild(0) ? &rig.camera->GetChild(0)->gameObject() : nullptr);
    EXPECT_EQ(vr->RightEye.get(), &rig.camera->GetChild(1)->gameObject());
    EXPECT_EQ(vr->CenterEye.get(), &rig.camera->gameObject());

    struct Step { T to; bool monoOn, handsetOn, stereo; Transform* camera; };
    const Step steps[] = {
        {T::NONE, true, false, false, rig.camera},
        {T::STEREO_HANDSET, false, true, false, rig.handsetCamera},
        {T::NONE, true, false, false, rig.camera},  // back from a handset type: a camera is on again
        {T::STEREO_HANDSET_RIG, false, true, false, rig.handsetCamera},
        {T::STEREO_POINTER, true, false, true, rig.camera},
    };
    for (const Step& s : steps) {
        vr->SetPlayerType(s.to, false);
        EXPECT_EQ(vr->CurrentPlayerType, s.to);
        EXPECT_EQ(rig.mono->activeSelf(), s.monoOn) << int(s.to);
        EXPECT_EQ(rig.handset->activeSelf(), s.handsetOn) << int(s.to);
        EXPECT_EQ(vr->CameraTransform(), s.camera) << int(s.to);
        EXPECT_TRUE(vr->CameraTransform()->gameObject().activeInHierarchy()) << int(s.to);
        if (s.to != T::STEREO_HANDSET && s.to != T::STEREO_HANDSET_RIG) EXPECT_EQ(Stereo::active(), s.stereo);
        else EXPECT_EQ(vr->CameraTransform()->localPosition(), Vector3::zero());
    }
    // A type without a rig: an error, and the current rig and camera stay.
    LogCapture log;
    vr->SetPlayerType(static_cast<T>(7), false);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(vr->CurrentPlayerType, T::STEREO_POINTER);
    EXPECT_EQ(vr->CameraTransform(), rig.camera);
    EXPECT_TRUE(rig.mono->activeSelf());
}

TEST_F(RigTest, WithoutACameraTheRunQuitsWithAFailure) {
    LogCapture log;
    MakeRig<RecordingBody>({}, false, [](Rig& rr) {
        FieldOf<std::vector<VRController::PlayerTypeInfo>>(rr.vr, "_playerTypeInfos").clear();
    });
    EXPECT_TRUE(log.Contains("Camera object is null"));
    EXPECT_TRUE(engine->quitRequested());
    EXPECT_NE(engine->quitStatus(), 0);
}

TEST_F(RigTest, ASecondRigDestroysItselfAndLeavesTheFirstRegistered) {
    Build();
    Rig second = MakeRig<RecordingBody>({5, 0, 0});
    EXPECT_TRUE(second.body->destroyRequested());
    Frames(1);
    EXPECT_EQ(VRController::Instance(), rig.vr);
    EXPECT_TRUE(VRController::InstanceExists());
}

TEST_F(RigTest, WalkingInPlaceRampsUpWithStepsAndDiesAwayWhenStill) {
    PlayerPrefs::SetInt(VRController::InnovativeSystemKey, 1);
    Build();
    ASSERT_TRUE(rig.vr->UseInnovativeSystem());
    script().StepInPlace(20);
    Frames(15);  // a quarter second of steps
    EXPECT_NEAR(rig.vr->innovativeTimer(), 1, 1e-4f);
    // Straight ahead in the body's input frame, whether or not the body turns input by the view itself:
    // looking along +x, the world forward (1,0,0) would be turned by the view a second time.
    script().SetHeadPose(Quaternion::Euler(0, 90, 0));
    Frames(1);
    for (bool relative : {false, true}) {
        body->relative = relative;
        body->TakeInput();
        Frames(1);
        Vector3 in = body->TakeInput();
        EXPECT_NEAR(in.x, 0, 1e-5f) << relative;
        EXPECT_NEAR(in.z, 1, 1e-5f) << relative;
    }
    Frames(2 + 61);  // the steps end; a still phone lets it die out within a second (and a frame of float slack)
    EXPECT_EQ(rig.vr->innovativeTimer(), 0);
    body->TakeInput();
    Frames(1);
    EXPECT_EQ(body->TakeInput(), Vector3::zero());

    // An overlay swallowing input every frame: the gyroscope reads as none, so steps count for nothing.
    script().StepInPlace(60);
    Frames(10);
    EXPECT_GT(rig.vr->innovativeTimer(), 0.5f);
    GameObject::Create("Overlay")->AddComponent<Swallower>();
    Frames(60);
    EXPECT_EQ(rig.vr->innovativeTimer(), 0);
}

TEST_F(RigTest, TheLateStepPublishesTheViewAndHandsTheForwardToTheBody) {
    Build();
    script().SetHeadPose(Quaternion::Euler(-30, 90, 0));
    rig.head->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    Frames(1);
    Vector3 f = rig.vr->Forward();
    EXPECT_NEAR(f.magnitude(), 1, 1e-4f);
    EXPECT_NEAR(f.z, -std::cos(30 * 3.14159265f / 180), 1e-3f);  // yaw 90 + 90 looks along -z
    EXPECT_NEAR(f.y, std::sin(30 * 3.14159265f / 180), 1e-3f);   // pitch kept
    EXPECT_EQ(body->forward, f);
    EXPECT_NEAR(Quaternion::Angle(rig.vr->LocalCameraRotation(), Quaternion::Euler(-30, 90, 0)), 0, 1e-2f);
    EXPECT_NEAR(Quaternion::Angle(rig.vr->AbsoluteCameraRotation(), rig.camera->rotation()), 0, 1e-3f);
}

// Walking into a loose box pushes it along the walk at the body's speed, level; a kinematic one (a door
// leaf) and a rig told not to push leave bodies alone.
TEST_F(RigTest, WalkingIntoALooseBodyPushesItLevelAtTheBodysSpeed) {
    struct Case {
        const char* name;
        bool kinematic, pushing;
        Vector3 expected;
    };
    const Case cases[] = {
        {"loose box", false, true, {1.5f, 0, 2.0f}},
        {"kinematic leaf", true, true, {0, 0, 0}},
        {"pushing off", false, false, {0, 0, 0}},
    };
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useControllerColliderHit") = true; });
    body->velocity = Vector3(0, -1, 2.4f);  // 2.6 m/s, falling a little
    for (const Case& c : cases) {
        FieldOf<bool>(rig.vr, "_useControllerColliderHit") = c.pushing;
        GameObject* box = GameObject::Create("Crate");
        auto* col = box->AddComponent<BoxCollider>();
        auto* rb = box->AddComponent<Rigidbody>();
        rb->SetIsKinematic(c.kinematic);
        ControllerColliderHit hit;
        hit.collider = col;
        hit.rigidbody = rb;
        hit.gameObject = box;
        hit.moveDirection = Vector3(0.6f, -0.5f, 0.8f);  // the walk, into the ground a little
        static_cast<Component*>(rig.vr)->OnControllerColliderHit(hit);
        Vector3 v = rb->velocity();
        EXPECT_NEAR(v.x, c.expected.x * 2.6f / 2.5f, 1e-4f) << c.name;
        EXPECT_NEAR(v.y, 0, 1e-4f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z * 2.6f / 2.5f, 1e-4f) << c.name;
        Object::DestroyImmediate(box);
    }
}

// The view distance reaches every camera of the rig: the centre camera and both eyes.
TEST_F(RigTest, SetCamerasFarReachesTheEyeCamerasToo) {
    Build();
    rig.vr->SetCamerasFar(42);
    std::vector<Camera*> cams;
    rig.camera->gameObject().GetComponentsInChildren<Camera>(cams, true);
    ASSERT_EQ(cams.size(), 3u);
    for (Camera* c : cams) EXPECT_EQ(c->farClipPlane, 42.0f) << c->gameObject().name();
}

// The landing ease brings the camera node's height back to its rest a third of the way per frame, only
// while the body stands on the ground.
TEST_F(RigTest, TheLandingEaseSettlesTheCameraOnlyOnTheGround) {
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useLandingSystem") = true; });
    rig.camera->SetLocalPosition({0, 0.5f, 0});
    body->grounded = false;
    Frames(3);
    EXPECT_NEAR(rig.camera->localPosition().y, 0.5f, 1e-5f);
    body->grounded = true;
    Frames(1);
    EXPECT_NEAR(rig.camera->localPosition().y, 0.35f, 1e-5f);
    Frames(1);
    EXPECT_NEAR(rig.camera->localPosition().y, 0.245f, 1e-5f);
    Frames(60);
    EXPECT_NEAR(rig.camera->localPosition().y, 0.0f, 1e-4f);
}

// A phone with a gyroscope switches it on and shows nothing; without one (or with the frame's input
// swallowed) the message shows until a tap, which also drops the checker's callback.
TEST_F(RigTest, TheGyroscopeCheckShowsItsMessageUntilATapWhenThereIsNone) {
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "gyroscope" : "none");
        engine.reset();
        SetUp();
        script().SetGyroSupported(supported);
        Build();
        GameObject* message = GameObject::Create("No gyroscope");
        message->SetActive(false);
        GameObject* go = GameObject::Create("Gyroscope check");
        go->SetActive(false);
        auto* check = go->AddComponent<GyroscopeChecker>();
        FieldOf<Ref<GameObject>>(check, "_noGyroscopeText") = message;
        go->SetActive(true);
        Frames(2);
        EXPECT_EQ(message->activeSelf(), !supported);
        EXPECT_EQ(check->enabled(), !supported);
        EXPECT_EQ(Input::gyro().enabled, supported);
        if (supported) continue;
        auto* other = GameObject::Create("Target")->AddComponent<TapTarget>();
        rig.vr->AddFastTapEvent({other, &TapTarget::OnTap});
        script().PressMouse(0);
        script().ReleaseMouse(0);
        Frames(2);
        EXPECT_FALSE(message->activeSelf());
        EXPECT_FALSE(check->enabled());
        message->SetActive(true);  // shown again by someone else: the checker's callback is gone
        script().PressMouse(0);
        script().ReleaseMouse(0);
        Frames(2);
        EXPECT_TRUE(message->activeSelf());
        EXPECT_EQ(other->taps, 2);  // the other callbacks kept theirs
    }
}

// While the debug menu is open its keys and clicks are the developer's: the rig neither taps nor walks.
TEST_F(RigTest, AnOpenDebugMenuSwallowsTheFramesInput) {
    MxDebugMenu::Clear();
    Build();
    GameObject* go = GameObject::Create("Debug menu");
    Text* text = go->AddComponent<Text>();
    auto* menu = go->AddComponent<MxDebugMenu>();
    FieldOf<Ref<Text>>(menu, "_text") = text;
    MxDebugMenu::AddCommand("Commands/Die (simple)", [] {});
    auto* target = GameObject::Create("Target")->AddComponent<TapTarget>();
    rig.vr->AddFastTapEvent({target, &TapTarget::OnTap});
    MxDebugMenu::Show();
    script().Tap(KeyCode::BackQuote);
    Frames(2);
    ASSERT_TRUE(menu->IsOpen());
    body->TakeInput();
    script().PressMouse(0);
    script().ReleaseMouse(0);
    Frames(2);
    script().Press(KeyCode::W);
    Frames(3);
    EXPECT_EQ(target->taps, 0);
    EXPECT_EQ(body->TakeInput().sqrMagnitude(), 0.0f);
    script().Release(KeyCode::W);
    script().Tap(KeyCode::BackQuote);
    Frames(2);
    ASSERT_FALSE(menu->IsOpen());
    script().PressMouse(0);
    script().ReleaseMouse(0);
    Frames(2);
    EXPECT_EQ(target->taps, 1);
    MxDebugMenu::Clear();
}

// The comfort vignette darkens the edge of the view with the body's speed (0.6 at run speed) and with a
// smooth stick turn, eases back to nothing at rest, leaves snap turns alone, and is off on a desktop.
TEST_F(RigTest, TheComfortVignetteFollowsSpeedAndSmoothTurnsAndIsOffOnADesktop) {
    PlayerPrefs::SetInt("ComfortVignette", 1);
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useGamepadRotation") = true; });
    script().SetGamepadConnected(true);
    Image* vignette = rig.vr->comfortVignette();
    ASSERT_NE(vignette, nullptr);
    EXPECT_TRUE(vignette->fullScreen);
    struct Step {
        const char* what;
        Vector3 velocity;
        Vector2 stick;
        float alpha;
        Vector3 push{};
        bool grounded = true;
        bool gravity = true;
    };
    const Step steps[] = {
        {"at rest", {0, 0, 0}, {0, 0}, 0},
        {"running", {1.5f, -3, 2}, {0, 0}, 0.6f},  // 2.5 m/s level; the vertical part does not count
        {"walking at half the run", {0, 0, 1.25f}, {0, 0}, 0.3f},
        {"a full stick turn standing", {0, 0, 0}, {1, 0}, 0.6f},
        {"half a turn", {0, 0, 0}, {-0.5f, 0}, 0.3f},
        {"knocked back at half the run", {0, 0, 0}, {0, 0}, 0.3f, {0, 0, -1.25f}},
        {"knocked back hard while walking", {0, 0, 0.5f}, {0, 0}, 0.6f, {6, 0, 0}},
        {"falling from standing", {0, 0, 0}, {0, 0}, 0.6f, {}, false},
        {"hanging in the air without gravity", {0, 0, 0}, {0, 0}, 0, {}, false, false},
        {"at rest again", {0, 0, 0}, {0, 0}, 0},
    };
    for (const Step& s : steps) {
        body->velocity = s.velocity;
        body->push = s.push;
        body->grounded = s.grounded;
        body->gravity = s.gravity;
        script().SetRightStick(s.stick);
        Frames(60);
        EXPECT_NEAR(vignette->color().a, s.alpha, 1e-3f) << s.what;
    }
    // It eases in rather than jumping: a quarter of a second from rest to the full 0.6.
    body->velocity = Vector3(2.5f, 0, 0);
    Frames(6);
    EXPECT_GT(vignette->color().a, 0.2f);
    EXPECT_LT(vignette->color().a, 0.5f);

    // Snap turning is its own comfort: the vignette stays clear of it.
    engine.reset();
    SetUp();
    PlayerPrefs::SetInt("ComfortVignette", 1);
    PlayerPrefs::SetInt("SnapTurn", 1);
    Build([](Rig& r) { FieldOf<bool>(r.vr, "_useGamepadRotation") = true; });
    script().SetGamepadConnected(true);
    script().SetRightStick({1, 0});
    Frames(30);
    EXPECT_EQ(rig.vr->comfortVignette()->color().a, 0.0f);

    // A desktop's default is off; a value out of range is the default, with a warning; the debug toggle
    // switches it and remembers.
    for (int stored : {-1, 0, 7}) {
        engine.reset();
        SetUp();
        if (stored >= 0) PlayerPrefs::SetInt("ComfortVignette", stored);
        LogCapture log;
        Build();
        EXPECT_EQ(rig.vr->comfortVignette(), nullptr) << stored;
        EXPECT_EQ(log.Contains(LogLevel::Warning, "ComfortVignette = 7 is outside 0..1"), stored == 7);
    }
    ASSERT_TRUE(MxDebugMenu::RunCommand("Comfort/Vignette"));
    EXPECT_NE(rig.vr->comfortVignette(), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt("ComfortVignette", 0), 1);
    ASSERT_TRUE(MxDebugMenu::RunCommand("Comfort/Vignette"));
    Frames(1);
    EXPECT_EQ(rig.vr->comfortVignette(), nullptr);
}

}  // namespace
}  // namespace bw::test
