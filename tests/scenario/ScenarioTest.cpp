// Plays every tests/scenario/*.scenario headless through the application, plus the runs that span restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Scenario.h"
#include "engine/platform/Application.h"
#include "game/Register.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

const fs::path kScenarioDir = fs::path(BW_SOURCE_DIR) / "tests" / "scenario";

// One run of the game from start-up; `prefs` empty keeps the store in memory.
int RunGame(const std::string& scenarioFile, const std::string& prefs = {}, const std::string& firstScene = "MainScene",
            double fixedDt = 1.0 / 60.0, bool render = false) {
    AppOptions o;
    o.scene = firstScene;
    o.headless = true;
    o.noRender = !render;
    o.width = 320;
    o.height = 180;
    o.noAudio = true;
    o.fixedDt = fixedDt;
    o.memoryPrefs = prefs.empty();
    o.prefsPath = prefs;
    o.scenario = scenarioFile;
    o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
    o.frames = 60 * 60 * 60;  // an hour of play; a run that never finishes its steps fails instead of hanging
    Application app(o);
    app.SetGameSetup([](Application& a) { SetUpGame(a); });
    if (!app.Init()) return -1;
    // The loop of the shipped binary, frame for frame: a load takes the frames it takes there (the virtual
    // clock makes that a fixed number), so what a scenario sees at start-up is what a player gets.
    int64_t frames = 0;
    while (!app.engine().quitRequested() && frames < o.frames) {
        app.Frame();
        ++frames;
        if (app.scenario() && app.scenario()->finished()) break;
    }
    bool ok = app.scenario() && app.scenario()->finished() && !app.scenario()->failed() && !app.failed();
    if (app.scenario() && !app.scenario()->finished()) ADD_FAILURE() << scenarioFile << ": did not finish";
    if (app.scenario() && app.scenario()->failed()) ADD_FAILURE() << app.scenario()->failure();
    app.Shutdown();
    return ok ? 0 : 1;
}

std::vector<std::string> ScenarioFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kScenarioDir))
        if (e.path().extension() == ".scenario") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Plays a scenario file; a file parted by lines reading "restart" is several runs of the game on one store.
void PlayScenarioFile(const fs::path& file, const std::string& name);

class Scenarios : public testing::TestWithParam<std::string> {};

