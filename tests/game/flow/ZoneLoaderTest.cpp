// Zone streaming: the loader's lists and callbacks, and the zone volumes' counting and unload timing.
#include <functional>

#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "game/support/SpineFixture.h"

namespace bw {
namespace {
using test::SpineTest;

class ZoneLoaderTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        // A zone already there keeps the loader from starting the intro.
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("C"));
        loader = MakeLoader();
        ASSERT_EQ(loader->GetLoadedScenes(), std::vector<std::string>{"C"});
    }
    bool LoadAndWait(const std::string& level) {
        loader->Load(level);
        return FramesUntil([&] { return loader->IsSceneLoaded(level); });
    }
    ZoneLoader* loader = nullptr;
};

TEST_F(ZoneLoaderTest, LoadListsTheZoneOnlyOnceItIsLoadedAndDropsUnknownOrRepeatedRequests) {
    int calls = 0;
    EXPECT_TRUE(loader->Load("A", [&] { ++calls; }));
    EXPECT_TRUE(loader->IsLoading("A"));
    EXPECT_FALSE(loader->IsSceneLoaded("A"));
    // Loading or loaded: a new request is dropped and its callback never runs.
    EXPECT_FALSE(loader->Load("A", [&] { calls += 100; }));
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(loader->IsLoading("A"));
    EXPECT_FALSE(loader->Load("A", [&] { calls += 100; }));
    EXPECT_FALSE(loader->Load("Elsewhere", [&] { calls += 100; }));
    EXPECT_FALSE(loader->Unload("Elsewhere"));
    Frames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loader->GetLoadedScenes(), (std::vector<std::string>{"C", "A"}));
}

TEST_F(ZoneLoaderTest, UnloadAllWithNothingLoadedCallsBackInTheSameCall) {
    loader->UnloadAll();
    ASSERT_TRUE(FramesUntil([&] { return loader->GetLoadedScenes().empty(); }));
    int calls = 0;
    loader->UnloadAll([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loader->taskCount(), 0u);
}

TEST_F(ZoneLoaderTest, UnloadAllCallsBackOnceAfterEveryZoneHasGone) {
    ASSERT_TRUE(LoadAndWait("A"));
    ASSERT_TRUE(LoadAndWait("B"));
    int calls = 0;
    bool allGoneAtCallback = false;
    loader->UnloadAll([&] {
        ++calls;
        allGoneAtCallback = !Loaded("A") && !Loaded("B") && !Loaded("C") && loader->GetLoadedScenes().empty();
    });
    // Listed until their unload is through.
    EXPECT_TRUE(loader->IsSceneLoaded("A"));
    ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allGoneAtCallback);
}

// Runs a call in its Update, ahead of the zone loader, so that the loader polls new tasks in the same frame.
class EarlyCall : public Behaviour {
    BW_COMPONENT(EarlyCall, Behaviour)
public:
    static constexpr int ExecutionOrder = -500;
    std::function<void()> call;

protected:
    void Update() override {
        if (auto c = std::move(call)) c();
        call = nullptr;
    }
};

TEST_F(ZoneLoaderTest, UnloadAllWaitsForEveryZoneWhenTheLastListedGoesFirst) {
    ASSERT_TRUE(LoadAndWait("A"));
    ASSERT_TRUE(LoadAndWait("B"));
    // "B", the last listed, is already gone from the engine, so its unload completes at the first poll; the
    // others are still going away then.
    SceneManager::UnloadSceneAsync("B");
    ASSERT_TRUE(FramesUntil([&] { return !Loaded("B"); }));
    ASSERT_EQ(loader->GetLoadedScenes(), (std::vector<std::string>{"C", "A", "B"}));
    int calls = 0;
    bool allGoneAtCallback = false;
    GameObject::Create("Early")->AddComponent<EarlyCall>()->call = [&] {
        loader->UnloadAll([&] {
            ++calls;
            allGoneAtCallback = !Loaded("A") && !Loaded("C") && loader->GetLoadedScenes().empty();
        });
    };
    ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allGoneAtCallback);
}

TEST_F(ZoneLoaderTest, UnloadAllTakesAZoneStillLoadingWithIt) {
    ASSERT_TRUE(LoadAndWait("A"));
    int loads = 0, unloads = 0;
    ASSERT_TRUE(loader->Load("B", [&] { ++loads; }));
    ASSERT_TRUE(loader->IsLoading("B"));
    loader->UnloadAll([&] { ++unloads; });
    ASSERT_TRUE(FramesUntil([&] { return unloads > 0; }));
    EXPECT_EQ(loads, 1);  // the load that was asked for did finish before it went
    Frames(10);
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(Loaded("B"));
    EXPECT_FALSE(Loaded("A"));
    EXPECT_TRUE(loader->GetLoadedScenes().empty());
    EXPECT_FALSE(loader->IsLoading("B"));
    EXPECT_EQ(loader->taskCount(), 0u);
}

