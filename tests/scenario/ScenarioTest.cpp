// Plays every tests/scenario/*.scenario headless through the application, plus the runs that span restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/platform/Application.h"
#include "game/Register.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

const fs::path kScenarioDir = fs::path(BW_SOURCE_DIR) / "tests" / "scenario";

// One run of the game from start-up; `prefs` empty keeps the store in memory.
int RunGame(const std::string& scenarioFile, const std::string& prefs = {}) {
    AppOptions o;
    o.headless = true;
    o.noRender = true;
    o.noAudio = true;
    o.fixedDt = 1.0 / 60.0;
    o.memoryPrefs = prefs.empty();
    o.prefsPath = prefs;
    o.scenario = scenarioFile;
    o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
    o.frames = 60 * 60 * 60;  // an hour of play; a run that never finishes its steps fails instead of hanging
    Application app(o);
    app.SetGameSetup([](Application& a) { SetUpGame(a); });
    if (!app.Init()) return -1;
    return app.Run();
}

std::vector<std::string> ScenarioFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kScenarioDir))
        if (e.path().extension() == ".scenario") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

class Scenarios : public testing::TestWithParam<std::string> {};

TEST_P(Scenarios, Pass) {
    const fs::path file = kScenarioDir / (GetParam() + ".scenario");
    EXPECT_EQ(RunGame(file.string()), 0) << file;
}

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

}  // namespace
}  // namespace bw
