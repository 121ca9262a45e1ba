// The options board played through input alone: the player opens the board, looks at a row and taps; the
// setting is stored at once, its label reads the new state, and the game hears or shows it straight away.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Application.h"
#include "engine/platform/Scenario.h"
#include "engine/render/Renderers.h"
#include "engine/render/UI.h"
#include "game/Register.h"
#include "game/devtools/ScenarioVerbs.h"
#include "game/flow/Option.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Plays `steps` on the shipped game, headless without rendering or sound and on an in-memory store, until its
// steps are done, the game quits or `seconds` pass; `check` then reads the game before it shuts down.
void Play(AppOptions o, const std::string& steps, int seconds, const std::function<void(Application&)>& check) {
    const fs::path file = fs::temp_directory_path() / ("bw_menu_input_" + std::to_string(::getpid()) + ".scenario");
    { std::ofstream(file) << steps; }
    o.headless = true;
    o.noRender = true;
    o.noAudio = true;
    o.memoryPrefs = true;
    o.fixedDt = 1.0 / 60.0;
    o.scenario = file.string();
    o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
    o.frames = int64_t(seconds) * 60;
    Application app(o);
    app.SetGameSetup([](Application& a) { SetUpGame(a); });
    ASSERT_TRUE(app.Init());
    for (int64_t f = 0; f < o.frames && !app.engine().quitRequested(); ++f) {
        app.Frame();
        if (app.scenario() && app.scenario()->finished()) break;
    }
    check(app);
    app.Shutdown();
    fs::remove(file);
}

// What the game does with a setting, read where the game reads it: the listener's and the mixer groups' gains,
// the subtitle's size against the size it woke with.
float SubtitleUnits() {
    DialogueManager* d = DialogueManager::InstanceExists() ? DialogueManager::Instance() : nullptr;
    Text* t = d ? d->subtitleText() : nullptr;
    return t ? t->unitsPerPixel : 0.0f;
}
float gSubtitleUnitsAtStart = 0;
float Probe(const std::string& what) {
    if (what == "listener") return AudioListener::volume();
    if (what == "music") return AudioSystem::GroupVolume(AudioGroup::Music);
    if (what == "effects") return AudioSystem::GroupVolume(AudioGroup::Effects);
    if (what == "ambience") return AudioSystem::GroupVolume(AudioGroup::Ambience);
    if (what == "subtitle-scale") {
        if (gSubtitleUnitsAtStart <= 0) gSubtitleUnitsAtStart = SubtitleUnits();
        return gSubtitleUnitsAtStart > 0 ? SubtitleUnits() / gSubtitleUnitsAtStart : -1.0f;
    }
    return NAN;
}

// "probe WHAT VALUE" compares a gain or a scale; "show hint KEY" asks the hint system for one, as a trigger does.
void RegisterProbeVerbs() {
    using R = Scenario::StepResult;
    Scenario::RegisterVerb("probe", [](const std::vector<std::string>& a, const std::string&, std::string& error) {
        if (a.size() != 2) return error = "probe WHAT VALUE", R::Fail;
        const float got = Probe(a[0]);
        const float want = std::stof(a[1]);
        if (!(std::fabs(got - want) < 1e-3f)) return error = a[0] + " is " + std::to_string(got) + ", expected " + a[1], R::Fail;
        return R::Done;
    });
    Scenario::RegisterVerb("show", [](const std::vector<std::string>& a, const std::string&, std::string& error) {
        if (a.size() != 2 || a[0] != "hint") return error = "show hint KEY", R::Fail;
        HintSystem* h = HintSystem::InstanceExists() ? HintSystem::Instance() : nullptr;
        if (!h) return error = "no hint system", R::Fail;
        h->ShowHint(a[1], true);
        return R::Done;
    });
}

// Start-up to the open board, the mouse taken for looking.
const char* kOpenBoard = R"(
wait until log Main menu ready
await clear 5
mouse press left
mouse release left
wait frames 2
look at Options button
wait frames 3
check current-button Options button
mouse hold left 0.1
wait until log Options shown
wait seconds 1.2
)";

struct Row {
    const char* name;        // the option's object; its point is "<name> point"
    int taps;
    const char* pref;
    bool intPref;            // stored as an int preference (a switch, a size index), else a float
    float stored;            // the preference after the taps
    const char* label;       // the row's label after the taps
    std::string before, after;  // scenario steps checking the effect before the board opens and after the taps
};

