// The desktop-facing stand-ins: the rig's desktop controls, the intro's fades and the menu's continue label.
#include "game/support/SpineFixture.h"
#include "game/support/RigFixture.h"
#include "game/player/Footsteps.h"
#include "game/player/MovementComponent.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Register.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderers.h"
#include "game/flow/NewMainMenu.h"
#include "game/presentation/SoundManager.h"

namespace bw {
namespace {
using test::SpineTest;

// Plays scripted keys, mouse, pad and head poses into a rig and checks how far it walks, what
// stops it and when its steps sound, then checks the menu's continue label for both values of
// "SAVE". The fixture adds its own input system to the engine, and the script takes effect as
// frames run, so each press is followed by frames before anything is read. Field reaches a private
// member by its reflected name; the name must exist and T must be the member's exact type, as
// neither is checked.
template <class T, class C>
T& Field(C* c, const char* name) {
    return *static_cast<T*>(c->GetTypeInfo().FindField(name)->Addr(static_cast<Component*>(c)));
}

class StandInTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        engine->AddSystem(&input);
        GameObject::Create("Time")->AddComponent<TimeManager>();
    }
    // The order matters. The input system is a member of the fixture, so the engine has to let go
    // of it before the fixture is destroyed, and this is done before the base class takes its own
    // set-up down. Resetting the input manager keeps one test's state out of the next.
    void TearDown() override {
        InputManager::Get().Reset();
        engine->RemoveSystem(&input);
        SpineTest::TearDown();
    }
    // A rig as in the player scene, walking through the stand-in movement.
    VRController* MakeRig(Vector3 at, bool capsule) { return test::MakeRig<MovementComponent>(at, capsule).vr; }
    Vector3 Pos(VRController* vr) { return vr->transform().position(); }
    InputSystem input;
};

// ---- the rig's desktop controls ----

TEST_F(StandInTest, TheKeysWalkAlongTheViewAtTheWalkSpeed) {
    VRController* vr = MakeRig({0, 0.9f, 0}, false);
    Frames(1);
    struct Case {
        KeyCode key;
        float yaw;
        Vector3 dir;
    };
    // Each direction is the key's own direction turned by the yaw. A yaw of 90 turns forward (0,
    // 0, 1) into (1, 0, 0), and left (-1, 0, 0) into (0, 0, 1).
    const Case cases[] = {{KeyCode::W, 0, {0, 0, 1}},           {KeyCode::UpArrow, 90, {1, 0, 0}},
                          {KeyCode::S, 0, {0, 0, -1}},          {KeyCode::DownArrow, 0, {0, 0, -1}},
                          {KeyCode::D, 0, {1, 0, 0}},           {KeyCode::A, 90, {0, 0, 1}},
                          {KeyCode::RightArrow, -90, {0, 0, 1}}, {KeyCode::LeftArrow, 0, {-1, 0, 0}}};
    for (const Case& c : cases) {
        // The yaw is the tracked head pose (or the mouse), applied to the camera under the head.
        input.script().SetHeadPose(Quaternion::Euler(0, c.yaw, 0));
        // One frame for the pose to reach the camera, so that the walk is measured along the new
        // view from its first step.
        Frames(1);
        Vector3 start = Pos(vr);
        input.script().Press(c.key);
        // 60 frames at 1 m/s make 1 m. The tolerance of 0.05 m is worth about three frames of
        // walking.
        Frames(60);
        input.script().Release(c.key);
        Frames(1);
        Vector3 moved = Pos(vr) - start;
        EXPECT_NEAR(Vector3::Distance(moved, c.dir * 1.0f), 0, 0.05f) << int(c.key) << " yaw " << c.yaw;
    }
    vr->BlockMovement();
    Vector3 start = Pos(vr);
    input.script().Press(KeyCode::W);
    Frames(30);
    input.script().Release(KeyCode::W);
    // Compared exactly: a blocked rig must not move at all, not even by a rounding error.
    EXPECT_EQ(Pos(vr), start);
}

TEST_F(StandInTest, HoldingTheActionButtonWalksAndATapDoesNot) {
    VRController* vr = MakeRig({0, 0.9f, 0}, false);
    Frames(1);
    Vector3 start = Pos(vr);
    input.script().PressMouse(0);
    Frames(15);  // a quarter second: still a tap
    input.script().ReleaseMouse(0);
    Frames(2);
    EXPECT_EQ(Pos(vr), start);
    input.script().PressPad(GamepadButton::A);
    // One second of holding, well past the point where a press stops being a tap.
    Frames(60);
    input.script().ReleasePad(GamepadButton::A);
    Frames(2);
    // Walking starts once the hold passes 0.3 s: about 0.7 s of the second at 1 m/s.
    EXPECT_NEAR(Pos(vr).z - start.z, 0.7f, 0.05f);
}

