// Hints: the file table, what ShowHint shows and holds, the hint's motion, and the lingering trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "game/core/LayerManager.h"
#include "game/presentation/HintSystem.h"

namespace bw::test {

using Table = HintSystem::HintTable;

// Each row feeds one string to the parser and compares the whole table. In the first row the key
// ends at the tab, every run of blanks inside the text becomes one space, and the blanks at the
// end are dropped. A key with nothing after it still gets an entry, holding one empty text.
TEST(HintFile, LinesBecomeKeysAndTheirAlternatives) {
    struct Case {
        const char* name;
        const char* text;
        Table expected;
    };
    const Case cases[] = {
        {"tabs and runs of blanks", "photo-saw\t This  photo...\t\tI   know.  \n",
         {{"photo-saw", {"This photo... I know."}}}},
        {"CR, LF and CRLF", "a One.\rb Two.\r\nc Three.\n", {{"a", {"One."}}, {"b", {"Two."}}, {"c", {"Three."}}}},
        {"a key alone", "lonely\n", {{"lonely", {""}}}},
        {"blank lines and lines of blanks", "\n\n  \t \na One.\n\n", {{"a", {"One."}}}},
        {"alternatives in file order", "a One.\nb X\na Two.", {{"a", {"One.", "Two."}}, {"b", {"X"}}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        // ReadHintFile adds to the table it is given, so each row needs a fresh one; a shared
        // table would carry the earlier rows' keys into the comparison.
        Table t;
        HintSystem::ReadHintFile(c.text, t);
        EXPECT_EQ(t, c.expected) << c.name;
    }
    // One key in two files: the second file's lines add to the first's.
    Table t;
    HintSystem::ReadHintFile("a One.\n", t);
    HintSystem::ReadHintFile("a Two.\n", t);
    EXPECT_EQ(t["a"], (std::vector<std::string>{"One.", "Two."}));
}

class HintTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        // The process id and the test's name keep test processes running side by side from writing
        // into, or deleting, each other's directory.
        root = std::filesystem::temp_directory_path() /
               ("bw_hints_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "text");
        Resources::SetContentRoot(root);
        PlayerPrefs::OpenInMemory();
        Hint::ResetHintsShown();
        Random::InitState(99);
        equipmentOpen = false;
        // The lambda captures nothing: it reads the static flag anew on each call, so a test opens
        // or closes the equipment just by assigning equipmentOpen.
        HintSystem::SetEquipmentShownQuery([] { return equipmentOpen; });
        Write("text/hints_en.txt",
              "one A single text.\nmany First.\nmany Second.\nmany Third.\nk1 K one.\nk2 K two.\nk3 K three.\n"
              "k4 K four.\nk5 K five.\nk6 K six.\n");
    }
    void TearDown() override {
        // The base class is torn down first, while the query and the content directory are still
        // in place.
        ClockTest::TearDown();
        HintSystem::SetEquipmentShownQuery(nullptr);
        std::filesystem::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when this
    // returns. The folder must already exist; SetUp makes only "text".
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    // Builds a system that reads the given files, named without their extension. Files and the
    // language preference must be in place before the call, because the table is loaded while the
    // system starts up.
    HintSystem* MakeSystem(std::vector<std::string> files = {"text/hints_en"}) {
        GameObject* go = GameObject::Create("Hints");
        // The object stays inactive while the component is added and its file list is written
        // through the type information; activated earlier, the system would start without this
        // list.
        go->SetActive(false);
        auto* h = go->AddComponent<HintSystem>();
        *static_cast<std::vector<std::string>*>(
            h->GetTypeInfo().FindField("_hintsFiles")->Addr(static_cast<Component*>(h))) = std::move(files);
        go->SetActive(true);
        Frames(1);
        return h;
    }
    static inline bool equipmentOpen = false;
    std::filesystem::path root;
};

TEST_F(HintTest, ShowHintShowsEachTextOnceAndOnlyWhatTheFileHas) {
    HintSystem* h = MakeSystem();
    LogCapture log;
    h->ShowHint("one", false);
    h->ShowHint("one", false);  // its only text is on screen: nothing more
    EXPECT_EQ(h->VisibleHints().size(), 1u);
    EXPECT_EQ(h->inUseCount(), 1);
    h->ShowHint("no-such-key", false);
    EXPECT_EQ(h->VisibleHints().size(), 1u);
    EXPECT_EQ(h->inUseCount(), 1);
    // Several texts: a second request shows another alongside, never the same one.
    h->ShowHint("many", false);
    h->ShowHint("many", false);
    h->ShowHint("many", false);
    h->ShowHint("many", false);  // all three on screen
    std::vector<Hint*> v = h->VisibleHints();
    ASSERT_EQ(v.size(), 4u);
    // Index 0 is the hint for "one", so 1 to 3 are the three for "many". The three comparisons
    // cover every pair.
    EXPECT_NE(v[1]->text(), v[2]->text());
    EXPECT_NE(v[2]->text(), v[3]->text());
    EXPECT_NE(v[1]->text(), v[3]->text());
    // What the player reads: the pooled copies' text meshes, the first time each is handed out too.
    for (Hint* hint : v) {
        ASSERT_NE(hint->textMesh(), nullptr);
        EXPECT_EQ(hint->textMesh()->text(), hint->text());
        EXPECT_TRUE(hint->textMesh()->drawOnTop);
    }
    auto count = [&](const std::string& text) {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
    };
    // Four requests for "many" leave three lines: the fourth found all three texts in use and
    // logged nothing.
    EXPECT_EQ(count("Hint shown: many"), 3);
    EXPECT_EQ(count("Hint shown: one"), 1);
    EXPECT_FALSE(log.Contains("Hint shown: no-such-key"));
}

TEST_F(HintTest, ASixthHintMakesASixthObjectAndTextsAreFreedWhenTheyEnd) {
    HintSystem* h = MakeSystem();
    // Five hint objects exist before anything is requested, so k1 to k5 are served from the pool
    // and k6 is the first to make it grow.
    EXPECT_EQ(h->spawnedHintObjects().size(), 5u);
    for (const char* k : {"k1", "k2", "k3", "k4", "k5"}) h->ShowHint(k, false);
    EXPECT_EQ(h->spawnedHintObjects().size(), 5u);
    h->ShowHint("k6", false);
    EXPECT_EQ(h->spawnedHintObjects().size(), 6u);
    EXPECT_EQ(h->VisibleHints().size(), 6u);
    // At 60 frames a second a hint lives 480 frames; the five extra leave room for the frame on
    // which it ends.
    Frames(8 * 60 + 5);  // 2 + 4 + 2 s
    EXPECT_EQ(h->VisibleHints().size(), 0u);
    EXPECT_EQ(h->inUseCount(), 0);
    // The text of k1 can be shown again only because it was freed, and the object count staying at
    // six shows that an ended hint's object is reused.
    h->ShowHint("k1", false);
    EXPECT_EQ(h->VisibleHints().size(), 1u);
    EXPECT_EQ(h->spawnedHintObjects().size(), 6u);
}

TEST_F(HintTest, SwitchingHintsOffEndsTheVisibleAndTheHeldAndFreesEveryText) {
    HintSystem* h = MakeSystem();
    h->ShowHint("k1", false);
    equipmentOpen = true;
    // With the equipment open and true as the second argument, the hint is held instead of shown.
    // Switching off must therefore clear two kinds at once: k1 on screen and k2 held.
    h->ShowHint("k2", true);
    EXPECT_EQ(h->heldCount(), 1);
    h->SetHintsOn(false);
    EXPECT_EQ(PlayerPrefs::GetInt("Hints"), 0);
    EXPECT_EQ(h->VisibleHints().size(), 0u);
    EXPECT_EQ(h->inUseCount(), 0);
    EXPECT_EQ(h->heldCount(), 0);
    h->ShowHint("k3", false);  // off: marks nothing
    EXPECT_EQ(h->inUseCount(), 0);
    equipmentOpen = false;
    Frames(3);
    EXPECT_EQ(h->VisibleHints().size(), 0u);  // the held one stays dropped
    h->SetHintsOn(true);
    Frames(3);
    EXPECT_EQ(h->VisibleHints().size(), 0u);
    // A text still marked as in use would show nothing here, so this also proves that dropping the
    // held k2 freed its text.
    h->ShowHint("k2", false);
    EXPECT_EQ(h->VisibleHints().size(), 1u);
}

TEST_F(HintTest, HeldHintsShowWhenTheEquipmentClosesAndCanShowAgainAfterwards) {
    HintSystem* h = MakeSystem();
    equipmentOpen = true;
    h->ShowHint("k1", true);
    h->ShowHint("k2", true);
    h->ShowHint("k3", false);  // not asked to wait
    Frames(10);
    EXPECT_EQ(h->VisibleHints().size(), 1u);
    EXPECT_EQ(h->heldCount(), 2);
    // Two held texts plus k3, which is on screen.
    EXPECT_EQ(h->inUseCount(), 3);  // a held text counts as on screen
    h->ShowHint("k1", true);        // ... so it is not asked for twice
    EXPECT_EQ(h->heldCount(), 2);
    equipmentOpen = false;
    Frames(1);
    EXPECT_EQ(h->VisibleHints().size(), 3u);
    EXPECT_EQ(h->heldCount(), 0);
    Frames(8 * 60 + 5);
    EXPECT_EQ(h->inUseCount(), 0);
    // The equipment is closed by now, so asking to wait has no effect and both hints show at once.
    h->ShowHint("k1", true);
    h->ShowHint("k2", true);
    EXPECT_EQ(h->VisibleHints().size(), 2u);
}

TEST_F(HintTest, AHintRisesStaysAndDriftsUpOnItsEaseCurves) {
    HintSystem* h = MakeSystem();
    h->ShowHint("one", false);
    // The pointer stays usable after the hint has ended, since its object is deactivated and kept
    // in the pool, not destroyed.
    Hint* hint = h->VisibleHints().at(0);
    struct Case {
        float at;  // seconds since the request
        Hint::HintState state;
        float alpha;
    };
    // The fade-in runs from 0 to 2 s, the stay to 6 s and the fade-out to 8 s. The samples at 1 s
    // and 7 s are the midpoints of the two fades, where the alpha is one half.
    const Case cases[] = {{1, Hint::HintState::FadeIn, 0.5f},
                          {3, Hint::HintState::Show, 1},
                          {7, Hint::HintState::FadeOut, 0.5f},
                          {8.1f, Hint::HintState::FadeOut, 0}};
    int frame = 0;
    for (const Case& c : cases) {
        const int until = int(std::lround(c.at * 60));
        // Only the difference to the previous sample is run: 60, 120, 240 and then 66 frames.
        Frames(until - frame);
        frame = until;
        if (c.at > 8) {
            EXPECT_FALSE(hint->gameObject().activeSelf());
            EXPECT_FALSE(h->InUse("A single text."));
            continue;
        }
        EXPECT_EQ(hint->state(), c.state) << c.at;
        EXPECT_NEAR(hint->alpha(), c.alpha, 0.02f) << c.at;
    }
}

TEST_F(HintTest, SuccessiveHintsFallInTheirFifthsOfTheCircle) {
    HintSystem* h = MakeSystem();
    (void)h;
    GameObject* go = GameObject::Create("Probe");
    go->SetActive(false);
    go->AddComponent<TextMesh>();
    Hint* probe = go->AddComponent<Hint>();
    const Vector3 right(1, 0, 0), up(0, 1, 0), forward(0, 0, 1);
    // Each hint moves on by two fifths, so five in a row use every fifth once: 0, 2, 4, then 6
    // which is 1, then 8 which is 3, written here as -2. After that the cycle repeats.
    const int expectedFifth[] = {0, 2, 4, 1, -2, 0, 2, 4, 1, -2};
    for (int k : expectedFifth) {
        const Vector3 o = probe->CalculateOffset(right, up, forward);
        EXPECT_NEAR(o.magnitude(), 1.3f, 1e-4f);
        // The angle turned from the upper-right diagonal about the view axis, in fifths of a turn.
        float angle = std::atan2(o.y, o.x) * 180.0f / 3.14159265f - 45.0f;
        // The angle is known only up to whole turns, so the loops add or take away five fifths to
        // bring it near k. For k = 4, an angle of -40 degrees gives -0.56, which becomes 4.44 and
        // lies between 4 and 5.
        float turned = angle / 72.0f;
        while (turned < k - 0.5f) turned += 5;
        while (turned > k + 1.5f) turned -= 5;
        EXPECT_GE(turned, k - 1e-3f) << k;
        EXPECT_LE(turned, k + 1 + 1e-3f) << k;
    }
}

// Calls the trigger's stay hook every physics step, as the physics module does for a player inside.
class StayDriver : public Behaviour {
    BW_COMPONENT(StayDriver, Behaviour)
public:
    Ref<HintTrigger> trigger;
    Ref<Collider> player;

protected:
    void FixedUpdate() override {
        // The test sets both references right after adding the driver, before any frame runs, so
        // the player is there at the first physics step.
        if (HintTrigger* t = trigger.get()) static_cast<Component*>(t)->OnTriggerStay(*player.get());
    }
};

TEST_F(HintTest, ALingeringHintComesEveryFiveToTenSecondsWhateverThePhysicsRate) {
    int counts[2] = {};
    for (int rate : {50, 100}) {
        HintSystem* h = MakeSystem();
        Time::SetFixedDeltaTime(1.0f / float(rate));
        // Both rounds start from the same seed, set after the system is built, so they draw the
        // same cooldowns and their counts can be compared exactly.
        Random::InitState(7);
        GameObject* player = GameObject::Create("Player");
        player->SetLayer(LayerManager::PlayerLayer());
        auto* body = player->AddComponent<BoxCollider>();
        GameObject* go = GameObject::Create("Linger");
        go->SetActive(false);
        auto* trigger = go->AddComponent<HintTrigger>();
        const TypeInfo& t = trigger->GetTypeInfo();
        auto field = [&](const char* n) { return t.FindField(n)->Addr(static_cast<Component*>(trigger)); };
        *static_cast<std::string*>(field("_hintKey")) = "k1";
        *static_cast<HintTrigger::HintTriggerType*>(field("_type")) = HintTrigger::HintTriggerType::OnStay;
        *static_cast<Vector2*>(field("_cooldownRange")) = Vector2(5, 10);
        go->SetActive(true);
        static_cast<Component*>(trigger)->OnTriggerEnter(*body);
        auto* driver = GameObject::Create("Driver")->AddComponent<StayDriver>();
        driver->trigger = trigger;
        driver->player = body;
        Frames(120 * 60);
        // Requests are counted, not visible hints: a hint lives 8 s, so after a cooldown of 5 s
        // the text of k1 is still in use and the request shows nothing. Rate 50 fills index 0,
        // rate 100 index 1.
        counts[rate == 100] = int(h->requestedKeys().size());
        // Destroyed at once, so that the next round's system and trigger start alone.
        Object::DestroyImmediate(&h->gameObject());
        Object::DestroyImmediate(&driver->gameObject());
        Object::DestroyImmediate(go);
    }
    Time::SetFixedDeltaTime(0.02f);
    // In 120 s, waits of 10 s give 12 requests and waits of 5 s give 24.
    EXPECT_GE(counts[0], 12);
    EXPECT_LE(counts[0], 24);
    EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(HintTest, AGermanPlayerReadsTheGermanFileAndWhatItLacksInEnglish) {
    Write("text/hints_de.txt", "one Ein Text.\nmany Erstens.\n");
    PlayerPrefs::SetString("Language", "de");
    EXPECT_EQ(HintSystem::LocalisedPath("text/hints_en"), "text/hints_de");
    {
        LogCapture log;
        HintSystem* h = MakeSystem();
        EXPECT_EQ(h->hintsTexts().at("one"), std::vector<std::string>{"Ein Text."});
        // A translated key replaces its English texts: "many" has one text here, not four.
        EXPECT_EQ(h->hintsTexts().at("many"), std::vector<std::string>{"Erstens."});
        // Keys the translation lacks keep their English texts, one warning each naming the file and the key.
        EXPECT_EQ(h->hintsTexts().at("k6"), std::vector<std::string>{"K six."});
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "text/hints_de: no hint k6"));
        EXPECT_EQ(log.Count(LogLevel::Warning), 6);  // k1 .. k6
        Object::DestroyImmediate(&h->gameObject());
    }
    for (const char* language : {"fr", "../x"}) {
        PlayerPrefs::SetString("Language", language);
        EXPECT_EQ(HintSystem::LocalisedPath("text/hints_en"), "text/hints_en") << language;
        // The capture starts after the direct LocalisedPath call, so only what building the system
        // logs is counted.
        LogCapture log;
        HintSystem* h = MakeSystem();
        EXPECT_EQ(h->hintsTexts().at("one"), std::vector<std::string>{"A single text."}) << language;
        // A missing translation is said once; a language that is no name is not looked for at all.
        EXPECT_EQ(log.Count(LogLevel::Warning), language[0] == 'f' ? 1 : 0) << language;
        if (language[0] == 'f') {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "no hint file \"text/hints_fr\""));
        }
        Object::DestroyImmediate(&h->gameObject());
    }
}

}  // namespace bw::test
