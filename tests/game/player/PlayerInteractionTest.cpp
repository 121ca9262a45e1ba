// The player's interaction frame (which points show, which button is current, pickups on the remote's
// trigger) and the pointer remote's line, on real colliders.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Register.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/PickupBase.h"
#include "game/player/Player.h"
#include "game/player/PlayerInteraction.h"
#include "game/player/RemotePointer.h"
#include "game/support/ClockFixture.h"
#include "game/vr/MxEditorRemoteController.h"
#include "game/vr/MxRemoteController.h"

namespace bw {

// A remote whose buttons and connection the test sets; each press lasts one query.
class TestRemote : public MxRemoteController {
    BW_COMPONENT(TestRemote, MxRemoteController)
public:
    bool connected = true;
    bool triggerDown = false, triggerUp = false;
    Quaternion GetOrientation() override { return Quaternion::identity(); }
    Vector2 GetTouchPosition() override { return {}; }
    bool GetButton(RemoteButton) override { return false; }
    bool GetButtonDown(RemoteButton b) override { return b == RemoteButton::Trigger && std::exchange(triggerDown, false); }
    bool GetButtonUp(RemoteButton b) override { return b == RemoteButton::Trigger && std::exchange(triggerUp, false); }
    bool GetTouch() override { return false; }
    bool GetTouchDown() override { return false; }
    bool GetTouchUp() override { return false; }
    bool WasRecentered() override { return false; }
    bool IsRecentering() override { return false; }
    bool IsConnected() override { return connected; }
    void Recenter() override {}
};

// Counts what the player asks of it.
class CountingPickup : public PickupBase {
    BW_COMPONENT(CountingPickup, PickupBase)
public:
    std::vector<float> highlights;
    void Highlight(float amount) override {
        highlights.push_back(amount);
        PickupBase::Highlight(amount);
    }
};

namespace test {
namespace {

class PlayerInteractionTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        RegisterPhysicsComponents();
        GameObject* r = GameObject::Create("Remote");
        remote = r->AddComponent<TestRemote>();
        GameObject* p = GameObject::Create("Pointer");
        p->transform().SetPosition({0.3f, 1.2f, 0});
        pointer = p->AddComponent<RemotePointer>();
        pointer->SetLayers(LayerMask(1 << LayerManager::DefaultLayer()),
                           LayerMask((1 << LayerManager::PickupsLayer()) | (1 << LayerManager::InteractionButtonLayer())));
        view.bodyPosition = {0, 1, 0};
        view.eyePosition = {0, 1.6f, 0};
        view.gazeForward = {0, 0, 1};
        view.remote = remote;
        GameObject* cam = GameObject::Create("MainCamera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        camera = &cam->transform();
    }

    InteractionPoint* Point(const char* name, Vector3 at, int buttons = 1) {
        GameObject* go = GameObject::Create(name);
        go->transform().SetPosition(at);
        auto* p = go->AddComponent<InteractionPoint>();
        p->SetBlockingLayers(LayerMask(1 << LayerManager::DefaultLayer()));
        for (int i = 0; i < buttons; ++i) {
            GameObject* b = GameObject::Create("Button", &go->transform());
            b->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 0.05f});
            b->AddComponent<InteractionButton>();
        }
        return p;
    }
    GameObject* Wall(Vector3 at, Vector3 size, int layer = 0) {
        GameObject* go = GameObject::Create("Wall");
        go->SetLayer(layer);
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    // Runs the engine's frame (starts, layout, facing), then the player's step.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            camera->SetPosition(view.eyePosition);
            camera->SetForward(view.gazeForward);
            Frames(1);
            interaction.Step(view, settings);
        }
    }
    InteractionButton* FirstButton(InteractionPoint* p) { return p->InteractionButtons().at(0).get(); }
    // The gaze from the eye straight at a spot.
    void LookAt(Vector3 spot) { view.gazeForward = (spot - view.eyePosition).normalized(); }

    PlayerInteraction interaction;
    PlayerInteraction::View view;
    PlayerInteraction::Settings settings;
    TestRemote* remote = nullptr;
    RemotePointer* pointer = nullptr;
    Transform* camera = nullptr;
};

