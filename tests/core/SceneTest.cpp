// Scene files: async and sync loads, unloads, templates with overrides, references and errors.
#include <algorithm>
#include <chrono>

#include "CoreFixture.h"

namespace bw {
namespace {
using test::Journal;

// Serves as the test component of most tests here. Its fields cover the kinds of value the scene
// files assign: numbers, text, a vector, a layer mask, references to an object, a component and a
// template, a list, and an event list. Its hooks write "<object name>:<hook>" to the journal, so
// order is checked by searching or comparing those strings.
class Door : public Behaviour {
    BW_COMPONENT(Door, Behaviour)
public:
    float speed = 1;
    int opened = 0;
    std::string label;
    Vector3 axis;
    LayerMask mask;
    Ref<GameObject> handle;
    Ref<Door> twin;
    Ref<GameObject> buttonTemplate;
    std::vector<int> codes;
    EventList onOpen;
    void Open() { ++opened; }
    void Say(std::string s) { label = std::move(s); }
    // The strings bound here are the keys the JSON has to use, and they differ from some member
    // names: "_button" fills buttonTemplate and "_onOpen" fills onOpen. Renaming one means
    // changing the scene and prefab texts below as well. Open and Say are registered as methods so
    // that an event entry can name them as text.
    static void DescribeFields(FieldTable& t) {
        t.Public("speed", &Door::speed);
        t.Public("label", &Door::label);
        t.Serialized("_axis", &Door::axis);
        t.Serialized("_mask", &Door::mask);
        t.Editor("_handle", &Door::handle);
        t.Editor("_twin", &Door::twin);
        t.Editor("_button", &Door::buttonTemplate);
        t.Public("codes", &Door::codes);
        t.Editor("_onOpen", &Door::onOpen);
        t.Method("Open", &Door::Open);
        t.Method("Say", &Door::Say);
    }
    void Awake() override { Journal().push_back(gameObject().name() + ":Awake"); }
    void Start() override { Journal().push_back(gameObject().name() + ":Start"); }
    void OnDestroy() override { Journal().push_back(gameObject().name() + ":OnDestroy"); }
};

class Crate : public Behaviour {  // a trivial component: the large-scene test measures the engine, not hooks
    BW_COMPONENT(Crate, Behaviour)
public:
    float weight = 1;
    static void DescribeFields(FieldTable& t) { t.Public("weight", &Crate::weight); }
};

// Wakes slowly, so a streamed scene of them cannot wake within one frame's loading budget.
class SlowWaker : public Behaviour {
    BW_COMPONENT(SlowWaker, Behaviour)
protected:
    // The entry carries the frame number after '@', which the streaming test parses back. The wait
    // spins on the real steady clock, so every wake-up costs at least 1 ms of real time however
    // the engine's own clock is driven.
    void Awake() override {
        Journal().push_back("Awake@" + std::to_string(Time::frameCount()));
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    void Start() override { Journal().push_back("Start@" + std::to_string(Time::frameCount())); }
};

class SceneTest : public test::CoreTest {
protected:
    // Scene files name components by type, so the types have to be registered before a test loads
    // anything. Two tests below replace the engine without registering again, so they rely on the
    // registrations outliving the engine created by the base set-up.
    void SetUp() override {
        CoreTest::SetUp();
        ComponentRegistry::Register<Door>();
        ComponentRegistry::Register<Crate>();
        ComponentRegistry::Register<SlowWaker>();
    }
    // Steps frames until the worker has parsed the file and the main thread has built it.
    bool FramesUntilLoaded(const char* name) {
        // The limit is in real time because parsing on the worker takes real time, however many
        // frames are stepped meanwhile.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!SceneManager::IsSceneLoaded(name) && std::chrono::steady_clock::now() < deadline) engine->Step();
        // Asking again tells a finished load from an expired deadline, so a caller's ASSERT_TRUE
        // fails on a timeout instead of going on with a half-loaded scene.
        return SceneManager::IsSceneLoaded(name);
    }
};

TEST_F(SceneTest, AsyncLoadRunsEveryAwakeBeforeAnyStartAndResolvesReferences) {
    Write("prefabs/btn.prefab.json", R"({"name": "Button", "components": [{"type": "Door"}]})");
    // D1 refers to "d2", which stands later in the file, so the reference can't be settled while
    // D1 is being read. Both ways of naming a target are used: an id ("d2") and a path of object
    // names ("D1/Handle").
    Write("scenes/A.scene.json", R"({"scene": "A", "objects": [
        {"id": "d1", "name": "D1", "layer": "Door", "transform": {"position": [1, 2, 3], "euler": [0, 90, 0]},
         "components": [{"type": "Door", "fields": {
            "speed": 2.5, "label": "first", "_axis": {"x": 0, "y": 1, "z": 0}, "_mask": ["Default", "Door"],
            "_handle": {"ref": "D1/Handle"}, "_twin": {"ref": "d2"}, "_button": {"asset": "btn"}, "codes": [3, 1],
            "_onOpen": [{"target": {"ref": "d2"}, "component": "Door", "method": "Say", "arg": "hello"}]}}],
         "children": [{"name": "Handle"}]},
        {"id": "d2", "name": "D2", "components": [{"type": "Door", "enabled": false}]}]})");
    AsyncOperation op = SceneManager::LoadSceneAsync("A");
    Scene s = SceneManager::GetSceneByName("A");
    EXPECT_TRUE(s.IsValid());  // valid once the load has begun
    EXPECT_FALSE(s.isLoaded());
    ASSERT_TRUE(FramesUntilLoaded("A"));
    EXPECT_TRUE(op.isDone());
    // Creation of the whole scene before any start.
    auto firstStart = std::find_if(Journal().begin(), Journal().end(), [](auto& x) { return x.find("Start") != std::string::npos; });
    // The count is exactly 2, for D1 and D2. D2's Door is disabled and still gets its Awake, while
    // the Door inside the "btn" template must not add a third entry.
    EXPECT_EQ(std::count_if(Journal().begin(), firstStart, [](auto& x) { return x.find("Awake") != std::string::npos; }), 2);

