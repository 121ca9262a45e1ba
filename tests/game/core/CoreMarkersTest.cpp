// The small core components: timed destruction, animator speed, self-removing markers, layers.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/anim/Animator.h"
#include "game/core/AnimatorSpeedSetter.h"
#include "game/core/DestroyInTime.h"
#include "game/core/LayerManager.h"
#include "game/core/Waypoint.h"

namespace bw::test {

using CoreMarkersTest = ClockTest;

TEST_F(CoreMarkersTest, DestroyInTimeCountsPhysicsStepsFromEachEnable) {
    GameObject* home = GameObject::Create("Home");
    GameObject* spark = GameObject::Create("Spark", &home->transform());
    GameObject* holder = GameObject::Create("Holder");
    spark->transform().SetParent(&holder->transform());
    auto* d = spark->AddComponent<DestroyInTime>();
    d->Time = 0.1f;  // five fixed steps of 0.02 s
    d->ShouldDestroy = false;
    d->RestoreParent = true;
    d->ParentToRestore = &home->transform();
    Frames(3, 0.02);
    EXPECT_TRUE(spark->activeSelf());
    Frames(3, 0.02);
    EXPECT_FALSE(spark->activeSelf());
    EXPECT_EQ(spark->transform().parent(), &home->transform());

    // Reused: counts again from zero after being enabled.
    spark->SetActive(true);
    Frames(4, 0.02);
    EXPECT_TRUE(spark->activeSelf());
    d->ShouldDestroy = true;
    Ref<GameObject> ref = spark;
    Frames(3, 0.02);
    EXPECT_FALSE(ref);
}

TEST_F(CoreMarkersTest, AnimatorFollowsTheGameStep) {
    struct Case {
        float dt, target, speed;
    };
    const Case cases[] = {{1 / 60.0f, 1 / 60.0f, 1}, {0.3f / 60, 1 / 60.0f, 0.3f}, {0.02f, 0.01f, 2},
                          {0, 1 / 60.0f, 1}, {0.02f, 0, 1}};
    for (const Case& c : cases) EXPECT_NEAR(AnimatorSpeedSetter::SpeedFor(c.dt, c.target), c.speed, 1e-5f);

    GameObject* go = GameObject::Create("Zombie");
    auto* animator = go->AddComponent<Animator>();
    go->AddComponent<AnimatorSpeedSetter>();
    Frames(2, 1 / 60.0);
    Time::SetTimeScale(0.3f);
    Frames(1, 1 / 60.0);
    EXPECT_NEAR(animator->speed(), 0.3f, 1e-4f);
}

TEST_F(CoreMarkersTest, SelfRemovingMarkers) {
    GameObject* nav = GameObject::Create("NavOnly");
    nav->AddComponent<InvisibleNavmesh>();
    Ref<GameObject> navRef = nav;
    GameObject* dev = GameObject::Create("DevOnly");
    dev->AddComponent<DisableOnProduction>();
    EXPECT_FALSE(dev->activeSelf());
    Frames(1);
    EXPECT_FALSE(navRef);
}

TEST(LayerManager, ResolvesTheGameLayersByName) {
    LayerManager::ResetCache();
    struct Case {
        int (*get)();
        const char* name;
    };
    const Case cases[] = {{LayerManager::DefaultLayer, "Default"},     {LayerManager::PlayerLayer, "Player"},
                          {LayerManager::ZombieLayer, "Zombie"},       {LayerManager::DoorLayer, "Door"},
                          {LayerManager::InteractionPointLayer, "InteractionPoint"},
                          {LayerManager::InteractionButtonLayer, "InteractionButton"},
                          {LayerManager::PickupsLayer, "Pickups"},     {LayerManager::SwitchLayer, "Switch"},
                          {LayerManager::HeadLayer, "Head"},           {LayerManager::BodyLayer, "Body"},
                          {LayerManager::EquipmentLayer, "Equipment"}, {LayerManager::WalletLayer, "Wallet"},
                          {LayerManager::EnemyInteractionLayer, "EnemyInteraction"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(), LayerMask::NameToLayer(c.name)) << c.name;
        EXPECT_GE(c.get(), 0) << c.name;
    }
}

}  // namespace bw::test