TEST_F(PlayerInteractionTest, PointsInReachShowTogetherAndHideTheFrameTheyLeaveOrAreCovered) {
    InteractionPoint* a = Point("A", {0.5f, 1, 0.5f});
    InteractionPoint* b = Point("B", {-0.5f, 1, 0.5f});
    InteractionPoint* far = Point("Far", {0, 1, 3});
    Step();
    EXPECT_TRUE(a->ButtonsVisible());
    EXPECT_TRUE(b->ButtonsVisible());
    EXPECT_FALSE(far->ButtonsVisible());
    EXPECT_EQ(interaction.CurrentPoints().size(), 2u);

    // Walking off: the body's sphere (0.85) loses A and reaches the far one in the same frame.
    view.bodyPosition = {-0.2f, 1, 2.4f};
    view.eyePosition = {-0.2f, 1.6f, 2.4f};
    Step();
    EXPECT_FALSE(a->ButtonsVisible());
    EXPECT_FALSE(b->ButtonsVisible());
    EXPECT_TRUE(far->ButtonsVisible());

    // A partition between the eye and the point hides it the frame it is there.
    GameObject* wall = Wall({0, 1.3f, 2.7f}, {2, 2, 0.05f});
    Step();
    EXPECT_FALSE(far->ButtonsVisible());
    EXPECT_TRUE(interaction.CurrentPoints().empty());
    Object::DestroyImmediate(wall);
    Step();
    EXPECT_TRUE(far->ButtonsVisible());
    // A point switched off is passed over.
    far->SetEnabled(false);
    Step();
    EXPECT_FALSE(far->ButtonsVisible());
}

TEST_F(PlayerInteractionTest, APointWithTwoCollidersIsShownOnceAndStaysShown) {
    InteractionPoint* p = Point("Two", {0, 1, 0.5f});
    auto* second = p->gameObject().AddComponent<BoxCollider>();
    second->SetIsTrigger(true);
    second->SetSize({0.4f, 0.4f, 0.4f});
    int shows = 0, hides = 0;
    p->OnShowButtons.AddListener([&] { ++shows; });
    p->OnHideButtons.AddListener([&] { ++hides; });
    Step(5);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(interaction.CurrentPoints().size(), 1u);
}

TEST_F(PlayerInteractionTest, TheButtonOfAPointComingIntoReachIsFoundByThatFramesGaze) {
    InteractionPoint* p = Point("P", {0, 1.35f, 1.2f});
    view.bodyPosition = {0, 1, -1};  // out of reach
    Step();
    EXPECT_FALSE(p->ButtonsVisible());
    LookAt(p->transform().position() + Vector3(0, 0.25f, 0));
    view.bodyPosition = {0, 1, 0.5f};
    Step();
    ASSERT_TRUE(p->ButtonsVisible());
    EXPECT_EQ(interaction.CurrentButton(), FirstButton(p));
    EXPECT_EQ(FirstButton(p)->GetProgress(), 1);
}

TEST_F(PlayerInteractionTest, TheCurrentButtonFollowsTheGazeThenThePointer) {
    InteractionPoint* p = Point("P", {0, 1.35f, 0.9f}, 2);
    Step();
    InteractionButton* top = p->InteractionButtons()[0].get();
    InteractionButton* bottom = p->InteractionButtons()[1].get();
    ASSERT_TRUE(p->ButtonsVisible());
    const Vector3 topAt = top->transform().position(), bottomAt = bottom->transform().position();

    LookAt(topAt);
    Step();
    EXPECT_EQ(interaction.CurrentButton(), top);
    EXPECT_EQ(top->GetProgress(), 1);
    EXPECT_TRUE(top->CanUse());

    // Another button: armed, not yet lit in its first frame; lit the next.
    LookAt(bottomAt);
    Step();
    EXPECT_EQ(interaction.CurrentButton(), bottom);
    EXPECT_EQ(top->GetProgress(), 0);
    EXPECT_TRUE(bottom->CanUse());
    EXPECT_EQ(bottom->GetProgress(), 0);
    Step();
    EXPECT_EQ(bottom->GetProgress(), 1);

    // Something on the button layer that is no button keeps the current one as it is.
    GameObject* decoy = Wall(view.eyePosition + Vector3(0, 0, 0.3f) + view.gazeForward * 0.0f, {0.05f, 0.05f, 0.05f},
                             LayerManager::InteractionButtonLayer());
    decoy->transform().SetPosition(view.eyePosition + view.gazeForward * 0.3f);
    Step();
    EXPECT_EQ(interaction.CurrentButton(), bottom);
    EXPECT_EQ(bottom->GetProgress(), 1);
    Object::DestroyImmediate(decoy);

    // The gaze looks away: with no pointer, nothing is current.
    view.gazeForward = {0, 0, -1};
    Step();
    EXPECT_EQ(interaction.CurrentButton(), nullptr);
    EXPECT_EQ(bottom->GetProgress(), 0);

    // The pointer remote finds a button only while connected, and only when the gaze finds none.
    view.pointer = pointer;
    pointer->transform().SetPosition({0.3f, 1.2f, 0});
    pointer->transform().SetForward((topAt - pointer->transform().position()).normalized());
    remote->connected = false;
    Step();
    EXPECT_EQ(interaction.CurrentButton(), nullptr);
    remote->connected = true;
    Step();
    EXPECT_EQ(interaction.CurrentButton(), top);
    LookAt(bottomAt);
    Step();
    EXPECT_EQ(interaction.CurrentButton(), bottom);
}

