// The small core components: timed destruction, animator speed, self-removing markers, layers.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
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

// The animator already advances on the engine's scaled frame step; the setter only makes up the difference
// to the game's step (the hitch cap), so slow motion slows an animation once, not twice.
TEST_F(CoreMarkersTest, AnimatorFollowsTheGameStep) {
    struct Speed {
        float gameStep, engineStep, speed;
    };
    const Speed speeds[] = {{1 / 60.0f, 1 / 60.0f, 1}, {0.3f / 60, 0.3f / 60, 1}, {0.1f, 0.15f, 0.1f / 0.15f},
                            {0, 1 / 60.0f, 1}, {0.02f, 0, 1}};
    for (const Speed& c : speeds) EXPECT_NEAR(AnimatorSpeedSetter::SpeedFor(c.gameStep, c.engineStep), c.speed, 1e-5f);

    auto clip = AnimationClip::FromJson(
        R"({"length": 100, "tracks": [{"path": "Bone", "position": [[0, 0, 0, 0], [100, 1, 0, 0]]}]})", "Long", nullptr);
    ASSERT_TRUE(clip);
    auto controller = AnimatorController::FromJson(
        R"({"layers": [{"name": "Base", "states": [{"name": "Play", "clip": "Long"}]}]})", "Test",
        [&](std::string_view) { return clip; }, nullptr);
    ASSERT_TRUE(controller);
    struct Case {
        const char* what;
        float timeScale;
        std::vector<double> frames;  // real seconds each
        double played;               // seconds of the clip after them
    } cases[] = {
        {"normal time", 1, std::vector<double>(30, 1 / 60.0), 0.5},
        {"slow motion", 0.3f, std::vector<double>(60, 1 / 60.0), 0.3},
        {"slow motion at 30 fps", 0.3f, std::vector<double>(30, 1 / 30.0), 0.3},
        // A run of long frames: the game advances by its cap, 0.1 s, and so does the animation. The first
        // long frame is a hitch the game skips; the speed is then 1 and the animation takes the engine's step.
        {"long frames", 1, {0.15, 0.15, 0.15}, 0.15 + 0.1 + 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Time::SetTimeScale(1);
        GameObject* go = GameObject::Create("Zombie");
        GameObject::Create("Bone", &go->transform());
        auto* animator = go->AddComponent<Animator>();
        animator->SetController(controller);
        go->AddComponent<AnimatorSpeedSetter>();
        Frames(2);
        const float before = animator->GetCurrentAnimatorStateInfo(0).normalizedTime * 100;
        Time::SetTimeScale(c.timeScale);
        for (double dt : c.frames) Frames(1, dt);
        const float played = animator->GetCurrentAnimatorStateInfo(0).normalizedTime * 100 - before;
        EXPECT_NEAR(played, c.played, 2e-3);
        Object::Destroy(go);
        Time::SetTimeScale(1);
        Frames(1);
    }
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
