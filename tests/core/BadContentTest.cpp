// Wrong types, extreme numbers and deep nesting in scene and template files: one error line naming the file,
// the object and the field, the entry skipped, the rest of the scene loaded, never an exception.
#include <string>

#include "CoreFixture.h"
#include "engine/core/JsonRead.h"
#include "engine/core/JsonUtility.h"

namespace bw {
namespace {

// Writes damaged scene text to disk, loads it through SceneManager and compares the captured log
// lines with the wanted ones. Probe supplies a field for each kind of value under test, and
// LoadWith places the bad object after a good one, so a load checks both the error and the
// survival of its neighbour. The table test reuses the scene name A, so it unloads the scene and
// steps frames between cases. The last test calls the integer reader directly and needs no engine.
enum class Side { Left, Right };
BW_ENUM_NAMES(Side, "Left", "Right")
enum class Plain { A, B, C };

// The two enums differ on purpose: Side has registered names, so it reads "Right" and is limited
// to [0, 1], while Plain has none and appears in these files only as a number. Fields start at
// values unlike the good ones in the scenes, so count reaching 2 proves that it was read.
class Probe : public Behaviour {
    BW_COMPONENT(Probe, Behaviour)
public:
    int count = 0;
    bool flag = false;
    std::string label;
    Color tint = Color::white();
    AnimationCurve curve;
    Side side = Side::Left;
    Plain plain = Plain::A;
    EventList onHit;
    // Empty, but bound under the name the onHit cases use, so the errors they expect concern the
    // component or the target and not the method.
    void Ping() {}
    static void DescribeFields(FieldTable& t) {
        t.Public("count", &Probe::count);
        t.Public("flag", &Probe::flag);
        t.Public("label", &Probe::label);
        t.Public("tint", &Probe::tint);
        t.Public("curve", &Probe::curve);
        t.Public("side", &Probe::side);
        t.Public("plain", &Probe::plain);
        t.Public("onHit", &Probe::onHit);
        t.Method("Ping", &Probe::Ping);
    }
};

class BadContentTest : public test::CoreTest {
protected:
    // The base call comes first because it creates the folder that Write uses and the engine.
    // Probe is registered before any scene names it as a component type.
    void SetUp() override {
        CoreTest::SetUp();
        ComponentRegistry::Register<Probe>();
        Write("prefabs/P.prefab.json", R"({"name": "P", "components": [{"type": "Probe"}]})");
    }
    // Loads scene A holding a good object and `bad`; the good one must come through whatever `bad` holds.
    std::unique_ptr<LogCapture> LoadWith(const std::string& bad) {
        // Good is written first, so it is roots[0] below. The text in `bad` is pasted into the
        // array as it stands, so it may hold several objects separated by commas.
        Write("scenes/A.scene.json", R"({"objects": [
            {"name": "Good", "components": [{"type": "Probe", "fields": {"count": 2}}]}, )" + bad + "]}");
        // Capturing starts before the load so that errors logged during it are kept. The caller
        // owns the capture and drops it when its checks are done.
        auto cap = std::make_unique<LogCapture>();
        // A bad entry does not fail the load: the result stays true, and is false only where the
        // whole file is refused, as in the nesting test.
        EXPECT_TRUE(SceneManager::LoadSceneAdditive("A")) << bad;
        std::vector<GameObject*> roots;
        SceneManager::GetSceneByName("A").GetRootGameObjects(roots);
        EXPECT_FALSE(roots.empty()) << bad;
        // EXPECT_FALSE records a failure and carries on, so this guard is what stops roots[0] from
        // being read on an empty list.
        if (!roots.empty()) {
            Probe* p = roots[0]->GetComponent<Probe>();
            EXPECT_TRUE(p && p->count == 2) << bad;
        }
        return cap;
    }
    // Looks at root objects only, not children. Gives null when no root has the name or the root
    // has no Probe, so callers check it before following the pointer.
    Probe* Loaded(const std::string& name) {
        std::vector<GameObject*> roots;
        SceneManager::GetSceneByName("A").GetRootGameObjects(roots);
        for (GameObject* r : roots)
            if (r->name() == name) return r->GetComponent<Probe>();
        return nullptr;
    }
};