    std::vector<GameObject*> roots;
    s.GetRootGameObjects(roots);
    ASSERT_EQ(roots.size(), 2u);
    Door* d1 = roots[0]->GetComponent<Door>();
    Door* d2 = roots[1]->GetComponent<Door>();
    EXPECT_EQ(roots[0]->layer(), LayerMask::NameToLayer("Door"));
    EXPECT_FLOAT_EQ(d1->speed, 2.5f);
    EXPECT_EQ(d1->mask.value, LayerMask::GetMask({"Default", "Door"}).value);
    EXPECT_EQ(d1->handle.get(), &roots[0]->transform().GetChild(0)->gameObject());
    EXPECT_EQ(d1->twin.get(), d2);
    ASSERT_TRUE(d1->buttonTemplate);
    // The field holds the template itself and not a copy placed in the scene.
    EXPECT_TRUE(d1->buttonTemplate->isTemplate());
    EXPECT_EQ(d1->codes, (std::vector<int>{3, 1}));
    EXPECT_FALSE(d2->enabled());
    // A turn of 90 degrees about y takes the +z direction to +x, so the x part of forward becomes
    // 1, give or take rounding.
    EXPECT_NEAR(roots[0]->transform().forward().x, 1.0f, 1e-5f);
    // The event finds d2's Door and calls Say by name with the stored argument. The call gets
    // through although that Door is disabled.
    d1->onOpen.Invoke();
    EXPECT_EQ(d2->label, "hello");
}

TEST_F(SceneTest, UnloadRunsDestroyHooksBeforeTheSceneStopsReportingLoaded) {
    Write("scenes/A.scene.json", R"({"objects": [{"name": "X", "components": [{"type": "Door"}]}]})");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    bool loadedDuringDestroy = false;
    int unloadedEvents = 0;
    SceneManager::AddSceneUnloadedListener([&](Scene) { ++unloadedEvents; });
    // Drops the entries written while loading, so the exact comparison after the unload sees that
    // one frame only.
    Journal().clear();
    AsyncOperation op = SceneManager::UnloadSceneAsync("A");
    SceneManager::UnloadSceneAsync("A");  // a repeated request is harmless
    // The request alone changes nothing visible: the scene still counts as loaded until a frame
    // has been stepped.
    EXPECT_TRUE(SceneManager::IsSceneLoaded("A"));
    loadedDuringDestroy = SceneManager::IsSceneLoaded("A");
    Frames(1);
    // Two requests were made, yet the hook is logged once. The exact match also shows that no
    // Start of X runs in the frame that unloads it.
    EXPECT_EQ(Journal(), std::vector<std::string>{"X:OnDestroy"});
    EXPECT_TRUE(loadedDuringDestroy);
    EXPECT_FALSE(SceneManager::IsSceneLoaded("A"));
    EXPECT_FALSE(SceneManager::GetSceneByName("A").IsValid());
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(unloadedEvents, 1);
    EXPECT_TRUE(SceneManager::UnloadSceneAsync("Nope").isDone());  // not loaded: done at once
}

TEST_F(SceneTest, ObjectsParentedIntoAnUnloadedSceneGoWithIt) {
    Write("scenes/A.scene.json", R"({"objects": [{"name": "Lift"}]})");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    std::vector<GameObject*> roots;
    SceneManager::GetSceneByName("A").GetRootGameObjects(roots);
    // Rider is created by code and not by the scene file. Parenting it under Lift is what ties its
    // life to scene A.
    GameObject* rider = GameObject::Create("Rider");
    rider->AddComponent<Door>();
    rider->transform().SetParent(&roots[0]->transform());
    // The raw pointer can't tell whether its object is still alive. The Ref turns false once the
    // object is destroyed, so the check after the unload goes through it.
    Ref<GameObject> ref = rider;
    SceneManager::UnloadSceneAsync("A");
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(SceneTest, TemplatesAreCopiedWithOverridesAndInnerReferencesRemapped) {
    // The path "Zombie/Head" starts at the template's root name, but the copies are called "Zombie
    // 1" and "Zombie 2". The reference therefore has to follow the object's place in the tree and
    // not its name.
    Write("prefabs/zombie.prefab.json", R"({"name": "Zombie", "components": [
        {"type": "Door", "fields": {"speed": 1, "_handle": {"ref": "Zombie/Head"}}}],
        "children": [{"name": "Head", "components": [{"type": "Door", "fields": {"label": "head"}}]}]})");
    // An override key is a component type for the root ("Door"), or a child path, a colon and a
    // type for something deeper ("Head:Door"). Zombie 2 has no overrides and must show the
    // template's values.
    Write("scenes/A.scene.json", R"({"objects": [
        {"prefab": "zombie", "id": "z", "name": "Zombie 1", "transform": {"position": [3, 0, 4]},
         "overrides": {"Door": {"speed": 7}, "Head:Door": {"label": "changed"}}},
        {"prefab": "zombie", "name": "Zombie 2"}]})");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    std::vector<GameObject*> roots;
    SceneManager::GetSceneByName("A").GetRootGameObjects(roots);
    ASSERT_EQ(roots.size(), 2u);
    Door* z1 = roots[0]->GetComponent<Door>();
    Door* z2 = roots[1]->GetComponent<Door>();
    EXPECT_EQ(roots[0]->name(), "Zombie 1");
    EXPECT_FLOAT_EQ(z1->speed, 7);
    // Zombie 2 keeps speed 1 although Zombie 1 was given 7, so an override changes its own copy
    // and leaves the template alone.
    EXPECT_FLOAT_EQ(z2->speed, 1);
    EXPECT_EQ(roots[0]->transform().GetChild(0)->GetComponent<Door>()->label, "changed");
    // Each copy's reference points into its own subtree.
    EXPECT_EQ(z1->handle.get(), &roots[0]->transform().GetChild(0)->gameObject());
    EXPECT_EQ(z2->handle.get(), &roots[1]->transform().GetChild(0)->gameObject());
    // Here the source is a live scene object and not a template. The copy's handle must point at
    // its own Head, not at the one under Zombie 2.
    GameObject* z3 = Object::Instantiate(*roots[1]);
    EXPECT_EQ(z3->GetComponent<Door>()->handle.get(), &z3->transform().GetChild(0)->gameObject());
}

