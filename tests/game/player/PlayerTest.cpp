// The player's body and death: what a death does and when it is refused, the knock-back and the cooldown, the
// respawn pose with the head turned, the main hand's notification, and the small volumes and markers that act
// on the body (kill volume, start pose, view distance, ladder, the noticed photo).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/render/UI.h"
#include "game/core/GameFlow.h"
#include "game/core/LayerManager.h"
#include "game/player/Equipment.h"
#include "game/support/EquipmentFixture.h"
#include "game/player/MovementComponent.h"
#include "game/player/Photo.h"
#include "game/player/Player.h"
#include "game/player/PlayerPlacer.h"
#include "game/player/PlayerVolumes.h"
#include "game/presentation/Fader.h"
#include "game/presentation/HintSystem.h"
#include "game/support/ClockFixture.h"
#include "game/support/RigFixture.h"
#include "game/vr/MxDebugMenu.h"

namespace bw::test {
namespace {

// The play-through as the player sees it: counts the respawns it is asked for and plays an exit prompt.
struct FakeFlow : GameFlow {
    bool ShouldObjectLoadState(const std::string&) const override { return false; }
    void SetObjectMet(const std::string&) override {}
    std::string GetObjectState(const SaveItem&) const override { return {}; }
    void SaveObject(const SaveItem& item) override {
        saved = SaveItem::CutOffUnnecessaryFields(item, JsonUtility::ToJson(item, true));
    }
    bool PlayerAlive() const override { return true; }
    void Respawn(bool showBlood) override {
        ++respawns;
        lastBlood = showBlood;
    }
    bool IsExitPromptShown() const override { return exitPromptShown; }
    void HideExitPrompt() override {
        exitPromptShown = false;
        ++exitPromptHides;
    }
    int respawns = 0;
    bool lastBlood = false;
    bool exitPromptShown = false;
    int exitPromptHides = 0;
    std::string saved;
};
FakeFlow* g_flow = nullptr;

float YawOf(const Transform& t) { return t.rotation().eulerAngles().y; }
float AngleBetweenYaws(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

class PlayerTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        PlayerPrefs::OpenInMemory();
        MxDebugMenu::Clear();
        PlayerPlacer::ResetPlaced();
        g_flow = &flow;
        GameFlow::SetLocator([]() -> GameFlow* { return g_flow; });
        GameObject* ground = GameObject::Create("Ground");
        ground->transform().SetPosition({0, -0.1f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({40, 0.2f, 40});
    }
    void TearDown() override {
        ClockTest::TearDown();
        GameFlow::SetLocator(nullptr);
        g_flow = nullptr;
        MxDebugMenu::Clear();
        PlayerPrefs::Close();
    }
    // The player's body as its scene builds it, standing at `at` (its respawn pose too).
    void MakePlayer(Vector3 at = {0, 0.9f, 0}) {
        rig = MakeRig<MovementComponent>(at, true, [&](Rig& r) {
            r.body->SetLayer(LayerManager::PlayerLayer());
            player = r.body->AddComponent<Player>();
            player->UniqueID = "Test/Player";
            FieldOf<Ref<Transform>>(player, "_headTransform") = r.head;
            player->SetRespawnDirection(at, Quaternion::identity());
        });
        movement = static_cast<MovementComponent*>(rig.movement);
        Frames(2);
    }
    FakeFlow flow;
    Rig rig;
    Player* player = nullptr;
    MovementComponent* movement = nullptr;
};

TEST_F(PlayerTest, ADeathPushesBlocksAndHandsOverOnceUnlessGodModeOrAlreadyDead) {
    struct Case {
        const char* name;
        bool godMode;
        bool alreadyDead;
    };
    for (const Case& c : {Case{"alive", false, false}, Case{"god mode", true, false}, Case{"dead", false, true}}) {
        SCOPED_TRACE(c.name);
        MakePlayer();
        if (c.alreadyDead) player->Die({0, 0, 1}, false);
        const int respawnsBefore = flow.respawns;
        movement->ZeroVelocity();
        player->GodMode = c.godMode;
        LogCapture log;
        player->Die({0, 30, -40}, true);
        if (c.godMode || c.alreadyDead) {
            EXPECT_EQ(flow.respawns, respawnsBefore);
            EXPECT_EQ(movement->Force(), Vector3::zero());
            EXPECT_FALSE(log.Contains("Player died"));
            EXPECT_EQ(player->IsDead(), c.alreadyDead);
        } else {
            EXPECT_TRUE(player->IsDead());
            EXPECT_EQ(flow.respawns, 1);
            EXPECT_TRUE(flow.lastBlood);
            EXPECT_TRUE(log.Contains("Player died (with blood)"));
            // The push is flat, as long as the whole force.
            EXPECT_NEAR(movement->Force().z, -50.0f, 1e-3f);
            EXPECT_NEAR(movement->Force().y, 0.0f, 1e-6f);
            EXPECT_FALSE(rig.vr->UseGravity());
            EXPECT_TRUE(rig.vr->IsMovementBlocked());
        }
        Object::DestroyImmediate(rig.body);
        Frames(1);
    }
}

TEST_F(PlayerTest, ASecondHitInsideTheCooldownKillsWithBloodAndARespawnStartsAFreshLife) {
    MakePlayer();
    // The first blow of a life only pushes, even right after the clock started.
    ASSERT_LT(Time::time(), player->HitCooldown());
    EXPECT_TRUE(player->Hit({3, 4, 0}, 10));
    EXPECT_FALSE(player->IsDead());
    EXPECT_NEAR(movement->Force().x, 10.0f, 1e-4f);  // the blow's flat direction at its full force
    EXPECT_NEAR(movement->Force().y, 0.0f, 1e-6f);
    Frames(60);  // 1 s: inside the 2 s cooldown
    EXPECT_FALSE(player->Hit({0, 0, 1}, 10));
    EXPECT_TRUE(player->IsDead());
    EXPECT_EQ(flow.respawns, 1);
    EXPECT_TRUE(flow.lastBlood);
    // Dead, the blows land on nothing.
    EXPECT_FALSE(player->Hit({0, 0, 1}, 10));
    EXPECT_EQ(flow.respawns, 1);
    player->Respawn();
    EXPECT_TRUE(player->Hit({0, 0, 1}, 10));
    Frames(60 * 2 + 6);  // past the cooldown: a blow pushes again
    EXPECT_TRUE(player->Hit({0, 0, 1}, 10));
    EXPECT_FALSE(player->IsDead());
}

// The real body under the rig: a blow's knock-back and a drop off a ledge close the comfort vignette while
// they carry the view, standing still it opens again.
TEST_F(PlayerTest, AKnockBackAndAFallRaiseTheComfortVignetteStandingStillDoesNot) {
    PlayerPrefs::SetInt("ComfortVignette", 1);
    // A 1 m ledge: the player stands on a block whose edge is 0.5 behind him.
    GameObject* ledge = GameObject::Create("Ledge");
    ledge->transform().SetPosition({0, 0.5f, 10});
    ledge->AddComponent<BoxCollider>()->SetSize({4, 1, 4});
    MakePlayer({0, 1.9f, 8.5f});
    Image* vignette = rig.vr->comfortVignette();
    ASSERT_NE(vignette, nullptr);
    Frames(30);
    EXPECT_EQ(vignette->color().a, 0.0f);
    EXPECT_TRUE(movement->IsGrounded());

    // A blow from the front throws him back along -z: off the ledge, so both the push and the fall count.
    ASSERT_TRUE(player->Hit({0, 0, -1}, 10));
    float highest = 0;
    bool fell = false;
    for (int f = 0; f < 30; ++f) {
        Frames(1);
        highest = std::max(highest, vignette->color().a);
        fell |= !movement->IsGrounded();
    }
    EXPECT_TRUE(fell);
    EXPECT_NEAR(highest, VRController::kVignetteMaxAlpha, 1e-3f);
    // Landed, with the push run down: the view opens again.
    Frames(120);
    EXPECT_LT(rig.position().y, 1.0f);
    EXPECT_EQ(vignette->color().a, 0.0f);

    // A blow on flat ground alone closes it too.
    Frames(60 * 2);
    ASSERT_TRUE(player->Hit({1, 0, 0}, 10));
    Frames(12);
    EXPECT_GT(vignette->color().a, 0.4f);
    EXPECT_TRUE(movement->IsGrounded());
}

TEST_F(PlayerTest, ADeathClosesTheEquipmentAndTheExitPromptBeforeTheZonesGo) {
    MakePlayer();
    Equipment* equipment = MakePanel().equipment;
    Frames(1);
    equipment->AddToEquipment(MakeItem(Equipment_ID::EID_Key));
    int mechanismCalls = 0;
    equipment->Show(
        [&](Equipment_ID) {
            ++mechanismCalls;
            return EquipmentOnUseReturn::USED_AND_HIDE;
        },
        nullptr, [&] { ++mechanismCalls; }, [&] { ++mechanismCalls; }, nullptr, false);
    ASSERT_TRUE(equipment->IsShown);
    flow.exitPromptShown = true;
    player->Die({1, 0, 0}, false);
    EXPECT_FALSE(equipment->IsShown);
    EXPECT_EQ(mechanismCalls, 0) << "the mechanism behind the panel is about to unload";
    EXPECT_EQ(flow.exitPromptHides, 1);
    EXPECT_EQ(flow.respawns, 1);
    EXPECT_FALSE(flow.lastBlood);
}

TEST_F(PlayerTest, ARespawnFacesTheRespawnYawWhateverTheHeadIsTurnedTo) {
    MakePlayer();
    for (float headYaw : {0.0f, 40.0f, -130.0f}) {
        SCOPED_TRACE(headYaw);
        rig.camera->SetLocalRotation(Quaternion::Euler(10, headYaw, 0));  // what the tracking put there
        player->SetRespawnDirection({2, 0.9f, 5}, Quaternion::Euler(0, 90, 0));
        player->Die({1, 0, 0}, false);
        player->Respawn();
        EXPECT_FALSE(player->IsDead());
        EXPECT_LT(AngleBetweenYaws(YawOf(*rig.camera), 90.0f), 0.01f);
        EXPECT_LT(Vector3::Distance(rig.body->transform().position(), {2, 0.9f, 5}), 1e-4f);
        EXPECT_EQ(movement->Force(), Vector3::zero());
        EXPECT_EQ(movement->CurrentVelocity(), Vector3::zero());
    }
}

TEST_F(PlayerTest, TheHandIsAnnouncedOnlyWhenItChanges) {
    MakePlayer();
    std::vector<Player::MainHandEnum> heard;
    player->OnSetHand.AddListener([&](Player::MainHandEnum h) { heard.push_back(h); });
    player->SetMainHand(Player::MainHandEnum::Right);  // already so
    EXPECT_TRUE(heard.empty());
    player->SetMainHand(Player::MainHandEnum::Left);
    player->SetMainHand(Player::MainHandEnum::Left);
    ASSERT_TRUE(MxDebugMenu::RunCommand("Commands/Change hand"));
    EXPECT_EQ(heard, (std::vector{Player::MainHandEnum::Left, Player::MainHandEnum::Right}));
    EXPECT_EQ(player->MainHand(), Player::MainHandEnum::Right);
}

TEST_F(PlayerTest, TheKillVolumeTakesOnlyThePlayerAndThenSwitchesOff) {
    MakePlayer();
    GameObject* pit = GameObject::Create("Pit");
    auto* trigger = pit->AddComponent<DeathTrigger>();
    GameObject* crate = GameObject::Create("Crate");
    trigger->ColliderEntered(*crate);
    EXPECT_TRUE(pit->activeSelf());
    EXPECT_FALSE(player->IsDead());
    LogCapture log;
    trigger->ColliderEntered(*rig.body);
    EXPECT_TRUE(player->IsDead());
    EXPECT_TRUE(log.Contains("Player died (no blood)"));
    EXPECT_FALSE(flow.lastBlood);
    EXPECT_FALSE(pit->activeSelf());
    // Sideways to the gaze: with the rig looking along +z, the push is along x.
    EXPECT_GT(std::fabs(movement->Force().x), 0.5f);
    EXPECT_NEAR(movement->Force().z, 0.0f, 1e-4f);
}

TEST_F(PlayerTest, AFallIntoTheKillVolumeOnARealCapsuleKills) {
    MakePlayer({0, 5.0f, 0});
    GameObject* pit = GameObject::Create("Pit");
    pit->transform().SetPosition({0, 1.0f, 0});
    auto* box = pit->AddComponent<BoxCollider>();
    box->SetSize({2, 1, 2});
    box->SetIsTrigger(true);
    pit->AddComponent<DeathTrigger>();
    for (int i = 0; i < 120 && !player->IsDead(); ++i) Frames(1);
    EXPECT_TRUE(player->IsDead());
    EXPECT_FALSE(pit->activeSelf());
}

class PlayerPlacerTest : public PlayerTest {
protected:
    PlayerPlacer* Placer(Vector3 at, float yaw, bool everyTime) {
        GameObject* go = GameObject::Create("Placer");
        go->SetActive(false);
        go->transform().SetPosition(at);
        go->transform().SetRotation(Quaternion::Euler(0, yaw, 0));
        auto* p = go->AddComponent<PlayerPlacer>();
        FieldOf<bool>(p, "_placeEveryTime") = everyTime;
        go->SetActive(true);
        return p;
    }
    Fader* MakeFader() {
        GameObject* go = GameObject::Create("Fader");
        go->AddComponent<Image>();
        return go->AddComponent<Fader>();
    }
};

TEST_F(PlayerPlacerTest, OnlyTheFirstPlacerInTheFirstHalfSecondPlacesUnlessMarked) {
    MakePlayer();
    PlayerPlacer::ResetPlaced();
    Placer({3, 0.9f, 0}, 90, false);
    Frames(1);
    EXPECT_TRUE(PlayerPlacer::Placed());
    EXPECT_LT(Vector3::Distance(rig.body->transform().position(), {3, 0.9f, 0}), 1e-3f);
    EXPECT_LT(AngleBetweenYaws(YawOf(*rig.head), 90), 0.01f);
    // A second one, in time but after the first: nothing.
    Placer({-3, 0.9f, 0}, 0, false);
    Frames(1);
    EXPECT_GT(rig.body->transform().position().x, 2.5f);
    // Past the half second, an unmarked one does nothing even in a fresh run; a marked one places once.
    Frames(40);
    ASSERT_GE(Time::time(), PlayerPlacer::PLACE_WINDOW);
    PlayerPlacer::ResetPlaced();
    Placer({-3, 0.9f, 0}, 0, false);
    Frames(1);
    EXPECT_GT(rig.body->transform().position().x, 2.5f);
    PlayerPlacer* marked = Placer({0, 0.9f, 6}, 180, true);
    Frames(1);
    EXPECT_LT(Vector3::Distance(rig.body->transform().position(), {0, 0.9f, 6}), 1e-3f);
    rig.body->transform().SetPosition({0, 0.9f, 0});
    Frames(2);
    EXPECT_LT(rig.body->transform().position().z, 1.0f) << "the mark is spent after one placement";
    EXPECT_TRUE(marked->enabled());
}

TEST_F(PlayerPlacerTest, MovementComesBackWithThePictureOrAtOnceWhenNoFadeCanRun) {
    struct Case {
        const char* name;
        bool fader;
        bool busy;
    };
    for (const Case& c : {Case{"idle fader", true, false}, Case{"no fader", false, false},
                          Case{"busy fader", true, true}}) {
        SCOPED_TRACE(c.name);
        MakePlayer();
        Fader* fader = c.fader ? MakeFader() : nullptr;
        Frames(1);
        if (c.busy) fader->StartFade(nullptr, nullptr, nullptr, 0.1f, 0, false);
        PlayerPlacer::ResetPlaced();
        PlayerPlacer* placer = Placer({1, 0.9f, 1}, 0, true);
        Frames(1);
        if (c.fader && !c.busy) {
            EXPECT_TRUE(rig.vr->IsMovementBlocked());
            EXPECT_GT(fader->Alpha(), 0.9f);
            Frames(90);  // the fade from black at speed 1
            EXPECT_FALSE(fader->IsFading());
        }
        EXPECT_FALSE(rig.vr->IsMovementBlocked());
        Object::DestroyImmediate(rig.body);
        if (fader) Object::DestroyImmediate(&fader->gameObject());
        Object::DestroyImmediate(&placer->gameObject());
        Frames(1);
    }
}

TEST_F(PlayerTest, TheViewDistanceReachesEveryCameraOfTheRigAndOnlyForThePlayer) {
    MakePlayer();
    GameObject* go = GameObject::Create("Outdoors");
    auto* far = go->AddComponent<SetCameraFarOnTrigger>();
    FieldOf<float>(far, "_farValue") = 100;
    far->ColliderEntered(*GameObject::Create("Crate"));
    std::vector<Camera*> cameras;
    rig.camera->gameObject().GetComponentsInChildren<Camera>(cameras, true);
    ASSERT_EQ(cameras.size(), 3u);  // the camera and its two eyes
    for (Camera* cam : cameras) EXPECT_NE(cam->farClipPlane, 100);
    far->ColliderEntered(*rig.body);
    for (Camera* cam : cameras) EXPECT_EQ(cam->farClipPlane, 100);
}

TEST_F(PlayerTest, TheLadderCountsPlayerBodiesOnlyWhileEnabledAndForgetsOnEnable) {
    MakePlayer();
    auto* ladder = GameObject::Create("Ladder")->AddComponent<Ladder>();
    GameObject* crate = GameObject::Create("Crate");
    ladder->ColliderEntered(*rig.body);
    ladder->ColliderEntered(*crate);
    EXPECT_EQ(ladder->PlayerTriggerEnterCount(), 1);
    ladder->SetEnabled(false);
    ladder->ColliderLeft(*rig.body);
    EXPECT_EQ(ladder->PlayerTriggerEnterCount(), 1);
    ladder->SetEnabled(true);
    EXPECT_EQ(ladder->PlayerTriggerEnterCount(), 0);
}

TEST_F(PlayerTest, ThePhotoHintsOnceWhenLookedAtFromNearAndStaysSwitchedOffInItsSave) {
    MakePlayer();
    auto* hints = GameObject::Create("Hints")->AddComponent<HintSystem>();
    GameObject* picture = GameObject::Create("Photo");
    picture->SetLayer(LayerManager::WalletLayer());
    picture->transform().SetPosition({0, 1.6f, 3.5f});  // the eye is at 1.6, looking along +z
    picture->AddComponent<BoxCollider>()->SetSize({0.6f, 0.4f, 0.05f});
    auto* photo = picture->AddComponent<Photo>();
    photo->UniqueID = "Test/Photo";
    Frames(3);
    EXPECT_TRUE(photo->enabled()) << "3.475 away: out of reach";
    picture->transform().SetPosition({0, 1.6f, 2.5f});
    Frames(2);
    EXPECT_EQ(std::count(hints->requestedKeys().begin(), hints->requestedKeys().end(), std::string("photo-saw")), 2);
    EXPECT_FALSE(photo->enabled());
    photo->SaveState();
    EXPECT_NE(flow.saved.find("\"_enabled\": false"), std::string::npos) << flow.saved;
}

}  // namespace
}  // namespace bw::test
