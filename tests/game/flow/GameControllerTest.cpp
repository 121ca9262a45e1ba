// The game controller: stored lists, continue offers, time hints, the object-state store and the respawn path.
#include "game/support/SpineFixture.h"
#include "engine/physics/Collider.h"
#include "game/flow/CheckpointTrigger.h"
#include "game/presentation/Fader.h"
#include "game/presentation/HintSystem.h"

namespace bw {
namespace {
using test::SpineTest;
using test::TestDoors;

// Reaches a field by its registered name, private ones included. T must be exactly the field's
// type, since the address is cast without a check, and the name must exist. The object is passed
// as its Component base, which is what Addr gets here.
template <class T, class C>
T& Field(C* c, const char* name) {
    return *static_cast<T*>(c->GetTypeInfo().FindField(name)->Addr(static_cast<Component*>(c)));
}

// Only the full run of three signs separates: "A%%B" stays one piece. Six signs in a row are two
// separators with an empty piece between them, which is dropped.
TEST(GameControllerLists, StoredListsSplitOnTheSeparatorWithoutEmptyPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(GameController::SplitList(""), V{});
    EXPECT_EQ(GameController::SplitList("%%%"), V{});
    EXPECT_EQ(GameController::SplitList("A%%%"), V{"A"});
    EXPECT_EQ(GameController::SplitList("A%%%B/c d%%%"), (V{"A", "B/c d"}));
    EXPECT_EQ(GameController::SplitList("%%%%%%A%%%%%%"), V{"A"});
    EXPECT_EQ(GameController::SplitList("A%%B"), V{"A%%B"});
}

// No Fader is made here, so the controller's fade steps run at once and a test can check the
// result right after the call. A test that needs a running fade adds its own.
class GameControllerTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        gc = MakeController();
        hints = GameObject::Create("Hints")->AddComponent<HintSystem>();
        Frames(1);
    }
    GameController* gc = nullptr;
    HintSystem* hints = nullptr;
};

// A controller that goes while its fade runs (its scene unloaded): the fade's steps never reach it, and the
// screen opens again instead of staying black.
TEST_F(GameControllerTest, AControllerDestroyedMidFadeIsNotCalledAndTheScreenOpens) {
    Fader* fader = GameObject::Create("Fader")->AddComponent<Fader>();
    Frames(1);
    // With a Fader in the scene this only starts the fade; the steps behind it are still to come
    // when the controller is destroyed.
    gc->BackToMenu();
    ASSERT_TRUE(fader->IsFading());
    Object::Destroy(&gc->gameObject());
    // Cleared so that nothing in the test can use the destroyed controller.
    gc = nullptr;
    ASSERT_TRUE(FramesUntil([&] { return !fader->IsFading(); }));
    EXPECT_FLOAT_EQ(fader->Alpha(), 0.0f);
}