TEST(OptionsBoard, EachRowTappedIsStoredRelabelledAndAppliedAtOnce) {
    const Row rows[] = {
        {"Subtitles", 1, "Subtitles", true, 0, "SUBTITLES: OFF", "",
         "cmd Dialogues/Play record_doctor\nwait seconds 1\ncheck subtitle none\n"},
        {"Subtitles", 2, "Subtitles", true, 1, "SUBTITLES: ON", "",
         "cmd Dialogues/Play record_doctor\nwait seconds 1\ncheck subtitle Day forty. The subject no longer sleeps.\n"},
        {"Hints", 1, "Hints", true, 0, "HINTS: OFF", "", "show hint gamestarts_wakeup\nwait seconds 1.5\ncheck hint gamestarts_wakeup no\n"},
        {"Sound", 1, "Audio", true, 0, "SOUND: OFF", "probe listener 1\n", "probe listener 0\n"},
        {"Master volume", 2, "VolumeMaster", false, 0.5f, "MASTER: 50%", "probe listener 1\n", "probe listener 0.5\n"},
        {"Music volume", 1, "VolumeMusic", false, 0.75f, "MUSIC: 75%", "probe music 1\n", "probe music 0.75\n"},
        // The last step wraps to full again: five taps come back to 100 %.
        {"Effects volume", 4, "VolumeEffects", false, 0, "EFFECTS: 0%", "probe effects 1\n", "probe effects 0\nprobe ambience 0\n"},
        {"Effects volume", 5, "VolumeEffects", false, 1, "EFFECTS: 100%", "", "probe effects 1\n"},
        {"Subtitle size", 1, "SubtitleSize", true, 2, "SUBTITLE SIZE: LARGE", "probe subtitle-scale 1\n", "probe subtitle-scale 1.3\n"},
        {"Subtitle size", 2, "SubtitleSize", true, 0, "SUBTITLE SIZE: SMALL", "probe subtitle-scale 1\n", "probe subtitle-scale 0.8\n"},
    };
    RegisterProbeVerbs();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " x" + std::to_string(row.taps));
        gSubtitleUnitsAtStart = 0;
        std::string steps = kOpenBoard;
        steps.insert(steps.find("mouse press left"), row.before);
        steps += std::string("look at ") + row.name + " point\nwait frames 3\n";
        for (int i = 0; i < row.taps; ++i) steps += "mouse hold left 0.1\nwait seconds 0.4\n";
        steps += row.after;
        Play({}, steps, 600, [&](Application& app) {
            ASSERT_TRUE(app.scenario() && app.scenario()->finished()) << "the run did not finish its steps";
            EXPECT_FALSE(app.scenario()->failed()) << app.scenario()->failure();
            // Stored as the tap happened, and written: the key is in the store, not only in the game's memory.
            EXPECT_TRUE(PlayerPrefs::HasKey(row.pref));
            const float stored = row.intPref ? float(PlayerPrefs::GetInt(row.pref, -1)) : PlayerPrefs::GetFloat(row.pref, -1);
            EXPECT_FLOAT_EQ(stored, row.stored);
            GameObject* point = FindScenarioObject(std::string(row.name) + " point");
            Option* option = point && point->transform().parent() ? point->transform().parent()->GetComponent<Option>() : nullptr;
            ASSERT_NE(option, nullptr);
            ASSERT_NE(option->label(), nullptr);
            EXPECT_EQ(option->label()->text(), row.label);
        });
    }
}

// Shown, every row offers one button: the button of its state, never the other state's beside it.
TEST(OptionsBoard, EveryRowShowsOnlyTheButtonOfItsState) {
    const std::string steps = std::string(kOpenBoard) +
                              "look at Subtitles point\nwait frames 3\nmouse hold left 0.1\nwait seconds 0.5\nhead 0 0 0\nwait seconds 0.5\n";
    Play({}, steps, 60, [](Application& app) {
        ASSERT_TRUE(app.scenario()->finished() && !app.scenario()->failed()) << app.scenario()->failure();
        std::vector<Option*> options;
        Object::FindObjectsOfType(options);
        EXPECT_GE(options.size(), 11u);
        for (Option* option : options) {
            if (!option->gameObject().activeInHierarchy()) continue;
            std::vector<InteractionButton*> buttons;
            option->gameObject().GetComponentsInChildren<InteractionButton>(buttons, true);
            int shown = 0;
            for (InteractionButton* b : buttons) shown += b->gameObject().activeInHierarchy() ? 1 : 0;
            EXPECT_EQ(shown, 1) << option->gameObject().name();
            EXPECT_EQ(option->interactionPoint()->InteractionButtons().size(), 1u) << option->gameObject().name();
        }
    });
}

// Escape with the cursor free at the menu: a player is asked first (a stray key must not lose the progress
// since the last checkpoint); a developer's "--dev" run quits at once.
TEST(DesktopEscape, AsksFirstUnlessStartedForDevelopers) {
    int exitCode = 0;
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "--dev" : "player");
        AppOptions o;
        std::vector<std::string> args = {"brasswick", "--headless", "--no-render", "--no-audio", "--memory-prefs"};
        if (dev) args.push_back("--dev");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ASSERT_TRUE(Application::ParseCommandLine(int(argv.size()), argv.data(), o, exitCode));
        EXPECT_EQ(o.dev, dev);
        LogCapture log;
        Play(o, "wait until log Main menu ready\nawait clear 5\nmark\ntap escape\nwait seconds 1\n", 60, [&](Application& app) {
            EXPECT_EQ(app.engine().quitRequested(), dev);
            EXPECT_EQ(log.Contains("Exit prompt shown: EXIT?"), !dev);
            EXPECT_EQ(app.scenario()->finished(), !dev) << "the player's run goes on past the key";
        });
    }
}

}  // namespace
}  // namespace bw