TEST_F(ZoneLoaderTest, AZoneAskedForAgainWhileUnloadAllWaitsForItsLoadComesBack) {
    ASSERT_TRUE(loader->Load("B"));
    bool unloaded = false;
    int reloads = 0;
    loader->UnloadAll([&] { unloaded = true; });
    // A respawn asks for it before its first load is even through.
    EXPECT_TRUE(loader->Load("B", [&] { ++reloads; }));
    ASSERT_TRUE(FramesUntil([&] { return reloads > 0; }));
    EXPECT_TRUE(unloaded);
    Frames(5);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(Loaded("B"));
    EXPECT_EQ(loader->GetLoadedScenes(), std::vector<std::string>{"B"});
}

TEST_F(ZoneLoaderTest, LoadAbsoluteOfALoadedZoneUnloadsItFirstAndLoadsItAgain) {
    ASSERT_TRUE(LoadAndWait("A"));
    auto* before = test::Find<test::TestDoors>();
    Ref<test::TestDoors> first = before;
    int calls = 0;
    loader->LoadAbsolute("A", [&] { ++calls; });
    ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
    EXPECT_EQ(loader->GetLoadedScenes(), std::vector<std::string>{"A"});
    EXPECT_FALSE(first);  // a fresh copy of the zone
    EXPECT_TRUE(Loaded("A"));
    EXPECT_FALSE(Loaded("C"));
}

TEST_F(ZoneLoaderTest, TasksFinishingInOneFrameRunTheirCallbacksInListOrder) {
    std::vector<std::string> order;
    std::vector<int64_t> frames;
    loader->Load("A", [&] { order.push_back("A"); frames.push_back(Time::frameCount()); });
    loader->Load("B", [&] { order.push_back("B"); frames.push_back(Time::frameCount()); });
    // Both scenes are built before the loader polls again.
    SceneManager::FinishPendingLoads();
    Frames(1);
    ASSERT_EQ(order, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(loader->GetLoadedScenes(), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(ZoneLoaderTest, ATaskAddedByACallbackIsPolledInTheSamePass) {
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));  // loaded behind the loader's back
    int64_t loadedAt = -1, chainedAt = -2;
    loader->Load("B", [&] {
        loadedAt = Time::frameCount();
        // "A" is already in the engine: its task finishes at its first poll, in this same walk.
        loader->Load("A", [&] { chainedAt = Time::frameCount(); });
    });
    ASSERT_TRUE(FramesUntil([&] { return chainedAt >= 0; }));
    EXPECT_EQ(loadedAt, chainedAt);
}

TEST_F(ZoneLoaderTest, RespawnLoadsEachZoneOnceAndCallsBackExactlyOnce) {
    ASSERT_TRUE(LoadAndWait("A"));
    ASSERT_TRUE(LoadAndWait("B"));
    // Prepared twice (an interrupted respawn): the list is replaced, not doubled.
    loader->PrepareForRespawn();
    loader->PrepareForRespawn();
    EXPECT_EQ(loader->loadedLevelsBeforeDeath(), (std::vector<std::string>{"C", "A", "B"}));
    bool unloaded = false;
    loader->UnloadAll([&] { unloaded = true; });
    ASSERT_TRUE(FramesUntil([&] { return unloaded; }));
    int calls = 0;
    bool allThere = false;
    loader->Respawn([&] {
        ++calls;
        allThere = loader->IsSceneLoaded("A") && loader->IsSceneLoaded("B") && loader->IsSceneLoaded("C");
    });
    EXPECT_TRUE(loader->loadedLevelsBeforeDeath().empty());
    ASSERT_TRUE(FramesUntil([&] { return calls > 0; }));
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allThere);
}