TEST_F(GameControllerTest, CheckpointWritesListsEndingInTheSeparatorAndReadsThemBack) {
    // The default "x" tells a key stored as an empty string from a key never written: a checkpoint
    // with nothing to list must still write both keys.
    gc->SaveGameState({});
    EXPECT_EQ(PlayerPrefs::GetString("ObjectsMet", "x"), "");
    EXPECT_EQ(PlayerPrefs::GetString("LoadedSceneNames", "x"), "");
    gc->SetObjectMet("A/Door");
    gc->SetObjectMet("B/Door");
    // Meeting the same door twice keeps one entry, at the place of the first meeting.
    gc->SetObjectMet("A/Door");
    gc->SaveGameState({"A", "B"});
    EXPECT_EQ(PlayerPrefs::GetString("ObjectsMet"), "A/Door%%%B/Door%%%");
    EXPECT_EQ(PlayerPrefs::GetString("LoadedSceneNames"), "A%%%B%%%");
    EXPECT_EQ(PlayerPrefs::GetInt("SAVE"), 1);
    // The checkpoint must have saved the preferences itself, not just set the values in memory.
    EXPECT_FALSE(PlayerPrefs::hasUnsavedChanges());
    // Met after the checkpoint, so loading must drop it: the stored list replaces the one in
    // memory and is not merged into it.
    gc->SetObjectMet("C/Door");
    gc->LoadGameState();
    EXPECT_EQ(gc->objectsMet(), (std::vector<std::string>{"A/Door", "B/Door"}));
    EXPECT_EQ(gc->sceneNamesToLoadAfterContinue(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(GameControllerTest, ContinueIsOfferedFromTheFirstCheckpointUntilANewGameOrTheEnd) {
    EXPECT_FALSE(GameController::CanContinueGame());
    gc->SaveGameState({"A"});
    EXPECT_TRUE(GameController::CanContinueGame());
    // A new game takes the offer away and removes both list keys altogether; an empty string left
    // behind would still count as a key.
    gc->StartNewGame();
    EXPECT_FALSE(GameController::CanContinueGame());
    EXPECT_FALSE(PlayerPrefs::HasKey("ObjectsMet"));
    EXPECT_FALSE(PlayerPrefs::HasKey("LoadedSceneNames"));
    // A second checkpoint brings the offer back, so the check after FinishGame proves that the
    // ending removed it and not the earlier new game.
    gc->SaveGameState({"A"});
    EXPECT_TRUE(GameController::CanContinueGame());
    gc->FinishGame();
    EXPECT_FALSE(GameController::CanContinueGame());
}

TEST_F(GameControllerTest, TwoPassedHintsFireTogetherInListOrder) {
    // The list runs against the order of time: "a" is due at 0.39 s and "b" at 0.35 s. Firing by
    // time would give b, a; the test expects a, b.
    gc->HintsByTime = {{0.39f, "a"}, {0.35f, "b"}, {5.0f, "later"}};
    // Play resumes below both times, so continuing marks neither hint as shown already.
    PlayerPrefs::SetFloat("GameplayTime", 0.3f);
    gc->ContinueGame();  // no fader here: the steps run at once
    Frames(0);
    EXPECT_TRUE(hints->requestedKeys().empty());
    engine->StepWith(0.09);  // one long frame passes both
    EXPECT_EQ(hints->requestedKeys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(gc->HintsByTime[0].Shown && gc->HintsByTime[1].Shown && !gc->HintsByTime[2].Shown);
    // More frames past both times add no request: the Shown flag lets a hint fire once.
    Frames(5);
    EXPECT_EQ(hints->requestedKeys().size(), 2u);
}

TEST_F(GameControllerTest, AHintFiresInTheFrameItsTimeIsReachedExactly) {
    gc->HintsByTime = {{0.5f, "half"}};
    gc->ContinueGame();  // from 0 s of play
    // Frames of 1/32 s add up exactly in binary: the 16th reaches 0.5 s to the bit.
    float firedAt = -1;
    // The bound of 40 frames is 1.25 s of play, so a hint that never fires leaves firedAt at -1
    // and fails the test instead of hanging it.
    for (int i = 0; i < 40 && firedAt < 0; ++i) {
        engine->StepWith(1.0 / 32.0);
        if (!hints->requestedKeys().empty()) firedAt = gc->gameplayTime();
    }
    // Exact equality is meant. A comparison that waited for the time to be passed would fire one
    // frame later, at 0.53125 s.
    EXPECT_EQ(firedAt, 0.5f);
}

TEST_F(GameControllerTest, ContinueMarksOnlyHintsStrictlyBelowTheLoadedTime) {
    // Loaded at 200 s, the hint at 100 counts as seen and is never requested, the one at 200 is
    // still due and fires in the next frame, and the one at 300 waits.
    gc->HintsByTime = {{100, "below"}, {200, "exactly"}, {300, "above"}};
    PlayerPrefs::SetFloat("GameplayTime", 200.0f);
    gc->ContinueGame();
    EXPECT_TRUE(gc->GameStarted());
    EXPECT_TRUE(gc->HintsByTime[0].Shown);
    EXPECT_FALSE(gc->HintsByTime[1].Shown);
    Frames(1);
    EXPECT_EQ(hints->requestedKeys(), std::vector<std::string>{"exactly"});
}

TEST_F(GameControllerTest, PendingSnapshotsAreWhatAnObjectReloadsUntilTheNextCheckpoint) {
    auto* door = GameObject::Create("Door")->AddComponent<TestDoors>();
    door->UniqueID = "Z/Door";
    // The store's key is the object's UniqueID with "_save" behind it. With no snapshot taken yet,
    // GetObjectState hands back this text unchanged.
    PlayerPrefs::SetString("Z/Door_save", "{\"_opened\": false}");
    EXPECT_EQ(gc->GetObjectState(*door), "{\"_opened\": false}");
    door->_opened = true;
    door->SaveState();
    // The snapshot wins over the store; the store itself changes only at a checkpoint.
    EXPECT_NE(gc->GetObjectState(*door).find("\"_opened\": true"), std::string::npos);
    EXPECT_EQ(PlayerPrefs::GetString("Z/Door_save"), "{\"_opened\": false}");
    gc->SaveGameState({});
    EXPECT_NE(PlayerPrefs::GetString("Z/Door_save").find("\"_opened\": true"), std::string::npos);
    // Writing the snapshots to the store does not empty the pending set; the door's entry stays.
    EXPECT_EQ(gc->objectsCurrentState().size(), 1u);
}

TEST_F(GameControllerTest, NewGameForgetsTheLastPlayThroughsSavedFieldsAndSetsItsOwnRespawnPoint) {
    MakePlayer();
    Frames(1);
    GameObject* start = GameObject::Create("Start");
    // The start point differs from the old respawn point in both place and heading (x 25 and 90
    // degrees against x 60 and 180), so a value left over from the last play-through shows in the
    // checks below.
    start->transform().SetPosition({25, 0.9f, 0});
    start->transform().SetEulerAngles({0, 90, 0});
    gc->StartNewGameTransform = &start->transform();
    Equipment::Instance()->AddToEquipment(EquipmentObject{.ID = Equipment_ID::EID_Key});
    // Collected and used are separate records, and the key goes into both, because a reset that
    // cleared only one would leave the other behind. The used list is filled directly through its
    // registered field.
    Field<std::vector<Equipment_ID>>(Equipment::Instance(), "_usedObjects").push_back(Equipment_ID::EID_Key);
    ASSERT_TRUE(Equipment::Instance()->WasUsed(Equipment_ID::EID_Key));
    TorchPlayer::Instance()->Ignite(false, true);
    Player::Instance()->SetRespawnDirection({60, 0.9f, 0}, Quaternion::Euler(0, 180, 0));
    gc->StartNewGame();
    EXPECT_FALSE(Equipment::Instance()->WasCollected(Equipment_ID::EID_Key));
    EXPECT_FALSE(Equipment::Instance()->WasUsed(Equipment_ID::EID_Key));
    EXPECT_FALSE(TorchPlayer::Instance()->IsActive());
    EXPECT_FLOAT_EQ(Player::Instance()->respawnPosition().x, 25);
    // The heading has gone through a quaternion and back, so it is compared with a tolerance.
    EXPECT_NEAR(Player::Instance()->respawnDirection().eulerAngles().y, 90, 1e-3);
    // Setting the respawn point is not enough: the player himself must have been moved to the
    // start as well.
    EXPECT_FLOAT_EQ(Player::Instance()->transform().position().x, 25);
}

// Starts from a finished checkpoint in zone A, so that a test only has to change something and
// call Die() to see what a death restores.
class RespawnTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
        loader = MakeLoader();
        gc = MakeController();
        player = MakePlayer();
        Frames(2);
        door = test::Find<TestDoors>();
        ASSERT_TRUE(door);
        // The last checkpoint: zone A, the door met and closed, the player standing at (3, 0.9, 0).
        player->SetRespawnDirection({3, 0.9f, 0}, Quaternion::identity());
        gc->SaveGameState({"A"});
        // Guards the set-up: the checkpoint is of use only if the zone's door has already reported
        // itself to the controller.
        ASSERT_EQ(PlayerPrefs::GetString("ObjectsMet"), "A/Door%%%");
    }
    // Kills the player and waits until the respawn is over, when the screen may open and he is
    // alive. The zone's objects are built anew on the way, so the old door pointer is dead and is
    // looked up again. A failed ASSERT in here leaves only this helper, not the calling test.
    void Die() {
        player->Die(Vector3(), false);
        ASSERT_TRUE(FramesUntil([&] { return gc->canFadeIn() && !player->IsDead(); }));
        door = test::Find<TestDoors>();
        ASSERT_TRUE(door);
    }
    ZoneLoader* loader = nullptr;
    GameController* gc = nullptr;
    Player* player = nullptr;
    TestDoors* door = nullptr;
};

TEST_F(RespawnTest, AZoneLeftAndEnteredAgainKeepsItsChangesButADeathBringsBackTheCheckpoint) {
    door->_opened = true;  // opened after the checkpoint
    bool gone = false;
    // Unloading takes several frames; the callback sets the flag that the test waits on before it
    // loads the zone again.
    loader->Unload("A", [&] { gone = true; });
    ASSERT_TRUE(FramesUntil([&] { return gone; }));
    loader->Load("A");
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    Frames(1);
    // The reloaded zone has a new door object. It is open because the state was kept when the old
    // one went, though no checkpoint has been written since.
    door = test::Find<TestDoors>();
    EXPECT_TRUE(door->_opened);

    Die();
    EXPECT_FALSE(door->_opened);
    // The death throws away the pending snapshot, so the reloaded door gets the stored, closed
    // state.
    EXPECT_TRUE(gc->objectsCurrentState().count("A/Door_save") == 0);
    // The next checkpoint does not write the snapshot of the life that ended.
    gc->SaveGameState({"A"});
    EXPECT_EQ(PlayerPrefs::GetString("A/Door_save").find("\"_opened\": true"), std::string::npos);
    EXPECT_FLOAT_EQ(player->transform().position().x, 3);
}

TEST_F(RespawnTest, OnRespawnIsRaisedOnceBetweenTheUnloadAndTheReload) {
    std::vector<std::string> seen;
    // Each call notes whether zone A is loaded at that moment, so comparing the whole list checks
    // the count and the timing at once. One entry, "zones gone", means a single call after the
    // unload; the later check on A shows the reload came afterwards.
    int id = GameController::AddOnRespawn([&] { seen.push_back(Loaded("A") ? "A still there" : "zones gone"); });
    Die();
    // Subscribers are held statically and the lambda refers to a local of this test, so it must be
    // removed before the test ends.
    GameController::RemoveOnRespawn(id);
    EXPECT_EQ(seen, std::vector<std::string>{"zones gone"});
    EXPECT_TRUE(Loaded("A"));
    EXPECT_EQ(GameController::OnRespawnSubscriberCount(), 0u);
}

TEST_F(RespawnTest, APlayerCarriedByAZoneObjectSurvivesTheZonesUnload) {
    // As a child of the door the player would be destroyed along with the zone, unless the respawn
    // detaches him first.
    player->transform().SetParent(&door->transform(), true);
    // The Ref tells whether the object still exists; the raw pointer would look the same after its
    // destruction.
    Ref<Player> same = player;
    Die();
    ASSERT_TRUE(same);
    EXPECT_EQ(Player::Instance(), same.get());
    EXPECT_EQ(player->transform().parent(), nullptr);
}

TEST_F(RespawnTest, AZoneThatNeverLoadsHoldsTheScreenBlackOnlyForTheBound) {
    // The names fail in two ways: "Missing" is known to both the build list and the loader but has
    // no scene written here, so it is waited for in vain, while "Nowhere" is in neither and is
    // reported as unknown.
    SceneManager::SetBuildList({"MainScene", "Player", "A", "B", "C", "Missing"});
    Field<std::vector<std::string>>(loader, "_allLevels").push_back("Missing");
    // Shortened so that the test runs through both waiting stages in about a second.
    Field<float>(gc, "_zoneWaitSeconds") = 0.5f;
    PlayerPrefs::SetString("LoadedSceneNames", "A%%%Missing%%%Nowhere%%%");
    LogCapture log;
    const float t0 = Time::realtimeSinceStartup();
    player->Die(Vector3(), false);
    // Still black after 20 frames: the missing zone really holds the screen, so the opening that
    // follows comes from the time limit.
    Frames(20);
    EXPECT_FALSE(gc->canFadeIn());
    ASSERT_TRUE(FramesUntil([&] { return gc->canFadeIn(); }));
    EXPECT_TRUE(log.Contains("\"Nowhere\" is unknown"));
    EXPECT_TRUE(log.Contains("loading them"));
    EXPECT_TRUE(log.Contains("the screen opens anyway"));
    EXPECT_FALSE(player->IsDead());
    // Two stages of half a second each, after the zones of the respawn have come back.
    EXPECT_GE(Time::realtimeSinceStartup() - t0, 1.0f);
    // The upper limit is loose to leave room for loading; it shows that the wait ends at all.
    EXPECT_LE(Time::realtimeSinceStartup() - t0, 5.0f);
}

TEST_F(RespawnTest, BackToMenuDuringTheWaitForZonesLeavesThePlayerAtTheMenu) {
    Write("scenes/NewMenu.scene.json", R"({ "scene": "NewMenu", "objects": [] })");
    Field<std::vector<std::string>>(loader, "_allLevels").push_back("NewMenu");
    GameObject* menu = GameObject::Create("Menu");
    menu->transform().SetPosition({-200, 0.9f, 0});
    gc->MainMenuTransform = &menu->transform();
    // A saved zone that will not come soon: the respawn waits.
    SceneManager::SetBuildList({"MainScene", "Player", "A", "B", "C", "NewMenu", "Missing"});
    Field<std::vector<std::string>>(loader, "_allLevels").push_back("Missing");
    // With this as the only saved zone, the respawn has to stop and wait, which is the moment the
    // test wants to interrupt.
    PlayerPrefs::SetString("LoadedSceneNames", "Missing%%%");
    player->Die(Vector3(), false);
    ASSERT_TRUE(FramesUntil([&] { return gc->waitingForZones(); }));
    gc->BackToMenu();
    // Checked before another frame runs: going to the menu ends the wait at once, not when its
    // time is up.
    EXPECT_FALSE(gc->waitingForZones());
    ASSERT_TRUE(FramesUntil([&] { return gc->canFadeIn(); }));
    EXPECT_TRUE(loader->IsSceneLoaded("NewMenu"));
    EXPECT_FALSE(gc->GameStarted());
    // These frames give any leftover step of the respawn time to run; one that did would move the
    // player from x -200 to the checkpoint at 3.
    Frames(30);
    // The interrupted respawn never put the player back on his checkpoint.
    EXPECT_FLOAT_EQ(player->transform().position().x, -200);
    EXPECT_FALSE(player->IsDead());
    EXPECT_TRUE(gc->objectsCurrentState().empty());
}

TEST_F(RespawnTest, CheckpointFiresOnceAndFindsTheZonesAroundIt) {
    GameObject* cpObject = GameObject::Create("CP");
    // Kept inactive while it is built, so the collider and the UniqueID are in place before the
    // trigger comes to life. The zone volume below is built the same way.
    cpObject->SetActive(false);
    cpObject->transform().SetPosition({3, 0.9f, 0});
    cpObject->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    auto* cp = cpObject->AddComponent<CheckpointTrigger>();
    cp->UniqueID = "Main/CP";
    cpObject->SetActive(true);
    Frames(2);
    // No zone volume around it: an empty list.
    cp->ColliderEntered(player->gameObject());
    EXPECT_TRUE(cp->wasEverTriggered());
    EXPECT_EQ(PlayerPrefs::GetString("LoadedSceneNames", "x"), "");
    EXPECT_NE(PlayerPrefs::GetString("Main/CP_save").find("\"_wasEverTriggered\": true"), std::string::npos);
    EXPECT_FLOAT_EQ(player->respawnPosition().x, 3);

    // A volume 3 m away overlaps the cast box (twice the collider's size) but not the collider itself.
    GameObject* v = GameObject::Create("Zone_B");
    v->SetLayer(LayerMask::NameToLayer("Ignore Raycast"));
    v->SetActive(false);
    // The collider spans x 2 to 4 and this volume 5 to 7. A box of twice the size ends at 5, so
    // the volume is met at its very edge; moved further out, it would be missed.
    v->transform().SetPosition({6, 0.9f, 0});
    auto* box = v->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({2, 2, 2});
    Field<std::string>(v->AddComponent<ZoneVolume>(), "_zone") = "B";
    v->SetActive(true);
    Frames(2);
    // The cast is asked directly, because the checkpoint has fired and will not run it again on
    // entry.
    EXPECT_EQ(cp->CastForZones(), std::vector<std::string>{"B"});
    // Fired already: entering again writes nothing.
    PlayerPrefs::DeleteKey("LoadedSceneNames");
    cp->ColliderEntered(player->gameObject());
    EXPECT_FALSE(PlayerPrefs::HasKey("LoadedSceneNames"));
}

// A play-through from its start: new game, death before the first checkpoint, continue, finish.
class PlayThroughTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        SceneManager::SetBuildList({"MainScene", "Player", "A", "B", "C", "NewMenu", "TheBeginning", "ThanksForPlaying"});
        for (const char* z : {"NewMenu", "TheBeginning", "ThanksForPlaying"}) WriteZone(z);
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("NewMenu"));  // the menu is up: no intro
        loader = MakeLoader({"A", "B", "C", "NewMenu", "TheBeginning", "ThanksForPlaying"});
        gc = MakeController();
        player = MakePlayer();
        GameObject* start = GameObject::Create("Start");
        start->transform().SetPosition({25, 0.9f, 0});
        gc->StartNewGameTransform = &start->transform();
        Frames(2);
    }
    bool Settled() { return FramesUntil([&] { return gc->canFadeIn() && !player->IsDead(); }); }
    // Several zones can be loaded at once, each with its own door, so the door is picked by its
    // zone's prefix. Null means the zone's door is not there yet, or no longer; the tests poll on
    // that.
    TestDoors* Door(const std::string& zone) {
        std::vector<TestDoors*> all;
        Object::FindObjectsOfType<TestDoors>(all);
        for (TestDoors* d : all)
            if (d->UniqueID == zone + "/Door") return d;
        return nullptr;
    }
    ZoneLoader* loader = nullptr;
    GameController* gc = nullptr;
    Player* player = nullptr;
};