TEST_P(Scenarios, Pass) { PlayScenarioFile(kScenarioDir / (GetParam() + ".scenario"), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Play, Scenarios, testing::ValuesIn(ScenarioFiles()),
                         [](const testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// A scenario text written to a temporary file.
struct TempScenario {
    fs::path path;
    explicit TempScenario(const std::string& name, const std::string& text) {
        path = fs::temp_directory_path() / ("bw_" + name + "_" + std::to_string(::getpid()) + ".scenario");
        std::ofstream(path) << text;
    }
    ~TempScenario() { fs::remove(path); }
};

struct TempStore {
    fs::path path;
    explicit TempStore(const std::string& name) {
        path = fs::temp_directory_path() / ("bw_" + name + "_" + std::to_string(::getpid()) + ".sqlite");
        fs::remove(path);
    }
    ~TempStore() {
        fs::remove(path);
        fs::remove(path.string() + "-journal");
    }
};

void PlayScenarioFile(const fs::path& file, const std::string& name) {
    std::ifstream in(file);
    std::vector<std::string> runs(1);
    for (std::string line; std::getline(in, line);) {
        if (line == "restart") runs.emplace_back();
        else runs.back() += line + "\n";
    }
    if (runs.size() == 1) {
        EXPECT_EQ(RunGame(file.string()), 0) << file;
        return;
    }
    TempStore store(name);
    for (size_t i = 0; i < runs.size(); ++i) {
        TempScenario part(name + "_" + std::to_string(i + 1), runs[i]);
        ASSERT_EQ(RunGame(part.path.string(), store.path.string()), 0) << file << ", run " << i + 1;
    }
}

// Walks from the start pose into the first checkpoint.
const char* kNewGameToCheckpoint = R"(
wait until log Main menu ready
await clear 5
cmd Menu/New game
wait until loaded TheBeginning 10
await clear 10
hold w 5
await log Check point trigger: CP_Start
wait seconds 3.5
)";

TEST(Restarts, ContinueAfterRestartReloadsTheCheckpointAndDoesNotFireItAgain) {
    TempStore store("continue");
    TempScenario first("first", std::string(kNewGameToCheckpoint) + "quit\n");
    ASSERT_EQ(RunGame(first.path.string(), store.path.string()), 0);

    TempScenario second("second", R"(
expect pref int SAVE 1
expect pref string LoadedSceneNames TheBeginning%%%
wait until log Main menu ready (continue offered: yes)
await clear 5
check continue yes
cmd Menu/Continue
await clear 20
check started yes
check player 30 0.9 0
expect loaded TheBeginning
check met TheBeginning/CP_Start
check met TheBeginning/Crate
mark
hold s 4
wait seconds 4.5
hold w 4
wait seconds 4.5
count 0 Check point trigger
quit
)");
    EXPECT_EQ(RunGame(second.path.string(), store.path.string()), 0);
}

TEST(Restarts, QuittingWritesTheHandAndTheGameplayTimeWithoutACheckpoint) {
    TempStore store("quit");
    TempScenario first("first", R"(
wait until log Main menu ready
await clear 5
check hand right
cmd Commands/Change hand
check hand left
cmd Menu/New game
wait until loaded TheBeginning 10
await clear 10
wait seconds 5
quit
)");
    ASSERT_EQ(RunGame(first.path.string(), store.path.string()), 0);

    TempScenario second("second", R"(
expect pref int MainHand 1
expect pref int SAVE 0
expect pref present GameplayTime
wait until log Main menu ready (continue offered: no)
check hand left
quit
)");
    EXPECT_EQ(RunGame(second.path.string(), store.path.string()), 0);
    // The second run applied the stored hand before it wrote it back.
    ASSERT_TRUE(PlayerPrefs::Open(store.path.string()));
    EXPECT_EQ(PlayerPrefs::GetInt("MainHand", -1), 1);
    EXPECT_GT(PlayerPrefs::GetFloat("GameplayTime", 0), 5.0f);
    PlayerPrefs::Close();
}

TEST(StartUp, BelowTenFramesASecondTheGameIsSlowNotFrozen) {
    // Every step is over the hitch cap: each advances by the cap, so the intro still ends in the menu.
    TempScenario s("slow", R"(
wait until log Main menu ready
check continue no
await clear 10
cmd Menu/New game
wait until loaded TheBeginning 30
await clear 30
check started yes
quit
)");
    EXPECT_EQ(RunGame(s.path.string(), {}, "MainScene", 0.11), 0);
}

TEST(StartUp, StartedInTheIntroItBringsInThePlayerAndTheMainSceneAndReachesTheMenu) {
    TempScenario s("intro", R"(
wait until log Main menu ready
expect loaded MainScene
expect loaded Player
expect not-loaded Intro
expect no-log Load intro
check player -200 0.9 0
await clear 5
cmd Menu/New game
wait until loaded TheBeginning 10
await clear 10
check player 25 0.9 0
quit
)");
    EXPECT_EQ(RunGame(s.path.string(), {}, "Intro"), 0);
}

// A short or malformed line is refused before the run, with its line number; it never reads past its words.
TEST(ScenarioParser, EveryBuiltInVerbChecksItsWords) {
    const char* bad[] = {"wait frames",       "wait seconds",          "wait",           "wait frames 1e300",
                         "wait frames x",     "wait seconds -1",       "wait until loaded", "wait until log",
                         "wait until loaded A 1e300", "press",         "tap A B",        "hold A",
                         "hold A 1e300",      "mouse move 1",          "mouse move 1 x",    "head 1 2",
                         "cmd",               "expect",                "expect loaded",  "expect log",
                         "expect pref int K", "expect pref int K 1e300", "expect pref missing", "expect pref string",
                         "expect picture 20 80",  "expect picture 20 80 x", "expect picture 20 300 5",
                         "draw",              "draw maybe",            "draw on off",
                         "wait seconds 5 step", "wait seconds 5 step 1", "wait seconds 5 stride 0.1", "wait seconds 5 step x"};
    for (const char* line : bad) {
        Scenario s;
        EXPECT_FALSE(s.LoadText(std::string("log start\n# a comment\n") + line + "\n", "t.scenario")) << line;
        EXPECT_EQ(s.parseError().rfind("t.scenario:3: ", 0), 0u) << line << " -> " << s.parseError();
    }
    Scenario ok;
    EXPECT_TRUE(ok.LoadText("wait frames 3\nwait seconds 0.5\nwait seconds 60 step 0.1\nwait until loaded A 2\nwait until log some text\n"
                            "tap Space\nhold W 0.5\nmouse move 1 -2\nhead 0 90 0\nexpect pref int SAVE 1\n"
                            "expect pref string K\nexpect no-log oops\ndraw off\ndraw on\nquit\n"))
        << ok.parseError();
}

// Rendered for real (headless, small): the dark rooms stay legible at each respawn view.
// The zombie's double strike may not hang on which blows the generator picks: the hunt is played again from
// each of several seeds, given where the file seeds it for its blows.
TEST(ZombieHunt, TheSecondBlowKillsWhateverBlowsTheZombiePicks) {
    std::ifstream in(kScenarioDir / "zombie_hunt_kill.scenario");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string seedLine = "\nseed 7\n";
    const size_t at = text.find(seedLine);
    ASSERT_NE(at, std::string::npos) << "the hunt no longer seeds its blows";
    for (int seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::string run = text;
        run.replace(at, seedLine.size(), "\nseed " + std::to_string(seed) + "\n");
        TempScenario file("hunt_seed_" + std::to_string(seed), run);
        EXPECT_EQ(RunGame(file.path.string()), 0);
    }
}

TEST(Picture, EveryCheckpointViewIsLegibleWhileItsCornersStayDark) {
    EXPECT_EQ(RunGame((kScenarioDir / "picture" / "checkpoint_views.scenario").string(), {}, "MainScene", 1.0 / 60.0, true),
              0);
}

}  // namespace
}  // namespace bw