TEST_F(StandInTest, AClickTakesTheMouseForLookingAndEscapeGivesItBack) {
    MakeRig({0, 0.9f, 0}, false);
    Frames(1);
    ASSERT_FALSE(Input::cursorLocked());
    // Pressed and released with no frame between, which must still count as a click.
    input.script().PressMouse(0);
    input.script().ReleaseMouse(0);
    Frames(1);
    EXPECT_TRUE(Input::cursorLocked());
    input.script().Tap(KeyCode::Escape);
    Frames(1);
    EXPECT_FALSE(Input::cursorLocked());
}

TEST_F(StandInTest, WalkingGoesThroughTheCapsuleSoWallsStopIt) {
    GameObject* floor = GameObject::Create("Floor");
    floor->transform().SetPosition({0, -0.05f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({20, 0.1f, 20});
    GameObject* wall = GameObject::Create("Wall");
    wall->transform().SetPosition({0, 1.5f, 2});
    // The wall is 0.2 thick and centred at z 2, so its near face is at 1.9. The floor's top is at
    // -0.05 + 0.05 = 0.
    wall->AddComponent<BoxCollider>()->SetSize({6, 3, 0.2f});
    VRController* vr = MakeRig({0, 0.98f, 0}, true);  // resting at the capsule's skin width
    Frames(2);
    input.script().Press(KeyCode::W);
    // Four seconds at 1 m/s would carry the rig 4 m, well beyond the wall, if nothing stopped it.
    Frames(240);
    input.script().Release(KeyCode::W);
    Frames(1);
    Vector3 p = Pos(vr);
    EXPECT_LT(p.z, 1.9f - 0.3f + 0.01f);  // the capsule's radius short of the wall's face
    // The lower bound shows that the rig did reach the wall, and was not held up near its start.
    EXPECT_GT(p.z, 1.4f);
    EXPECT_FLOAT_EQ(p.y, 0.98f);  // flat ground leaves the height alone
}

TEST_F(StandInTest, FootstepsSoundEveryStepLengthWalkedAndNotWhileBlocked) {
    // The clip lasts 0.1 s and a step comes about every 0.7 s, so the source falls silent between
    // steps. The counting below depends on that gap.
    Write("audio/Step.json", R"({"length": 0.1, "rate": 8000, "layers": [{"wave": "brown"}]})");
    RegisterAudioComponents();
    AudioSystem::Initialize(AudioBackendChoice::Null);
    VRController* vr = MakeRig({0, 0.9f, 0}, false);
    auto* steps = vr->gameObject().AddComponent<AudioSource>();
    steps->SetPlayOnAwake(false);
    steps->SetClip(Resources::Load<AudioClip>("audio/Step"));
    ASSERT_NE(steps->clip(), nullptr);
    auto* feet = vr->gameObject().AddComponent<Footsteps>();
    Field<Ref<AudioSource>>(feet, "_source") = steps;
    Frames(1);
    // 6 s at 1 m/s with a 0.7 m step: eight steps; then as long again while blocked: none.
    int heard = 0;
    for (bool blocked : {false, true}) {
        blocked ? vr->BlockMovement() : vr->UnblockMovement();
        heard = 0;
        bool was = false;
        input.script().Press(KeyCode::W);
        for (int i = 0; i < 360; ++i) {
            Frames(1);
            // Counts the frames where the sound goes from silent to playing, so a clip that plays
            // over several frames counts once.
            if (steps->isPlaying() && !was) ++heard;
            was = steps->isPlaying();
        }
        input.script().Release(KeyCode::W);
        // Ten frames outlast the 0.1 s clip, so a last step cannot sound on into the next count.
        Frames(10);
        EXPECT_EQ(heard, blocked ? 0 : 8) << (blocked ? "blocked" : "walking");
    }
    // The rig and its audio source go off while the audio system is still running, ahead of its
    // end.
    vr->gameObject().SetActive(false);
    AudioSystem::Terminate();
}

// ---- intro and menu ----

TEST_F(StandInTest, TheContinueLabelShowsOnlyWhenContinueIsOffered) {
    for (int save : {0, 1}) {
        PlayerPrefs::SetInt("SAVE", save);
        GameObject* label = GameObject::Create("Continue");
        auto* text = label->AddComponent<TextMesh>();
        GameObject* menuGo = GameObject::Create("Menu");
        // Inactive until the label is wired, so that the menu's start-up finds it.
        menuGo->SetActive(false);
        auto* menu = menuGo->AddComponent<NewMainMenu>();
        Field<Ref<TextMesh>>(menu, "_continueText") = text;
        menuGo->SetActive(true);
        Frames(1);
        EXPECT_EQ(label->activeSelf(), save == 1) << save;
        Object::Destroy(menuGo);
        Object::Destroy(label);
        // Destroyed objects go at the end of a frame. Stepping one here keeps the first round's
        // menu and label out of the second.
        Frames(1);
    }
}

}  // namespace
}  // namespace bw