TEST_F(PlayThroughTest, ADeathBeforeTheFirstCheckpointStartsTheGameOverAsANewOne) {
    gc->StartNewGame();
    ASSERT_TRUE(Settled());
    // The door is waited for separately: the screen may open before the first zone's objects can
    // be found.
    ASSERT_TRUE(FramesUntil([&] { return Door("TheBeginning") != nullptr; }));
    // Before any checkpoint: a lit torch, a key picked up, a door opened, a zone walked into.
    TorchPlayer::Instance()->Ignite(false, true);
    Equipment::Instance()->AddToEquipment(EquipmentObject{.ID = Equipment_ID::EID_Key});
    Door("TheBeginning")->_opened = true;
    ASSERT_TRUE(loader->Load("A"));
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    // Off the start point in both x and z, so that the two position checks at the end can fail.
    player->transform().SetPosition({30, 0.9f, 4});
    // Without a saved checkpoint, the death has to take the path of a new game instead of a
    // reload.
    ASSERT_EQ(PlayerPrefs::GetInt("SAVE", 0), 0);

    player->Die(Vector3(), false);
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(FramesUntil([&] { return Door("TheBeginning") != nullptr; }));
    Frames(2);
    // Everything as a new game has it.
    EXPECT_FALSE(TorchPlayer::Instance()->IsActive());
    EXPECT_FALSE(Equipment::Instance()->WasCollected(Equipment_ID::EID_Key));
    EXPECT_FALSE(Door("TheBeginning")->_opened);
    // Zone A must be gone as well: the list of loaded scenes is compared whole.
    EXPECT_EQ(loader->GetLoadedScenes(), std::vector<std::string>{"TheBeginning"});
    EXPECT_FLOAT_EQ(player->transform().position().x, 25);
    EXPECT_FLOAT_EQ(player->transform().position().z, 0);
    EXPECT_TRUE(gc->GameStarted());
}