TEST_F(PlayerInteractionTest, AButtonIsUsedOncePerGazeAndAUseOnceButtonLeavesTheHandleEmpty) {
    InteractionPoint* p = Point("P", {0, 1.35f, 0.9f});
    Step();
    InteractionButton* b = FirstButton(p);
    int used = 0;
    b->AddListener([&] { ++used; });
    LookAt(b->transform().position());
    Step();
    interaction.UseCurrentButton();
    interaction.UseCurrentButton();
    EXPECT_EQ(used, 1);
    Step();  // still looking: still disarmed
    interaction.UseCurrentButton();
    EXPECT_EQ(used, 1);
    Vector3 gaze = view.gazeForward;
    view.gazeForward = {1, 0, 0};
    Step();
    view.gazeForward = gaze;
    Step();
    interaction.UseCurrentButton();
    EXPECT_EQ(used, 2);

    b->SetCanBeUsedOnlyOnce(true);
    view.gazeForward = {1, 0, 0};
    Step();
    view.gazeForward = gaze;
    Step();
    interaction.UseCurrentButton();
    EXPECT_EQ(used, 3);
    Step();
    EXPECT_EQ(interaction.CurrentButton(), nullptr);
    interaction.UseCurrentButton();  // nothing left to use
    EXPECT_EQ(used, 3);

    // A point destroyed while shown leaves the list without a fuss.
    Object::Destroy(&p->gameObject());
    Step(2);
    EXPECT_TRUE(interaction.CurrentPoints().empty());
}

TEST_F(PlayerInteractionTest, ASuspendedFrameHidesEverythingAndForgetsTheButton) {
    InteractionPoint* a = Point("A", {0, 1.35f, 0.9f});
    InteractionPoint* b = Point("B", {0.6f, 1, 0});
    Step();
    LookAt(FirstButton(a)->transform().position());
    Step();
    ASSERT_NE(interaction.CurrentButton(), nullptr);
    view.suspended = true;
    Step();
    EXPECT_FALSE(a->ButtonsVisible());
    EXPECT_FALSE(b->ButtonsVisible());
    EXPECT_EQ(interaction.CurrentButton(), nullptr);
    EXPECT_EQ(FirstButton(a)->GetProgress(), 0);
    view.suspended = false;
    Step();
    EXPECT_TRUE(a->ButtonsVisible());
}