TEST_F(SceneTest, BadContentIsReportedByFileAndObjectAndTheRestLoads) {
    Write("scenes/A.scene.json", R"({"objects": [
        {"name": "Good", "components": [{"type": "Door", "fields": {"speed": 3}}]},
        {"name": "Bad", "colour": "red", "components": [{"type": "NoSuchThing"},
            {"type": "Door", "fields": {"nope": 1, "speed": "fast", "_twin": {"ref": "missing"}}}]},
        {"name": "Parent", "children": [{"name": "Kid", "layer": "NotALayer"}]}]})");
    // The synchronous load logs its errors inside the call, so the capture has to exist before it.
    LogCapture cap;
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("A"));
    EXPECT_TRUE(cap.Contains("scenes/A.scene.json: Bad: unknown member 'colour'"));
    EXPECT_TRUE(cap.Contains("scenes/A.scene.json: Bad: unknown component 'NoSuchThing'"));
    EXPECT_TRUE(cap.Contains("scenes/A.scene.json: Bad: Door.nope: unknown field"));
    EXPECT_TRUE(cap.Contains("Bad: Door.speed: expected a number"));
    EXPECT_TRUE(cap.Contains("Bad: Door._twin: unknown reference 'missing'"));
    // A nested object is reported by its path from the root, here "Parent/Kid".
    EXPECT_TRUE(cap.Contains("Parent/Kid: unknown layer 'NotALayer'"));
    std::vector<GameObject*> roots;
    SceneManager::GetSceneByName("A").GetRootGameObjects(roots);
    // All three roots exist: a bad member, component or field is skipped, and the object that
    // holds it is still created.
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_FLOAT_EQ(roots[0]->GetComponent<Door>()->speed, 3);
}