TEST_F(PlayThroughTest, ContinueOpensTheScreenOnlyOnceTheMenuHasGone) {
    // Zone A is in place before the continue, so no zone has to be waited for and only the menu's
    // unloading can hold the screen.
    ASSERT_TRUE(loader->Load("A"));
    ASSERT_TRUE(FramesUntil([&] { return loader->IsSceneLoaded("A"); }));
    gc->SaveGameState({"A"});  // a checkpoint in zone A, which is already there
    gc->ContinueGame();        // no fader here: the steps run at once
    bool menuAtOpening = true;
    // The menu is sampled inside the condition, in the very frame the screen may open; a check
    // made later could miss a menu that went just after. It starts as true, so a sample never
    // taken cannot pass.
    ASSERT_TRUE(FramesUntil([&] {
        if (gc->canFadeIn()) menuAtOpening = loader->IsSceneLoaded("NewMenu") || Loaded("NewMenu");
        return gc->canFadeIn();
    }));
    EXPECT_FALSE(menuAtOpening);
    Frames(3);
    EXPECT_FALSE(Loaded("NewMenu"));
    EXPECT_TRUE(Loaded("A"));
}

TEST_F(PlayThroughTest, APlayerCarriedByAZoneObjectAtTheFinishSurvivesTheZonesUnload) {
    gc->StartNewGame();
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(FramesUntil([&] { return Door("TheBeginning") != nullptr; }));
    // On a lift cabin, say, when the finale fires.
    player->transform().SetParent(&Door("TheBeginning")->transform(), true);
    Ref<Player> same = player;
    gc->FinishGame();
    ASSERT_TRUE(FramesUntil([&] { return gc->canFadeIn() && Loaded("ThanksForPlaying"); }));
    Frames(2);
    ASSERT_TRUE(same);
    EXPECT_EQ(Player::Instance(), same.get());
    EXPECT_EQ(player->transform().parent(), nullptr);
    EXPECT_FALSE(Loaded("TheBeginning"));
}

}  // namespace
}  // namespace bw