TEST_F(BadContentTest, AWrongTypeIsOneErrorNamingFileObjectAndField) {
    // `error` is a piece of the logged line, not all of it, so some cases leave out the file name
    // or the exact range.
    struct Case {
        const char* object;
        const char* error;
    };
    // Each object has a single fault. A name that can't be read shows as "?", and curve keys count
    // from 0. 1e300 is a valid JSON number, but is far above the largest float, about 3.4e38, and
    // outside every integer range here; for side the range is [0, 1] because it has two names.
    const Case cases[] = {
        {R"({"id": 7, "name": "X"})", "scenes/A.scene.json: X: id: expected a string, got a number"},
        {R"({"name": 7})", "scenes/A.scene.json: ?: name: expected a string, got a number"},
        {R"({"name": "X", "active": 1})", "X: active: expected true or false, got a number"},
        {R"({"name": "X", "layer": 1e300})", "X: layer: the number is outside [0, 31]"},
        {R"({"prefab": "P", "name": "Inst", "overrides": {"Probe": {"enabled": 1}}})",
         "scenes/A.scene.json: Inst: Probe: enabled: expected true or false, got a number"},
        {R"({"name": "X", "components": [{"type": "Probe", "enabled": "no"}]})",
         "X: Probe: enabled: expected true or false, got a string"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"tint": "#zz0000"}}]})",
         "X: Probe.tint: '#zz0000' is not a colour"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"curve": [["a", 1]]}}]})",
         "X: Probe.curve: key 0: expected a number, got a string"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"curve": [{"time": "x"}]}}]})",
         "X: Probe.curve: key 0.time: expected a number, got a string"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"curve": [[0, 1e300]]}}]})",
         "X: Probe.curve: key 0: the number is too large for a float"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"onHit": [{"method": "Ping", "component": 5}]}}]})",
         "X: Probe.onHit: event 'Ping': component: expected a string, got a number"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"onHit": [{"method": "Ping", "target": {"singleton": 3}}]}}]})",
         "event 'Ping': target.singleton: expected a string, got a number"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"count": 1e300}}]})",
         "X: Probe.count: the number is outside"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"count": "3"}}]})",
         "X: Probe.count: expected an integer, got a string"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"plain": 1e300}}]})",
         "X: Probe.plain: the number is outside"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"side": 1e300}}]})",
         "X: Probe.side: the number is outside [0, 1]"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"side": "Sideways"}}]})",
         "X: Probe.side: unknown value 'Sideways' (expected one of Left, Right)"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"flag": "yes"}}]})",
         "X: Probe.flag: expected true or false, got a string"},
        {R"({"name": "X", "components": [{"type": "Probe", "fields": {"label": 12}}]})",
         "X: Probe.label: expected a string, got a number"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps an earlier case's error from satisfying a later check.
        auto cap = LoadWith(c.object);
        EXPECT_TRUE(cap->Contains(LogLevel::Error, c.error)) << "object: " << c.object << "\nwanted: " << c.error;
        // Unloading is asynchronous, so a few frames are stepped before the next case writes and
        // loads scene A again; LoadWith finds the scene by name and must not meet the old one.
        SceneManager::UnloadSceneAsync("A");
        Frames(3);
    }
}

TEST_F(BadContentTest, EnumsReadByNameOrNumberAndAreSavedAsNumbers) {
    auto cap = LoadWith(R"({"name": "ByName", "components": [{"type": "Probe", "fields": {"side": "Right"}}]},
                          {"name": "ByNumber", "components": [{"type": "Probe", "fields": {"side": 1, "plain": 2}}]})");
    EXPECT_EQ(cap->Count(LogLevel::Error), 0);
    ASSERT_TRUE(Loaded("ByName") && Loaded("ByNumber"));
    EXPECT_EQ(Loaded("ByName")->side, Side::Right);
    EXPECT_EQ(Loaded("ByNumber")->side, Side::Right);
    EXPECT_EQ(Loaded("ByNumber")->plain, Plain::C);
    // Right is the second name, value 1. The scene gave the name, yet the saved text holds the
    // number.
    std::string saved = JsonUtility::ToJson(*Loaded("ByName"), false);
    EXPECT_NE(saved.find("\"side\":1"), std::string::npos) << saved;
}

TEST_F(BadContentTest, NestingBeyondTheLimitRefusesTheFileWithoutExhaustingTheStack) {
    // 200,000 levels of children: the depth check refuses the file before anything walks the tree.
    std::string deep;
    const int levels = 200000;
    // Each level opens an object and an array, which the matching "]}" closes again in the later
    // loop.
    for (int i = 0; i < levels; ++i) deep += R"({"name": "n", "children": [)";
    deep += R"({"prefab": "P"})";
    for (int i = 0; i < levels; ++i) deep += "]}";
    Write("scenes/A.scene.json", R"({"objects": [)" + deep + "]}");
    // One capture serves both loads. The first error names scene A, so the last check can still
    // ask that no line mentions scene B.
    LogCapture cap;
    EXPECT_FALSE(SceneManager::LoadSceneAdditive("A"));
    EXPECT_TRUE(cap.Contains("scenes/A.scene.json: nested deeper than 256 levels"));

    // Within the limit, a deep chain still loads (and its template is found at the bottom).
    std::string ok;
    // Even with every bracket counted this stays within 256: two for the file's object and its
    // array, 200 for the chain and one for Bottom make 203.
    for (int i = 0; i < 100; ++i) ok += R"({"name": "n", "children": [)";
    ok += R"({"prefab": "P", "name": "Bottom"})";
    for (int i = 0; i < 100; ++i) ok += "]}";
    Write("scenes/B.scene.json", R"({"objects": [)" + ok + "]}");
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("B"));
    EXPECT_FALSE(cap.Contains("scenes/B.scene.json"));
}

TEST(JsonRead, IntegersAreRangeCheckedBeforeConversion) {
    std::vector<std::string> errors;
    // The place carries the text put before each message and the list that failed reads add to.
    const jsonread::Place at{"f.json: obj", &errors};
    struct Case {
        const char* json;
        bool ok;
        int value;
    };
    // The whole number 5.0 passes and 2.5 does not. The lowest int is accepted, while 2147483648
    // is one above the highest. 18446744073709551615 is 2^64 - 1, which a plain narrowing to int
    // would turn into -1 instead of an error.
    const Case cases[] = {{"5", true, 5},      {"5.0", true, 5},       {"-2147483648", true, INT32_MIN},
                          {"2147483648", false, 0}, {"1e300", false, 0}, {"-1e300", false, 0},
                          {"18446744073709551615", false, 0}, {"2.5", false, 0}, {"true", false, 0}, {"\"5\"", false, 0}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(jsonread::Integer(nlohmann::json::parse(c.json), v, at, "n"), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.json;
        }
    }
    // The first three cases succeed and add nothing, so the front message belongs to the fourth.
    // Reordering the table changes which message is expected here.
    EXPECT_EQ(errors.front(), "f.json: obj: n: 2147483648 is outside [-2147483648, 2147483647]");
}

}  // namespace
}  // namespace bw
