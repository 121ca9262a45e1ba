// Singletons: registration, the scene search of Instance(), and the scene checker of zones opened on their own.
#include "game/support/SpineFixture.h"

namespace bw {
namespace {
using test::SpineTest;

class Manager : public Singleton<Manager> {
    BW_COMPONENT(Manager, Singleton<Manager>)
};

class SingletonTest : public SpineTest {};

TEST_F(SingletonTest, InstanceSearchesOnlyWhenNoneIsRegisteredAndTheNewestRegistrationWins) {
    EXPECT_FALSE(Manager::InstanceExists());
    EXPECT_EQ(Manager::Instance(), nullptr);
    // Built inactive: not registered, and the search skips inactive objects.
    GameObject* a = GameObject::Create("A");
    a->SetActive(false);
    auto* first = a->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), nullptr);
    a->SetActive(true);  // the creation step registers it
    EXPECT_TRUE(Manager::InstanceExists());
    auto* second = GameObject::Create("B")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), second);
    // Destroying the registered one clears the registration; Instance() finds the survivor.
    Object::DestroyImmediate(&second->gameObject());
    EXPECT_FALSE(Manager::InstanceExists());
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_TRUE(Manager::InstanceExists());
}

TEST_F(SingletonTest, TheSaveableSingletonsNeitherLoadNorClearThemselvesAtStart) {
    GameObject::Create("GC")->AddComponent<GameController>();
    PlayerPrefs::SetString("Player/Player_save", R"({"_respawnPosition": {"x": 7, "y": 0, "z": 0}})");
    Player* p = MakePlayer();
    Frames(2);
    EXPECT_TRUE(PlayerPrefs::HasKey("Player/Player_save"));
    EXPECT_FLOAT_EQ(p->respawnPosition().x, 0);
    EXPECT_FALSE(GameController::Instance()->ShouldObjectLoadState("Player/Player"));
    // Destroyed while alive, it does not snapshot itself as a plain save item would.
    Object::DestroyImmediate(&p->gameObject());
    EXPECT_TRUE(GameController::Instance()->objectsCurrentState().empty());
}

TEST_F(SingletonTest, AZoneOpenedOnItsOwnBringsInTheMainSceneAndMakesItActive) {
    Write("scenes/Solo.scene.json", R"({ "scene": "Solo", "objects": [
        { "name": "SceneChecker", "components": [ { "type": "SceneChecker" } ] } ] })");
    engine->Quit();
    engine.reset();
    EngineConfig cfg;
    cfg.virtualClock = true;
    engine = std::make_unique<Engine>(cfg);
    SceneManager::SetBuildList({"MainScene", "Solo"});
    Write("scenes/MainScene.scene.json", R"({ "scene": "MainScene", "objects": [ { "name": "Marker" } ] })");
    ASSERT_TRUE(SceneManager::LoadScene("Solo"));
    Frames(3);
    EXPECT_TRUE(Loaded("MainScene"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainScene");
    Frames(2);
    EXPECT_EQ(GameObject::Find("SceneChecker"), nullptr);  // its work done, it switched itself off
}

}  // namespace
}  // namespace bw