TEST_F(ZoneLoaderTest, RespawnWithNothingToLoadCallsBackAtOnce) {
    int calls = 0;
    loader->Respawn([&] { ++calls; });  // empty list
    EXPECT_EQ(calls, 1);
    loader->PrepareForRespawn();  // only "C", which stays loaded: its load is dropped
    loader->Respawn([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(ZoneLoaderTest, EnteringAgainDuringTheUnloadBringsTheZoneBackWithOneUnload) {
    ASSERT_TRUE(LoadAndWait("A"));
    int unloads = 0, loads = 0;
    EXPECT_TRUE(loader->Unload("A", [&] { ++unloads; }));
    size_t tasks = loader->taskCount();
    // Repeated unload requests join the one in flight.
    EXPECT_TRUE(loader->Unload("A", [&] { ++unloads; }));
    EXPECT_TRUE(loader->Unload("A"));
    EXPECT_EQ(loader->taskCount(), tasks);
    // The player walks back in before the unload is through.
    EXPECT_TRUE(loader->Load("A", [&] { ++loads; }));
    ASSERT_TRUE(FramesUntil([&] { return loads > 0; }));
    EXPECT_EQ(unloads, 2);
    EXPECT_TRUE(loader->IsSceneLoaded("A"));
    EXPECT_TRUE(Loaded("A"));
    Frames(5);
    EXPECT_TRUE(Loaded("A"));
}

class ZoneVolumeTest : public ZoneLoaderTest {
protected:
    void SetUp() override {
        ZoneLoaderTest::SetUp();
        GameObject* go = GameObject::Create("Zone_A");
        go->SetActive(false);
        volume = go->AddComponent<ZoneVolume>();
        const TypeInfo& t = volume->GetTypeInfo();
        *static_cast<std::string*>(t.FindField("_zone")->Addr(static_cast<Component*>(volume))) = "A";
        *static_cast<LayerMask*>(t.FindField("_zoneActivationLayers")->Addr(static_cast<Component*>(volume))) =
            LayerMask::GetMask({"Player"});
        go->SetActive(true);
        body = GameObject::Create("Body");
        body->SetLayer(LayerMask::NameToLayer("Player"));
        head = GameObject::Create("Head");
        head->SetLayer(LayerMask::NameToLayer("Player"));
        other = GameObject::Create("Crate");
    }
    // Frames for `seconds` of game time.
    void Seconds(double s) { Frames(int(s * 60 + 0.5)); }
    ZoneVolume* volume = nullptr;
    GameObject *body = nullptr, *head = nullptr, *other = nullptr;
};

TEST_F(ZoneVolumeTest, TwoCollidersInOneOutKeepsTheZoneAndItGoesTimeToUnloadAfterTheLast) {
    Frames(1);
    volume->ColliderEntered(*other);  // not on an activation layer
    EXPECT_FALSE(loader->IsLoading("A"));
    volume->ColliderEntered(*body);
    volume->ColliderEntered(*head);
    EXPECT_EQ(volume->playerIn(), 2);
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    volume->ColliderLeft(*head);
    Seconds(7);
    EXPECT_TRUE(loader->IsSceneLoaded("A"));
    volume->ColliderLeft(*body);
    volume->ColliderLeft(*body);  // never below zero
    EXPECT_EQ(volume->playerIn(), 0);
    Seconds(4.9);
    EXPECT_TRUE(loader->IsSceneLoaded("A"));
    EXPECT_FALSE(loader->IsUnloading("A"));
    Seconds(0.3);
    EXPECT_TRUE(loader->IsUnloading("A") || !loader->IsSceneLoaded("A"));
    ASSERT_TRUE(FramesUntil([&] { return !loader->IsSceneLoaded("A"); }));
}

TEST_F(ZoneVolumeTest, AZoneLoadedDirectlyWithNobodyInItsVolumeGoesOnceTheTimeHasPassed) {
    // Nobody ever entered: the time counts from game time 0.
    Seconds(3);
    ASSERT_TRUE(LoadAndWait("A"));
    const float loadedAt = Time::time();
    ASSERT_TRUE(FramesUntil([&] { return loader->IsUnloading("A"); }));
    EXPECT_GT(Time::time(), 5.0f);
    EXPECT_LT(Time::time(), std::max(5.1f, loadedAt + 0.05f));
    ASSERT_TRUE(FramesUntil([&] { return !loader->IsSceneLoaded("A"); }));
    // Walking in again brings it back.
    volume->ColliderEntered(*body);
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
}

TEST_F(ZoneVolumeTest, APlayerColliderSwitchedOffInsideCountsAsLeavingSoTheZoneCanGo) {
    // Real physics this time: the volume's trigger box and the player's capsule.
    volume->gameObject().AddComponent<BoxCollider>()->SetIsTrigger(true);
    volume->gameObject().GetComponent<BoxCollider>()->SetSize({6, 4, 6});
    auto* capsule = body->AddComponent<CharacterController>();
    capsule->SetHeight(1.8f);
    capsule->SetRadius(0.3f);
    Frames(2);
    ASSERT_EQ(volume->playerIn(), 1);
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    // Switched off and on inside (a respawn, a cut-scene): out, then in once.
    capsule->SetEnabled(false);
    EXPECT_EQ(volume->playerIn(), 0);
    capsule->SetEnabled(true);
    Frames(2);
    EXPECT_EQ(volume->playerIn(), 1);
    // The player's object deactivated inside: the zone is left, and goes once the time has passed.
    body->SetActive(false);
    EXPECT_EQ(volume->playerIn(), 0);
    Seconds(5.3);
    ASSERT_TRUE(FramesUntil([&] { return !loader->IsSceneLoaded("A"); }));
}

}  // namespace
}  // namespace bw