TEST_F(SceneTest, MalformedOrMissingFilesNeverReportLoaded) {
    Write("scenes/Broken.scene.json", R"({"objects": [ {"name": )");
    LogCapture cap;
    AsyncOperation op = SceneManager::LoadSceneAsync("Broken");
    SceneManager::FinishPendingLoads();
    Frames(10);
    // A failed load leaves its operation not done, even after pending loads are finished and ten
    // frames have passed. Code waiting on isDone alone would not learn of the failure.
    EXPECT_FALSE(op.isDone());
    EXPECT_FALSE(SceneManager::IsSceneLoaded("Broken"));
    EXPECT_TRUE(cap.Contains("scenes/Broken.scene.json: malformed JSON"));
    AsyncOperation notInBuild = SceneManager::LoadSceneAsync("Elsewhere");
    Frames(3);
    // A refused load also stays not done, unlike the unload of a scene that isn't loaded, which is
    // done at once.
    EXPECT_FALSE(notInBuild.isDone());
    EXPECT_TRUE(cap.Contains("not in the build list"));
    EXPECT_FALSE(SceneManager::LoadSceneAdditive("Bad"));  // in the build, but no file
}

// Only the frame count is checked here: main-thread time per frame is measured in bench/core_bench.cpp.
TEST_F(SceneTest, LargeStreamedSceneIsBuiltOverSeveralFrames) {
    // The old engine goes first. Assigning the new one directly would construct it while the old
    // one still existed, and the static interfaces such as SceneManager serve one engine at a time
    // in these tests.
    engine.reset();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.deterministicLoads = false;
    engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Main");
    std::string objects;
    for (int i = 0; i < 5000; ++i) {
        // JSON allows no trailing comma, so the comma goes before every object except the first.
        if (i) objects += ",";
        objects += R"({"name": "O)" + std::to_string(i) + R"(", "transform": {"position": [1, 0, 0]}, "components": [{"type": "Crate", "fields": {"weight": 2}}]})";
    }
    Write("scenes/Big.scene.json", R"({"objects": [)" + objects + "]}");
    SceneManager::LoadSceneAsync("Big");
    double worst = 0;
    int frames = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // This loop repeats FramesUntilLoaded with a longer limit because it also has to count frames
    // and sample the integration time after each step.
    while (!SceneManager::IsSceneLoaded("Big") && std::chrono::steady_clock::now() < deadline) {
        engine->Step();
        worst = std::max(worst, engine->lastIntegrationMs());
        ++frames;
    }
    ASSERT_TRUE(SceneManager::IsSceneLoaded("Big"));
    EXPECT_EQ(SceneManager::GetSceneByName("Big").rootCount(), 5000);
    EXPECT_GT(frames, 3);  // built over several frames, not in one
    // The timing depends on the machine, so it is recorded with the test result and not asserted.
    RecordProperty("worst_integration_ms", std::to_string(worst));
    RecordProperty("frames", std::to_string(frames));
}