TEST_F(PlayerInteractionTest, PickupsGoWithTheTriggerAndNeverWhileAButtonIsCurrent) {
    view.pointer = pointer;
    pointer->transform().SetPosition({0.3f, 1.2f, 0});
    pointer->transform().SetForward({0, 0, 1});
    view.gazeForward = {0, 0, -1};  // no button under the gaze

    // Pointing at nothing, then at a pickup-layer collider without a pickup, then at a pickup.
    Step(2);
    EXPECT_EQ(interaction.CurrentPickup(), nullptr);
    GameObject* bare = Wall({0.3f, 1.2f, 1}, {0.2f, 0.2f, 0.2f}, LayerManager::PickupsLayer());
    Step(2);
    EXPECT_EQ(interaction.CurrentPickup(), nullptr);
    Object::DestroyImmediate(bare);
    GameObject* cup = Wall({0.3f, 1.2f, 1.5f}, {0.2f, 0.2f, 0.2f}, LayerManager::PickupsLayer());
    auto* pickup = cup->AddComponent<CountingPickup>();
    Step(2);
    EXPECT_EQ(interaction.CurrentPickup(), pickup);
    EXPECT_EQ(pickup->highlights, std::vector<float>{1});

    remote->triggerDown = true;
    Step();
    EXPECT_TRUE(pickup->IsPickedUp());
    EXPECT_TRUE(pointer->IsLockedDistance());
    // Held: the search stops, so aiming away keeps it.
    pointer->transform().SetForward({1, 0, 0});
    Step();
    EXPECT_EQ(interaction.CurrentPickup(), pickup);
    remote->triggerUp = true;
    Step();
    EXPECT_FALSE(pickup->IsPickedUp());
    EXPECT_FALSE(pointer->IsLockedDistance());
    EXPECT_EQ(interaction.CurrentPickup(), nullptr);

    // Aimed at again (where it was carried to) it lights; aimed away it goes dark; destroyed while current,
    // nothing breaks.
    const Vector3 toCup = (cup->transform().position() - pointer->transform().position()).normalized();
    pointer->transform().SetForward(toCup);
    Step(2);
    EXPECT_EQ(interaction.CurrentPickup(), pickup);
    pointer->transform().SetForward({0, 0, -1});
    Step(2);
    EXPECT_EQ(pickup->highlights, (std::vector<float>{1, 1, 0}));
    pointer->transform().SetForward(toCup);
    Step(2);
    Object::DestroyImmediate(cup);
    remote->triggerDown = true;
    Step(2);
    EXPECT_EQ(interaction.CurrentPickup(), nullptr);

    // While a button is current, pickups are neither searched nor taken.
    InteractionPoint* p = Point("P", {0, 1.35f, 0.9f});
    Step();
    LookAt(FirstButton(p)->transform().position());
    Step();
    ASSERT_NE(interaction.CurrentButton(), nullptr);
    GameObject* other = Wall({0.3f, 1.2f, 1.5f}, {0.2f, 0.2f, 0.2f}, LayerManager::PickupsLayer());
    auto* second = other->AddComponent<CountingPickup>();
    remote->triggerDown = true;
    Step();
    EXPECT_TRUE(second->highlights.empty());
    EXPECT_FALSE(second->IsPickedUp());
}

TEST_F(PlayerInteractionTest, ThePointerLineStopsAtWhatItMayAndLocksOnlyItsFirstRay) {
    GameObject* line = GameObject::Create("Line");
    line->transform().SetPosition({0, 1, 0});
    auto* lr = line->AddComponent<LineRenderer>();
    auto* p = line->AddComponent<RemotePointer>();
    p->SetLayers(LayerMask(1 << LayerManager::DefaultLayer()), LayerMask(1 << LayerManager::PickupsLayer()));
    p->SetMaxDistance(5);
    Frames(1);
    const Vector3 fwd{0, 0, 1};

    EXPECT_FLOAT_EQ(p->UpdateLine(nullptr, fwd), 5);  // nothing: the free length
    GameObject* cup = Wall({0, 1, 2.1f}, {0.2f, 0.2f, 0.2f}, LayerManager::PickupsLayer());
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 2, 0.02f);  // a non-blocking hit ends it
    GameObject* volume = Wall({0, 1, 1}, {1, 1, 0.2f});
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 2, 0.02f);  // a trigger volume does not
    GameObject* wall = Wall({0, 1, 3.05f}, {2, 2, 0.1f});
    // A blocking hit wins even behind a pickup (the pickup ray, as long as the line, still finds it).
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 3, 0.02f);
    wall->transform().SetPosition({0, 1, 1.55f});
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 1.5f, 0.02f);  // the wall in front of it stops the line
    EXPECT_NEAR(lr->GetPosition(1).z, 1.5f, 0.02f);
    EXPECT_EQ(lr->GetPosition(0), Vector3::zero());
    EXPECT_NEAR(p->CurrentDistance(), 1.5f, 0.02f);

    // A panel: the line runs to its plane, and the non-blocking layers are not asked.
    wall->transform().SetPosition({0, 1, 9});
    Vector3 ahead{0, 0, 1.2f};
    EXPECT_NEAR(p->UpdateLine(&ahead, fwd), 1.2f, 1e-4f);
    Vector3 aside{1, 0, 1};
    EXPECT_NEAR(p->UpdateLine(&aside, fwd), 2, 1e-4f);  // sqrt 2 / cos 45

    // Locked at 1.2: the first ray is cut short, the second is not.
    Object::DestroyImmediate(cup);
    p->UpdateLine(&ahead, fwd);
    p->LockDistance();
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 1.2f, 1e-4f);
    cup = Wall({0, 1, 2.1f}, {0.2f, 0.2f, 0.2f}, LayerManager::PickupsLayer());
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 2, 0.02f);
    wall->transform().SetPosition({0, 1, 0.85f});
    EXPECT_NEAR(p->UpdateLine(nullptr, fwd), 0.8f, 0.02f);
    p->UnlockDistance();
    wall->transform().SetPosition({0, 1, 9});
    Object::DestroyImmediate(cup);
    EXPECT_FLOAT_EQ(p->UpdateLine(nullptr, fwd), 5);
}

