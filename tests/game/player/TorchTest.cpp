// The torch: lighting and putting out (faded or at once, one cutting into the other), the gust that knocks it
// away and the relighting that brings it back, loads, and where it is carried; the torch lying in the world.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/PlayerPrefs.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Stereo.h"
#include "game/core/LayerManager.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"
#include "game/support/ClockFixture.h"
#include "game/support/MemoryFlow.h"
#include "game/support/RigFixture.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxInput.h"

namespace bw::test {
namespace {

// Builds a rig whose body carries a torch with a light and a flame, then lights it, puts it out,
// loads it or walks it into a gust, and checks the state it ends in. The fixture keeps pointers to
// the parts, so a test sets an action going, steps frames to let fades and physics advance, and
// reads the light, the active flag and the pose. Settle comes before checks on a final state,
// since a running fade gives an in-between value.
constexpr float kFull = 8;

class TorchTest : public RigFixture {
protected:
    // The light and the flame get their full values before the torch component is added. The
    // private references are set by field name, so these strings have to match the components' own
    // fields.
    void SetUp() override {
        RigFixture::SetUp();
        rig = MakeRig({0, 0.9f, 0}, false, [this](Rig& r) {
            GameObject* t = GameObject::Create("Torch", &r.body->transform());
            t->transform().SetLocalPosition({0.25f, 0.45f, 0.35f});
            GameObject* l = GameObject::Create("Light", &t->transform());
            light = l->AddComponent<CustomLight>();
            light->_LightIntensity = kFull;
            flame = GameObject::Create("Flame", &t->transform())->AddComponent<ParticleSystem>();
            flame->SetStartSize(0.1f);
            torch = t->AddComponent<TorchPlayer>();
            torch->UniqueID = "Player/Torch";
            FieldOf<Ref<CustomLight>>(torch, "_torchLight") = light;
            FieldOf<Ref<ParticleSystem>>(torch, "_torchParticle") = flame;
            player = r.body->AddComponent<Player>();
            FieldOf<Ref<Transform>>(player, "_headTransform") = r.head;
            FieldOf<Ref<TorchPlayer>>(player, "_torch") = torch;
        });
        Input::SetCursorLocked(true);
        Frames(2);
    }
    float Intensity() const { return light->_LightIntensity; }
    // Frames until the fades are over (at most ~20 s).
    void Settle() {
        // The bound keeps an endless fade from hanging the run. The loop then simply stops, and it
        // is left to the checks after it to notice.
        for (int i = 0; i < 1200 && torch->fading(); ++i) Frames(1);
    }
    Player* player = nullptr;
    TorchPlayer* torch = nullptr;
    CustomLight* light = nullptr;
    ParticleSystem* flame = nullptr;
};

// Nothing is called on the torch before the checks, so it has to reach the dark state from its own
// start. The menu offers only the command that would change that state.
TEST_F(TorchTest, StartsOutAndDarkAndOffersToBeLit) {
    Settle();
    EXPECT_FALSE(torch->IsActive());
    EXPECT_FALSE(torch->gameObject().activeSelf());
    EXPECT_EQ(Intensity(), 0);
    EXPECT_TRUE(MxDebugMenu::HasCommand("Torch/Ignite Torch"));
    EXPECT_FALSE(MxDebugMenu::HasCommand("Torch/Extinguish Torch"));
}

// The end state depends on the second step alone. In the first case the torch is lit at once,
// fades out for 60 frames, is lit again with a fade, and has to end at the full 8.
TEST_F(TorchTest, TheLastCallWinsWhateverFadeWasRunning) {
    struct Step {
        bool ignite;
        bool instant;
    };
    struct Case {
        const char* name;
        Step first, second;
        // Has to be shorter than the first fade, or the second step would interrupt nothing; the
        // assertion on fading() guards this.
        int framesBetween;
    };
    const Case cases[] = {
        {"lit mid fade-out", {false, false}, {true, false}, 60},
        {"lit at once mid fade-out", {false, false}, {true, true}, 60},
        {"put out mid fade-in", {true, false}, {false, false}, 60},
        {"put out at once mid fade-in", {true, false}, {false, true}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new engine and rig. SetUp assigns the torch, light and flame pointers
        // anew, so none from the previous case may be used past this point.
        engine.reset();
        SetUp();
        // From the state opposite to the first step, fully reached.
        if (c.first.ignite) torch->Extinguish(false, false, true);
        else torch->Ignite(false, true);
        Frames(2);
        auto run = [&](Step s) {
            if (s.ignite) torch->Ignite(false, s.instant);
            else torch->Extinguish(false, false, s.instant);
        };
        run(c.first);
        Frames(c.framesBetween);
        ASSERT_TRUE(torch->fading());
        run(c.second);
        Settle();
        Frames(2);
        const bool lit = c.second.ignite;
        EXPECT_EQ(torch->IsActive(), lit);
        EXPECT_EQ(torch->gameObject().activeSelf(), lit);
        EXPECT_NEAR(Intensity(), lit ? kFull : 0, 0.01f);
        EXPECT_NEAR(torch->flame(), lit ? TorchPlayer::FlameSize : 0, 0.02f);
        EXPECT_NEAR(flame->startSize(), lit ? 0.1f : 0, 0.002f) << "the authored size is the full flame";
        EXPECT_TRUE(MxDebugMenu::HasCommand(lit ? "Torch/Extinguish Torch" : "Torch/Ignite Torch"));
    }
}

// The floor's top is at y 0 and the gust fills z 2.5 to 3.5, so the body starts outside it and
// meets it only when moved to z 3.
TEST_F(TorchTest, AGustKnocksItAwayAndRelightingBringsItBack) {
    GameObject* floor = GameObject::Create("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    GameObject* gust = GameObject::Create("Gust");
    gust->transform().SetPosition({0, 0.9f, 3});
    auto* box = gust->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({2, 2, 1});
    gust->AddComponent<TorchOffTrigger>();
    rig.body->SetLayer(LayerManager::PlayerLayer());
    auto* cc = rig.body->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.3f);
    torch->Ignite(false, true);
    Frames(2);

    rig.body->transform().SetPosition({0, 0.9f, 3});
    Frames(2);
    EXPECT_FALSE(torch->IsActive());
    EXPECT_TRUE(torch->thrownOff());
    EXPECT_EQ(torch->transform().parent(), nullptr);
    const float startHeight = torch->transform().position().y;
    // The light has to be out before its intensity is checked, and the 60 frames after that give
    // the torch time to fall and come to rest.
    Settle();
    Frames(60);
    auto* body = torch->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass(), TorchPlayer::ThrownMass);
    EXPECT_LT(torch->transform().position().y, startHeight - 0.5f) << "it fell";
    EXPECT_GT(torch->transform().position().y, -0.2f) << "onto the floor, not through it";
    // Unlike a plain extinguish, which leaves the object inactive, being knocked away keeps it
    // active.
    EXPECT_TRUE(torch->gameObject().activeSelf()) << "a torch knocked away stays where it lies";
    EXPECT_EQ(Intensity(), 0);

    // Relighting works from a distance: the torch is a child of the body again and its Rigidbody,
    // the same one as before, stops obeying physics, which would otherwise pull it away from the
    // hand.
    torch->Ignite(true, false);
    Frames(2);
    EXPECT_EQ(torch->transform().parent(), &rig.body->transform());
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(body->useGravity());
    rig.body->transform().SetPosition({0, 0.9f, 0});
    Frames(30);
    // The view is not turned here, so right, down and ahead are plain world axes.
    const Vector3 hand = rig.camera->position() + Vector3(0.25f, -0.25f, 0.35f);
    EXPECT_LT(Vector3::Distance(torch->transform().position(), hand), 1e-3f) << "back beside the view";
}

// No frame runs between the load and the checks, so LoadState itself has to end the fade and set
// the light to exactly 8 or 0.
TEST_F(TorchTest, ALoadPutsItStraightIntoItsSavedState) {
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved lit" : "saved out");
        MemoryFlow flow;
        // Mid-fade the other way when the load comes.
        if (saved) torch->Ignite(false, true);
        else torch->Extinguish(false, false, true);
        Frames(2);
        if (saved) torch->Extinguish(false, false, false);
        else torch->Ignite(false, false);
        Frames(10);
        // The key is the UniqueID given to the torch in SetUp.
        flow.states["Player/Torch"] = saved ? R"({"_active": true})" : R"({"_active": false})";
        torch->LoadState();
        EXPECT_FALSE(torch->fading());
        EXPECT_EQ(Intensity(), saved ? kFull : 0);
        EXPECT_EQ(torch->gameObject().activeSelf(), saved);
    }
}

TEST_F(TorchTest, WithoutARemoteItIsHeldRightOfTheViewAndFollowsYawAndRoll) {
    torch->Ignite(false, true);
    struct Case {
        float yaw, roll;
    };
    for (Case c : {Case{0, 0}, Case{90, 0}, Case{-135, 20}}) {
        SCOPED_TRACE(c.yaw);
        script().SetHeadPose(Quaternion::Euler(0, c.yaw, c.roll));
        Frames(3);
        Transform* cam = rig.camera;
        // Built from yaw alone, so a roll tilts the torch without moving it. At yaw 90, ahead is
        // +x and right is -z, which puts the torch at (0.35, -0.25, -0.25) from the camera.
        const Vector3 f = Quaternion::Euler(0, c.yaw, 0) * Vector3::forward();
        const Vector3 right = Vector3::Cross(Vector3::up(), f).normalized();
        const Vector3 want = cam->position() + right * 0.25f + Vector3::up() * -0.25f + f * 0.35f;
        EXPECT_LT(Vector3::Distance(torch->transform().position(), want), 1e-3f);
        // The pitch is a constant of the torch; only yaw and roll are taken from the camera.
        const Quaternion turn = Quaternion::Euler(TorchPlayer::HandPitch, cam->eulerAngles().y, cam->eulerAngles().z);
        EXPECT_LT(Quaternion::Angle(torch->transform().rotation(), turn), 0.1f);
    }
}

}  // namespace
}  // namespace bw::test