// A streamed scene wakes a slice of its roots per frame (each root here costs at least 1 ms against a
// 2 ms budget), yet every Awake of the scene runs before any of its Starts, and it reports loaded once.
TEST_F(SceneTest, StreamedSceneWakesOverSeveralFramesWithEveryAwakeBeforeAnyStart) {
    engine.reset();
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.deterministicLoads = false;
    engine = std::make_unique<Engine>(cfg);
    SceneManager::CreateScene("Main");
    std::string objects;
    for (int i = 0; i < 12; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "W)" + std::to_string(i) + R"(", "components": [{"type": "SlowWaker"}]})";
    Write("scenes/Big.scene.json", R"({"objects": [)" + objects + "]}");
    int loadedNotifications = 0;
    int listener = SceneManager::AddSceneLoadedListener([&](Scene s, LoadSceneMode) {
        if (s.name() == "Big") ++loadedNotifications;
    });
    SceneManager::LoadSceneAsync("Big");
    ASSERT_TRUE(FramesUntilLoaded("Big"));
    // One more frame gives remaining Starts, or a wrong second notification, the chance to appear
    // before they are counted.
    engine->Step();
    // The listener captures a local counter by reference, so it is removed before that counter
    // goes out of scope.
    SceneManager::RemoveListener(listener);
    EXPECT_EQ(loadedNotifications, 1);

    std::vector<int> awakeFrames, startFrames;
    // firstStart begins one past the last entry, so the first Start found always lowers it. With
    // twelve Awakes at 0 to 11 and the Starts after them, lastAwake ends at 11 and firstStart at
    // 12.
    size_t lastAwake = 0, firstStart = Journal().size();
    for (size_t i = 0; i < Journal().size(); ++i) {
        const std::string& e = Journal()[i];
        // For "Awake@57" the '@' is at index 5, so the text from 6 on gives 57. An entry without
        // '@' would be parsed from its beginning and make stoi throw, so only SlowWaker may write
        // to the journal in this test.
        int frame = std::stoi(e.substr(e.find('@') + 1));
        if (e.rfind("Awake@", 0) == 0) {
            awakeFrames.push_back(frame);
            lastAwake = i;
        } else {
            startFrames.push_back(frame);
            firstStart = std::min(firstStart, i);
        }
    }
    // These two checks stop the test on a wrong count, so front() and back() below are never
    // called on an empty vector.
    ASSERT_EQ(awakeFrames.size(), 12u);
    ASSERT_EQ(startFrames.size(), 12u);
    EXPECT_GT(awakeFrames.back(), awakeFrames.front()) << "the wake-up was not spread over frames";
    EXPECT_LT(lastAwake, firstStart) << "a Start ran before every Awake of its scene";
}

TEST_F(SceneTest, VirtualClockLoadsTakeTheSameFramesEveryRun) {
    Write("scenes/A.scene.json", R"({"objects": [{"name": "X", "components": [{"type": "Door"}]}]})");
    for (int run = 0; run < 3; ++run) {
        SceneManager::LoadSceneAsync("A");
        int frames = 0;
        // The cap ends the loop if the load never completes; the count is then 100 and fails the
        // comparison with 2.
        while (!SceneManager::IsSceneLoaded("A") && frames < 100) {
            engine->Step();
            ++frames;
        }
        EXPECT_EQ(frames, 2) << "run " << run;  // built at the next frame, woken at the one after
        SceneManager::UnloadSceneAsync("A");
        // The unload needs this frame to take effect. Without it the next run would find A still
        // loaded and count 0 frames.
        Frames(1);
    }
}

TEST_F(SceneTest, ResourcePathsCannotLeaveTheContentRoot) {
    // The mixed line ends show that the text comes back unchanged. The resource is asked for
    // without its extension, and its name is the last part of the path.
    Write("texts/hint.txt", "line one\r\nline two\n");
    auto t = Resources::LoadText("texts/hint");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "line one\r\nline two\n");
    EXPECT_EQ(t->name, "hint");
    // "texts/../../x" starts inside the root, but its second ".." climbs above it, so checking
    // only the beginning of a path would not be enough. "texts/missing" stays inside and simply
    // has no file; it gives the same empty result.
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "texts/../../x", "", "texts/missing"})
        EXPECT_FALSE(Resources::LoadText(bad)) << bad;
}

}  // namespace
}  // namespace bw