// A point's own ray is cast only when a solid collider near the body could cut its way to the eye; every
// other answer must be the one the ray would give.
TEST_F(PlayerInteractionTest, WhatHidesAPointIsWhatItsRayWouldHit) {
    struct Case {
        const char* what;
        Vector3 wallAt, wallSize, wallEuler;
        int layer;
        bool trigger;
        bool shown;
    };
    const int defaultLayer = LayerManager::DefaultLayer();
    const Case cases[] = {
        {"a wall across the way", {0, 1.3f, 0.4f}, {1, 1, 0.05f}, {}, defaultLayer, false, false},
        {"a wall beside the way", {0.8f, 1.3f, 0.4f}, {0.3f, 1, 0.05f}, {}, defaultLayer, false, true},
        // Its box covers the way; the slab itself, turned, passes below it.
        {"a tilted slab whose box alone covers the way", {0, 1.2f, 0.45f}, {1.4f, 0.02f, 0.3f}, {0, 0, 20},
         defaultLayer, false, true},
        {"the same slab level in the way", {0, 1.375f, 0.45f}, {1.4f, 0.02f, 0.3f}, {}, defaultLayer, false, false},
        {"a wall on a layer the point ignores", {0, 1.3f, 0.4f}, {1, 1, 0.05f}, {}, LayerManager::PickupsLayer(),
         false, true},
        {"a trigger volume across the way", {0, 1.3f, 0.4f}, {1, 1, 0.05f}, {}, defaultLayer, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionPoint* p = Point("P", {0, 1.2f, 0.8f});
        GameObject* wall = Wall(c.wallAt, c.wallSize, c.layer);
        wall->transform().SetEulerAngles(c.wallEuler);
        wall->GetComponent<BoxCollider>()->SetIsTrigger(c.trigger);
        Step(2);
        EXPECT_EQ(p->ButtonsVisible(), c.shown);
        EXPECT_EQ(p->ButtonsVisible(), !p->IsObscured(view.eyePosition));
        Object::DestroyImmediate(&p->gameObject());
        Object::DestroyImmediate(wall);
        interaction.Clear();
    }
}

TEST_F(PlayerInteractionTest, ThePointerLineShowsOnlyWhileARemoteIsConnected) {
    GameObject* line = GameObject::Create("Line");
    auto* lr = line->AddComponent<LineRenderer>();  // authored on: the pointer decides
    line->AddComponent<RemotePointer>();
    struct Step {
        const char* what;
        bool connected;
        bool shown;
    };
    for (const Step& s : {Step{"connected", true, true}, Step{"disconnected", false, false},
                          Step{"connected again", true, true}}) {
        remote->connected = s.connected;
        Frames(1);
        EXPECT_EQ(lr->enabled(), s.shown) << s.what;
    }
    // The desktop's remote is never connected: no line.
    Object::DestroyImmediate(&remote->gameObject());
    GameObject::Create("Desktop remote")->AddComponent<MxEditorRemoteController>();
    Frames(1);
    EXPECT_FALSE(lr->enabled());
}

TEST_F(PlayerInteractionTest, APanelsDistanceIsMeasuredAlongTheView) {
    struct Case { Vector3 offset, forward; float expected; };
    for (const Case& c : {Case{{0, 0, 2}, {0, 0, 1}, 2}, Case{{0, 0, -2}, {0, 0, 1}, 2},
                          Case{{2, 0, 2}, {0, 0, 1}, 4}, Case{{0, 1, 1}, {0, 1, 0}, 2}})
        EXPECT_NEAR(RemotePointer::PanelDistance(c.offset, c.forward), c.expected, 1e-4f)
            << c.offset.x << " " << c.offset.z;
}

TEST_F(PlayerInteractionTest, ThePointerRegistersWithThePlayer) {
    PlayerPrefs::OpenInMemory();
    GameObject* body = GameObject::Create("Player");
    auto* player = body->AddComponent<Player>();
    player->UniqueID = "Test/Player";
    GameObject* remoteModel = GameObject::Create("Pointer", &body->transform());
    auto* p = remoteModel->AddComponent<RemotePointer>();
    Frames(1);
    EXPECT_EQ(player->GetRemotePointer(), p);
    Object::DestroyImmediate(remoteModel);
    EXPECT_EQ(player->GetRemotePointer(), nullptr);
    PlayerPrefs::Close();
}

}  // namespace
}  // namespace test
}  // namespace bw
