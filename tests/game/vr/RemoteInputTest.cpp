// The remotes and the game-level input: which remote is active, connection events, the three variants'
// answers, and PlayerInput over the remote, the mouse and the facade's consumption.
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "game/support/RigFixture.h"
#include "game/vr/MxEditorRemoteController.h"
#include "game/vr/MxHandsetRemoteController.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxPointerRemoteController.h"
#include "game/vr/PlayerInput.h"
#include "game/vr/RemoteDevices.h"

namespace bw::test {
namespace {

class RemoteTest : public RigFixture {
protected:
    void TearDown() override {
        RigFixture::TearDown();
        PlayerInput::ignoreLeftMouse = false;
    }
    template <class T>
    T* MakeRemote(const char* name, bool active = true) {
        GameObject* go = GameObject::Create(name);
        T* r = go->AddComponent<T>();
        go->SetActive(active);
        return r;
    }
};

TEST_F(RemoteTest, InstanceIsTheActiveRemoteAndFallsBackToThePlatformsOwn) {
    // Registered and active: itself, every time.
    auto* editor = MakeRemote<MxEditorRemoteController>("Editor");
    EXPECT_EQ(MxRemoteController::Instance(), editor);
    EXPECT_EQ(MxRemoteController::Instance(), editor);

    // Disabled: the registration goes; inactive ones met before an active one are destroyed.
    editor->SetEnabled(false);
    EXPECT_FALSE(MxRemoteController::InstanceExists());
    Object::Destroy(&editor->gameObject());
    Frames(1);
    auto* off1 = MakeRemote<MxEditorRemoteController>("Off1", false);
    auto* off2 = MakeRemote<MxHandsetRemoteController>("Off2", false);
    auto* on = MakeRemote<MxPointerRemoteController>("On");
    EXPECT_EQ(MxRemoteController::Instance(), on);
    EXPECT_TRUE(off1->gameObject().destroyRequested());
    EXPECT_TRUE(off2->gameObject().destroyRequested());
    Object::Destroy(&on->gameObject());
    Frames(1);

    // None at all: one made for the platform, from the engine's remote kind.
    struct Case { RemoteKind kind; const char* type; };
    for (Case c : {Case{RemoteKind::None, "MxEditorRemoteController"}, Case{RemoteKind::Pointer, "MxPointerRemoteController"},
                   Case{RemoteKind::Handset, "MxHandsetRemoteController"}}) {
        script().ConnectRemote(c.kind);
        Frames(1);
        MxRemoteController* made = MxRemoteController::Instance();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetTypeInfo().name.c_str(), c.type);
        Object::Destroy(&made->gameObject());
        Frames(1);
    }
}

TEST_F(RemoteTest, ConnectionEventsFireOnChangesOnly) {
    script().ConnectRemote(RemoteKind::Pointer);
    Frames(1);
    auto* r = MakeRemote<MxPointerRemoteController>("Pointer");
    int connected = 0, disconnected = 0;
    r->OnRemoteControllerConnected = [&] { ++connected; };
    r->OnRemoteControllerDisconnected = [&] { ++disconnected; };
    Frames(3);  // connected from the start: no event
    EXPECT_EQ(connected + disconnected, 0);
    script().DisconnectRemote();
    Frames(3);
    script().ConnectRemote(RemoteKind::Pointer);
    Frames(3);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(connected, 1);
}

TEST_F(RemoteTest, TheVariantsAnswerFromTheirDevices) {
    auto* pointer = MakeRemote<MxPointerRemoteController>("Pointer");
    auto* handset = MakeRemote<MxHandsetRemoteController>("Handset");
    auto* editor = MakeRemote<MxEditorRemoteController>("Editor");
    InputManager::Get().screenWidth = 200;
    InputManager::Get().screenHeight = 100;

    // Touch positions: the pointer's top-left corner and centre; the editor's mouse at the right edge.
    script().ConnectRemote(RemoteKind::Pointer);
    struct Touch { Vector2 pad; Vector2 want; };
    for (Touch t : {Touch{{0, 0}, {-1, 1}}, Touch{{0.5f, 0.5f}, {0, 0}}, Touch{{1, 1}, {1, -1}}}) {
        script().SetRemoteTouchPosition(t.pad);
        Frames(1);
        EXPECT_EQ(pointer->GetTouchPosition(), t.want) << t.pad.x << "," << t.pad.y;
    }
    script().SetMousePosition(200, 50);
    Frames(1);
    EXPECT_EQ(editor->GetTouchPosition(), Vector2(1, 0));

    // Buttons per variant: the pointer has no trigger, the editor maps keys and the right mouse button.
    struct Button { RemoteButton b; bool pointer, editor; };
    script().PressRemote(RemoteInput::Click);
    script().PressRemote(RemoteInput::Trigger);
    script().Press(KeyCode::PageUp);
    script().PressMouse(1);
    Frames(1);
    for (Button c : {Button{RemoteButton::Click, true, false}, Button{RemoteButton::Trigger, false, true},
                     Button{RemoteButton::Back, false, true}, Button{RemoteButton::Home, false, false}}) {
        EXPECT_EQ(pointer->GetButton(c.b), c.pointer) << int(c.b);
        EXPECT_EQ(editor->GetButton(c.b), c.editor) << int(c.b);
        EXPECT_FALSE(handset->GetButton(c.b)) << "a pointer remote is no handset";
    }
    EXPECT_TRUE(pointer->IsConnected());
    EXPECT_FALSE(handset->IsConnected());
    EXPECT_FALSE(editor->IsConnected());

    // The pointer's home button: its release shows for exactly one frame.
    script().PressRemote(RemoteInput::Home);
    Frames(2);
    EXPECT_FALSE(pointer->GetButtonUp(RemoteButton::Home));
    script().ReleaseRemote(RemoteInput::Home);
    Frames(1);
    EXPECT_TRUE(pointer->GetButtonUp(RemoteButton::Home));
    Frames(1);
    EXPECT_FALSE(pointer->GetButtonUp(RemoteButton::Home));

    // The handset: its trigger and orientation once the engine reports a handset; recentring is kept only.
    script().ConnectRemote(RemoteKind::Handset);
    script().AimRemote(Quaternion::Euler(0, 40, 0));
    Frames(1);
    EXPECT_TRUE(handset->IsConnected());
    EXPECT_TRUE(handset->GetButton(RemoteButton::Trigger));
    EXPECT_NEAR(Quaternion::Angle(handset->GetOrientation(), Quaternion::Euler(0, 40, 0)), 0, 1e-3f);
    handset->Recenter();
    EXPECT_NEAR(Quaternion::Angle(handset->GetOrientation(), Quaternion::Euler(0, 40, 0)), 0, 1e-3f);
    EXPECT_FALSE(pointer->IsConnected());
}

TEST_F(RemoteTest, PlayerInputCombinesTheDevicesAndTheFacadeCanSwallowThem) {
    auto* remote = MakeRemote<MxPointerRemoteController>("Pointer");
    ASSERT_EQ(MxRemoteController::Instance(), remote);
    struct Case {
        const char* name;
        bool connected, mouse, click, back, start;
        bool action, backButton;
    };
    const Case cases[] = {
        {"left mouse, connected remote's click up", true, true, false, false, false, true, false},
        {"connected remote's click", true, false, true, false, false, true, false},
        {"disconnected remote's click and Back", false, false, true, true, false, false, false},
        {"connected remote's Back", true, false, false, true, false, false, true},
        {"gamepad Start", false, false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        script().ReleaseAll();
        if (c.connected) script().ConnectRemote(RemoteKind::Pointer);
        else script().DisconnectRemote();
        if (c.mouse) script().PressMouse(0);
        if (c.click) script().PressRemote(RemoteInput::Click);
        if (c.back) script().PressRemote(RemoteInput::Back);
        if (c.start) script().PressPad(GamepadButton::Start);
        Frames(1);
        EXPECT_EQ(PlayerInput::IsActionButton(), c.action) << c.name;
        EXPECT_EQ(PlayerInput::IsBackButton(), c.backButton) << c.name;
    }
    EXPECT_FALSE(PlayerInput::IsStartButton());

    // Mouse up reads a negative y; inverted, positive; the axis mask drops the other axis.
    script().ReleaseAll();
    script().MoveMouse(10, 20);
    Frames(1);
    EXPECT_LT(PlayerInput::GetMouseRotation(MouseRotationAxes::MouseXAndY, false).y, 0);
    EXPECT_GT(PlayerInput::GetMouseRotation(MouseRotationAxes::MouseXAndY, true).y, 0);
    EXPECT_EQ(PlayerInput::GetMouseRotation(MouseRotationAxes::MouseX, false).y, 0);
    EXPECT_EQ(PlayerInput::GetMouseRotation(MouseRotationAxes::MouseY, false).x, 0);

    // Consumed: axes read 0 and the mouse stays where it was until the facade's next step.
    script().SetMousePosition(30, 40);
    Frames(1);
    MxInput::Consume();
    script().MoveMouse(5, 5);
    InputManager::Get().BeginFrame();  // new input arrives before the facade's next step
    EXPECT_EQ(MxInput::GetAxis("Mouse X"), 0);
    EXPECT_EQ(MxInput::MousePosition(), Vector3(30, 40, 0));
    EXPECT_EQ(MxInput::Gyro(), nullptr);
    EXPECT_EQ(PlayerInput::GetMouseRotation(MouseRotationAxes::MouseXAndY, false), Vector2::zero());
    Frames(1);
    EXPECT_FALSE(MxInput::consumed());
    EXPECT_NE(MxInput::Gyro(), nullptr);
}

// The handset variant reads the remote of the player's main hand: the left one when "MainHand" says so,
// whatever hand the model names; the model's hand when the player never chose.
TEST_F(RemoteTest, TheHandsetReadsTheRemoteOfTheMainHand) {
    struct LeftOnly final : HandsetInput {
        bool IsConnected(Controller c) const override { return c == Controller::LeftHand; }
        bool OrientationTracked(Controller) const override { return false; }
        Quaternion LocalRotation(Controller) const override { return Quaternion::identity(); }
        bool Get(Button b, Edge e, Controller c) const override {
            return c == Controller::LeftHand && b == Button::IndexTrigger && e == Edge::Held;
        }
        Vector2 TouchpadAxis(Controller) const override { return {}; }
        Vector2 PrimaryThumbstick() const override { return {}; }
        float SecondaryThumbstickX() const override { return 0; }
        bool StartButton() const override { return false; }
    } left;
    HandsetInput::Install(&left);
    struct Case {
        const char* what;
        int mainHand;  // -1: never chosen
        HandsetInput::Controller model;
        bool readsLeft;
    };
    const Case cases[] = {
        {"left hand chosen", 1, HandsetInput::Controller::RightHand, true},
        {"right hand chosen", 0, HandsetInput::Controller::LeftHand, false},
        {"never chosen: the model's", -1, HandsetInput::Controller::LeftHand, true},
    };
    for (const Case& c : cases) {
        PlayerPrefs::OpenInMemory();
        if (c.mainHand >= 0) PlayerPrefs::SetInt("MainHand", c.mainHand);
        GameObject* model = GameObject::Create("Model");
        model->AddComponent<HandsetControllerModel>()->controller = c.model;
        auto* handset = MakeRemote<MxHandsetRemoteController>("Handset");
        Frames(1);
        EXPECT_EQ(handset->IsConnected(), c.readsLeft) << c.what;
        EXPECT_EQ(handset->GetButton(RemoteButton::Trigger), c.readsLeft) << c.what;
        Object::DestroyImmediate(&handset->gameObject());
        Object::DestroyImmediate(model);
        PlayerPrefs::Close();
    }
    HandsetInput::Install(nullptr);
}

}  // namespace
}  // namespace bw::test
