// A fresh engine with a temporary content folder of small zone scenes, an in-memory store, and the game's
// controller, zone loader, time manager and player built in code, for the spine's tests.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "game/Register.h"
#include "game/flow/GameController.h"
#include "game/core/SaveItem.h"
#include "game/core/TimeManager.h"
#include "game/flow/ZoneLoader.h"
#include "game/player/Equipment.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"
#include "game/vr/VRController.h"
#include "game/player/MovementComponent.h"
#include "game/support/RigFixture.h"

namespace bw::test {

// A mechanism with the shape of the doors: editor references and lists that must never be stored, and a
// few saved fields; its subclass adds only editor fields of its own.
struct DoorsLock {
    std::string _keysRequired;  // a nested member named like a field that is not saved
    int _turns = 0;
    static void DescribeFields(FieldTable& t) {
        t.Public("_keysRequired", &DoorsLock::_keysRequired);
        t.Public("_turns", &DoorsLock::_turns);
    }
};

class TestDoors : public SaveItem {
    BW_COMPONENT(TestDoors, SaveItem)
public:
    bool _opened = false;
    bool _unlocked = false;
    std::vector<int> _keysRequired;
    std::string _label;
    int postLoads = 0;
    static void DescribeFields(FieldTable& t) {
        t.Editor("_interactionPoint", &TestDoors::_interactionPoint, DoNotSave);
        t.Editor("_keysRequired", &TestDoors::_keysRequired, DoNotSave);
        t.Editor("_label", &TestDoors::_label, DoNotSave);
        t.Serialized("_doorsRotation", &TestDoors::_doorsRotation);
        t.Serialized("_opened", &TestDoors::_opened);
        t.Serialized("_unlocked", &TestDoors::_unlocked);
        t.Serialized("_destroyForce", &TestDoors::_destroyForce);
    }
    Ref<GameObject> _interactionPoint;
    Vector3 _doorsRotation;
    Vector3 _destroyForce;

protected:
    void Awake() override {
        AddOnPostLoad([this] { ++postLoads; });
    }
};

class TestDoorsWithPadlock : public TestDoors {
    BW_COMPONENT(TestDoorsWithPadlock, TestDoors)
public:
    Ref<GameObject> _padlock;
    static void DescribeFields(FieldTable& t) { t.Editor("_padlock", &TestDoorsWithPadlock::_padlock, DoNotSave); }
};

// Nested values that a text-only cut would stumble over: a lock record holding a key named like a DoNotSave
// field (before the real one), and a DoNotSave record whose string holds brackets, commas and quotes.
class TestTricky : public SaveItem {
    BW_COMPONENT(TestTricky, SaveItem)
public:
    DoorsLock _lock;
    std::vector<int> _keysRequired;
    DoorsLock _notes;
    std::string _caption;
    bool _last = true;
    std::vector<int> _tail;
    static void DescribeFields(FieldTable& t) {
        t.Serialized("_lock", &TestTricky::_lock);
        t.Editor("_keysRequired", &TestTricky::_keysRequired, DoNotSave);
        t.Editor("_notes", &TestTricky::_notes, DoNotSave);
        t.Editor("_caption", &TestTricky::_caption, DoNotSave);
        t.Serialized("_last", &TestTricky::_last);
        t.Editor("_tail", &TestTricky::_tail, DoNotSave);
    }
};

class SpineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("bw_spine_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        // The game's words, so the menu and the prompt read as they ship.
        std::filesystem::create_directories(root / "text");
        std::filesystem::copy_file(std::filesystem::path(BW_SOURCE_DIR) / "content" / "text" / "ui_en.txt", root / "text" / "ui_en.txt");
        Resources::SetContentRoot(root);
        PlayerPrefs::OpenInMemory();
        RegisterGameComponents();
        ComponentRegistry::Register<TestDoors>();
        ComponentRegistry::Register<TestDoorsWithPadlock>();
        ComponentRegistry::Register<TestTricky>();
        for (const char* z : {"A", "B", "C"}) WriteZone(z);
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"MainScene", "Player", "A", "B", "C", "NewMenu", "TheBeginning"});
        SceneManager::CreateScene("MainScene");
        Time::SetTimeScale(1.0f);
    }
    void TearDown() override {
        engine->Quit();
        engine.reset();
        std::filesystem::remove_all(root);
    }

    // A zone holding one door with a unique identifier "<zone>/Door".
    void WriteZone(const std::string& name) {
        Write("scenes/" + name + ".scene.json",
              R"({ "scene": ")" + name + R"(", "objects": [
                   { "id": "door", "name": "Door", "transform": { "position": [1, 0, 2] },
                     "components": [ { "type": "TestDoors", "fields": { "UniqueID": ")" + name + R"(/Door" } } ] } ] })");
    }
    void Write(const std::string& rel, const std::string& text) {
        auto p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    // Steps frames until `done` holds (the scene parses run on a worker thread); false after 10 s of wall time.
    template <class F>
    bool FramesUntil(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine->Step();
        }
        return true;
    }

    // The persistent scene's managers; the loader knows the zones A, B and C.
    ZoneLoader* MakeLoader(std::vector<std::string> levels = {"A", "B", "C"}, float timeToUnload = 5.0f) {
        GameObject* go = GameObject::Create("ZoneLoader");
        go->SetActive(false);
        auto* loader = go->AddComponent<ZoneLoader>();
        const TypeInfo& t = loader->GetTypeInfo();
        *static_cast<std::vector<std::string>*>(t.FindField("_allLevels")->Addr(static_cast<Component*>(loader))) =
            std::move(levels);
        *static_cast<float*>(t.FindField("_timeToUnload")->Addr(static_cast<Component*>(loader))) = timeToUnload;
        go->SetActive(true);
        return loader;
    }
    GameController* MakeController() {
        GameObject::Create("Time")->AddComponent<TimeManager>();
        return GameObject::Create("GameController")->AddComponent<GameController>();
    }
    // The player's body with its rig controller, equipment and torch.
    Player* MakePlayer() {
        Rig rig = MakeRig<MovementComponent>(Vector3(), false, [](Rig& r) {
            r.body->SetName("PlayerRig");
            r.body->SetLayer(LayerMask::NameToLayer("Player"));
        });
        GameObject* go = rig.body;
        Player* p = go->AddComponent<Player>();
        p->UniqueID = "Player/Player";
        auto* e = GameObject::Create("Equipment")->AddComponent<Equipment>();
        e->UniqueID = "Player/Equipment";
        auto* t = GameObject::Create("Torch")->AddComponent<TorchPlayer>();
        t->UniqueID = "Player/Torch";
        return p;
    }
    bool Loaded(const std::string& n) { return SceneManager::IsSceneLoaded(n); }

    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
};

// The first live component of T in the loaded scenes.
template <class T>
T* Find() {
    return Object::FindObjectOfType<T>();
}

}  // namespace bw::test
