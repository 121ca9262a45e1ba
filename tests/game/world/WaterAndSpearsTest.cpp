// What the building does to the player's body: deep water drowns him (at once, or below the surface where a
// boat can carry him, and never after he has left the water alive), and the spears that killed him are taken
// out of the body and the rig when he respawns.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/render/ParticleSystem.h"
#include "game/core/GameFlow.h"
#include "game/core/LayerManager.h"
#include "game/player/MovementComponent.h"
#include "game/player/Player.h"
#include "game/presentation/SoundManager.h"
#include "game/support/ClockFixture.h"
#include "game/support/RigFixture.h"
#include "game/world/Register.h"
#include "game/world/TrapSpear.h"
#include "game/world/Water.h"
#include "game/world/WaterDeathTrigger.h"

namespace bw::test {
namespace {

struct CountingFlow : GameFlow {
    bool ShouldObjectLoadState(const std::string&) const override { return false; }
    void SetObjectMet(const std::string&) override {}
    std::string GetObjectState(const SaveItem&) const override { return {}; }
    void SaveObject(const SaveItem&) override {}
    bool PlayerAlive() const override { return true; }
    void Respawn(bool) override { ++respawns; }
    bool IsExitPromptShown() const override { return false; }
    void HideExitPrompt() override {}
    int respawns = 0;
};
CountingFlow* g_flow = nullptr;

class BodyInTheWorldTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        PlayerPrefs::OpenInMemory();
        RegisterWorldComponents();  // installs the spears' reset at respawn
        g_flow = &flow;
        GameFlow::SetLocator([]() -> GameFlow* { return g_flow; });
        GameObject::Create("Sound")->AddComponent<SoundManager>();
        rig = MakeRig<MovementComponent>({0, 0.9f, 0}, true, [&](Rig& r) {
            r.body->SetLayer(LayerManager::PlayerLayer());
            player = r.body->AddComponent<Player>();
            player->UniqueID = "Test/Player";
            player->SetRespawnDirection({0, 0.9f, 0}, Quaternion::identity());
        });
        Frames(2);
    }
    void TearDown() override {
        ClockTest::TearDown();
        GameFlow::SetLocator(nullptr);
        g_flow = nullptr;
        PlayerPrefs::Close();
    }
    // A water volume whose surface stands at `surface`; with a boat on it when asked.
    WaterDeathTrigger* Lake(float surface, bool withBoat, float heightOffset = 0) {
        GameObject* lake = GameObject::Create("Lake");
        lake->SetActive(false);
        auto* water = lake->AddComponent<Water>();
        water->HeightOffset = heightOffset;
        lake->transform().SetPosition({0, surface, 0});
        GameObject* splash = GameObject::Create("SplashTemplate");
        splash->SetActive(false);
        splash->AddComponent<ParticleSystem>();
        auto* trigger = lake->AddComponent<WaterDeathTrigger>();
        FieldOf<Ref<Water>>(trigger, "_water") = water;
        FieldOf<Ref<GameObject>>(trigger, "_splashParticleSystemPrefab") = splash;
        FieldOf<float>(trigger, "_particleSystemOffset") = 0.5f;
        if (withBoat) {
            GameObject* boatObject = GameObject::Create("Boat");
            auto* boat = boatObject->AddComponent<Boat>();
            FieldOf<Ref<Water>>(boat, "_water") = water;
            FieldOf<Ref<Boat>>(trigger, "_boat") = boat;
        }
        lake->SetActive(true);
        return trigger;
    }
    CountingFlow flow;
    Rig rig;
    Player* player = nullptr;
};

TEST_F(BodyInTheWorldTest, WithoutABoatTheWaterDrownsAtOnceWithASplashAndItsSound) {
    WaterDeathTrigger* lake = Lake(0.5f, false);
    ASSERT_NE(lake->Splash(), nullptr);
    EXPECT_FALSE(lake->Splash()->isPlaying());
    lake->ColliderEntered(*GameObject::Create("Crate"));
    Frames(1);
    EXPECT_FALSE(player->IsDead());
    LogCapture log;
    lake->ColliderEntered(*rig.body);
    Frames(1);
    EXPECT_TRUE(player->IsDead());
    EXPECT_TRUE(log.Contains("Player died (no blood)"));
    EXPECT_TRUE(log.Contains("Sound effect: WaterSplash"));
    EXPECT_FALSE(lake->IsChecking());
    EXPECT_TRUE(lake->Splash()->isPlaying());
    const Vector3 at = lake->Splash()->transform().position();
    EXPECT_NEAR(at.y, rig.body->transform().position().y + 0.3f, 1e-4f);
    EXPECT_NEAR(at.z, rig.body->transform().position().z + 0.5f, 1e-4f);  // ahead along the gaze
}

TEST_F(BodyInTheWorldTest, WithABoatOnlySinkingBelowTheSurfaceDrownsAndLeavingAliveEndsTheWatch) {
    // The body's centre stands at 0.9; the surface with its offset at 0.7, then at 1.0.
    WaterDeathTrigger* lake = Lake(0.5f, true, 0.2f);
    lake->ColliderEntered(*rig.body);
    Frames(5);
    EXPECT_FALSE(player->IsDead());
    EXPECT_TRUE(lake->IsChecking());
    // Off the boat and out of the volume, then the water rises over where he stands: he lives.
    lake->ColliderLeft(*rig.body);
    EXPECT_FALSE(lake->IsChecking());
    lake->transform().SetPosition({0, 0.8f, 0});
    FieldOf<Ref<Water>>(lake, "_water")->transform().SetPosition({0, 0.8f, 0});
    Frames(5);
    EXPECT_FALSE(player->IsDead());
    // Back in, below the surface: drowned.
    lake->ColliderEntered(*rig.body);
    Frames(1);
    EXPECT_TRUE(player->IsDead());
    EXPECT_EQ(flow.respawns, 1);
}

TEST_F(BodyInTheWorldTest, ARespawnTakesTheSpearsOutOfTheBodyAndOutOfASeparateRig) {
    // The rig is often the body itself; here a second rig object stands apart to show both are searched.
    GameObject* otherRig = GameObject::Create("OtherRig");
    auto make = [](Transform* under) {
        GameObject* go = GameObject::Create("Spear", under);
        return go->AddComponent<TrapSpear>();
    };
    TrapSpear* inBody = make(rig.head);  // deep under the body
    TrapSpear* inOther = make(&otherRig->transform());
    TrapSpear* elsewhere = make(nullptr);
    player->Die({1, 0, 0}, true);
    player->Respawn();
    EXPECT_EQ(inBody->resetCount(), 1);
    EXPECT_EQ(inBody->transform().parent(), nullptr);
    EXPECT_FALSE(inBody->gameObject().activeSelf());
    EXPECT_EQ(elsewhere->resetCount(), 0);
    EXPECT_TRUE(elsewhere->gameObject().activeSelf());
    // The rig controller of this test is the body, so the other object keeps its spear.
    EXPECT_EQ(inOther->resetCount(), 0);
    // Move the rig controller onto its own object: a respawn now cleans both roots.
    TrapSpear* again = make(&rig.body->transform());
    Object::DestroyImmediate(rig.vr);
    auto* vr = otherRig->AddComponent<VRController>();
    Frames(1);
    ASSERT_EQ(VRController::Instance(), vr);
    player->Respawn();
    EXPECT_EQ(again->resetCount(), 1);
    EXPECT_EQ(inOther->resetCount(), 1);
    EXPECT_FALSE(inOther->gameObject().activeSelf());
}

}  // namespace
}  // namespace bw::test
