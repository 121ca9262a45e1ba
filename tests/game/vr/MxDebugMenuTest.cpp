// The debug command registry (registration, toggles, running by path, removal while running) and its menu.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/UI.h"
#include "game/vr/MxDebugMenu.h"

namespace bw::test {

// Drives a static command registry and the on-screen menu over it, checking which paths are
// offered, run or refused. The registry outlives a single test, so both fixtures empty it before
// and after each one. The first group of tests calls the registry directly, with no engine; the
// second puts the menu component in a running engine, feeds it scripted keys and compares the
// drawn text after a frame. Most actions only change a local of the test, and that local is then
// checked.
class MxDebugMenuTest : public ::testing::Test {
protected:
    void SetUp() override { MxDebugMenu::Clear(); }
    // The registered lambdas may refer to locals of a test body that has already returned, so they
    // go before another test can run them.
    void TearDown() override { MxDebugMenu::Clear(); }
};

TEST_F(MxDebugMenuTest, RunsACommandByItsPathAndRefusesUnknownOnes) {
    int ran = 0;
    MxDebugMenu::AddCommand("Commands/Die (simple)", [&] { ++ran; });
    EXPECT_TRUE(MxDebugMenu::RunCommand("Commands/Die (simple)"));
    EXPECT_EQ(ran, 1);

    LogCapture log;
    // Each near miss breaks one part of the path: suffix, category, letter case, everything,
    // label, category name. Only the whole path, matched exactly, runs a command.
    const char* unknown[] = {"Commands/Die", "Die (simple)", "commands/Die (simple)", "", "Commands/", "/Die (simple)"};
    for (const char* p : unknown) EXPECT_FALSE(MxDebugMenu::RunCommand(p)) << p;
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no command \"Commands/Die\""));
}

TEST_F(MxDebugMenuTest, ToggleAlternatesItsLabelsAndRefusesTheHiddenOne) {
    bool god = false;
    MxDebugMenu::AddCommand("Commands/God mode on", "Commands/God mode off", [&] { god = !god; });
    struct Step {
        const char* path;
        bool ran;
        bool godAfter;
        const char* offered;
    };
    // The rows share one toggle, so each starts from the state the last one left. Row 2 sets god
    // to true and swaps the label; row 3 repeats the same path, which is now hidden, and god stays
    // true.
    const Step steps[] = {
        {"Commands/God mode off", false, false, "Commands/God mode on"},  // hidden: would do the opposite
        {"Commands/God mode on", true, true, "Commands/God mode off"},
        {"Commands/God mode on", false, true, "Commands/God mode off"},
        {"Commands/God mode off", true, false, "Commands/God mode on"},
        {"Commands/God mode on", true, true, "Commands/God mode off"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(MxDebugMenu::RunCommand(s.path), s.ran) << s.path;
        EXPECT_EQ(god, s.godAfter) << s.path;
        // Comparing the whole list with a single entry also shows that the hidden label is not
        // listed beside the offered one.
        EXPECT_EQ(MxDebugMenu::CommandPaths(), std::vector<std::string>{s.offered}) << s.path;
    }
}

TEST_F(MxDebugMenuTest, AToggleWithAStateReaderOffersTheLabelOfTheStateWhoeverChangedIt) {
    bool slow = false;
    // The fourth argument reads the real state, so the label follows `slow` and not the number of
    // runs. After row 2 clears `slow` from outside, a menu counting its own runs would still offer
    // "off", and running that would set `slow` to true.
    MxDebugMenu::AddCommand(
        "Commands/Bullet time on", "Commands/Bullet time off", [&] { slow = !slow; }, [&] { return slow; });
    struct Step {
        const char* run;  // null: the state changes behind the menu's back
        bool ran;
        bool slowAfter;
    };
    const Step steps[] = {
        {"Commands/Bullet time on", true, true},
        {nullptr, false, false},                   // a death switches slow motion off
        {"Commands/Bullet time off", false, false},  // no longer offered: it would turn it on
        {"Commands/Bullet time on", true, true},
        {nullptr, false, false},
        {nullptr, false, true},                    // and on again elsewhere
        {"Commands/Bullet time off", true, false},
    };
    for (const Step& s : steps) {
        if (s.run) EXPECT_EQ(MxDebugMenu::RunCommand(s.run), s.ran) << s.run;
        else slow = s.slowAfter;
        EXPECT_EQ(slow, s.slowAfter);
        EXPECT_EQ(MxDebugMenu::CommandPaths(),
                  std::vector<std::string>{slow ? "Commands/Bullet time off" : "Commands/Bullet time on"});
    }
}

TEST_F(MxDebugMenuTest, SamePathTwiceKeepsTheNewestAndRemovalIsByEitherLabel) {
    int first = 0, second = 0;
    MxDebugMenu::AddCommand("Progression/Use lever", [&] { ++first; });
    MxDebugMenu::AddCommand("Progression/Use lever", [&] { ++second; });
    // The second registration replaces the first under the same path, so one entry is left and
    // only `second` counts up.
    EXPECT_EQ(MxDebugMenu::CommandPaths().size(), 1u);
    EXPECT_TRUE(MxDebugMenu::RunCommand("Progression/Use lever"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    MxDebugMenu::AddCommand("Commands/Block movement", "Commands/Unblock movement", [] {});
    // A toggle is one entry with two labels. Removing it by the label that is hidden at this
    // moment takes the offered one away too.
    MxDebugMenu::RemoveCommand("Commands/Unblock movement");
    EXPECT_FALSE(MxDebugMenu::HasCommand("Commands/Block movement"));
    MxDebugMenu::RemoveCommand("Never/Registered");  // silently nothing
    MxDebugMenu::RemoveCommand("Progression/Use lever");
    EXPECT_TRUE(MxDebugMenu::CommandPaths().empty());
    MxDebugMenu::Show();  // with no commands: fine
    EXPECT_TRUE(MxDebugMenu::IsShown());
    MxDebugMenu::Hide();
    EXPECT_FALSE(MxDebugMenu::IsShown());
}

TEST_F(MxDebugMenuTest, ACommandMayRemoveItselfAndRegisterOthersWhileRunning) {
    int ran = 0;
    // The fillers and the 50 commands added below make the registry grow while one of its own
    // actions is running.
    for (int i = 0; i < 20; ++i) MxDebugMenu::AddCommand("Fill/Command " + std::to_string(i), [] {});
    MxDebugMenu::AddCommand("Torch/Take torch", [&] {
        ++ran;
        // The entry goes while its action still has the loop below to run, so the callable has to
        // outlive its place in the registry.
        MxDebugMenu::RemoveCommand("Torch/Take torch");
        for (int i = 0; i < 50; ++i) MxDebugMenu::AddCommand("Torch/Ignite " + std::to_string(i), [] {});
    });
    EXPECT_TRUE(MxDebugMenu::RunCommand("Torch/Take torch"));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(MxDebugMenu::HasCommand("Torch/Take torch"));
    EXPECT_TRUE(MxDebugMenu::HasCommand("Torch/Ignite 49"));
}

TEST_F(MxDebugMenuTest, PathsAreListedByCategoryThenLabel) {
    MxDebugMenu::AddCommand("Torch/Take torch", [] {});
    MxDebugMenu::AddCommand("Commands/Die (simple)", [] {});
    MxDebugMenu::AddCommand("Commands/Change hand", [] {});
    MxDebugMenu::AddCommand("Commands/Bullet time on", "Commands/Bullet time off", [] {});
    // Registration began with Torch, yet Commands comes first. A toggle is sorted by the label it
    // offers, here "Bullet time on", ahead of "Change hand".
    const std::vector<std::string> expected = {"Commands/Bullet time on", "Commands/Change hand",
                                               "Commands/Die (simple)", "Torch/Take torch"};
    EXPECT_EQ(MxDebugMenu::CommandPaths(), expected);
}

TEST_F(MxDebugMenuTest, MalformedPathsAreNotRegistered) {
    LogCapture log;
    MxDebugMenu::AddCommand("No category", [] {});
    // One bad label refuses the whole toggle: "bad" has no category, so the well-formed
    // "Commands/Good" is not registered either.
    MxDebugMenu::AddCommand("Commands/Good", "bad", [] {});
    MxDebugMenu::AddCommand("Commands/Empty action", CommandDelegate{});
    EXPECT_FALSE(MxDebugMenu::HasCommand("No category"));
    EXPECT_FALSE(MxDebugMenu::HasCommand("Commands/Good"));
    // Two errors for three registrations: a well-formed path with an empty action logs none. The
    // count is taken before the run below, so it covers registration alone.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_FALSE(MxDebugMenu::RunCommand("Commands/Empty action"));  // known, but nothing to run
}

TEST_F(MxDebugMenuTest, SelectionWrapsAndRunsTheSelectedCommand) {
    std::vector<std::string> ran;
    MxDebugMenu::AddCommand("Commands/Change hand", [&] { ran.push_back("hand"); });
    MxDebugMenu::AddCommand("Commands/God mode on", "Commands/God mode off", [&] { ran.push_back("god"); });
    MxDebugMenu::AddCommand("Progression/Use lever", [&] { ran.push_back("lever"); });
    EXPECT_EQ(MxDebugMenu::SelectedPath(), "Commands/Change hand");
    // Three commands are listed and the first is selected, so one step back from index 0 wraps to
    // index 2.
    MxDebugMenu::Select(-1);
    EXPECT_EQ(MxDebugMenu::SelectedPath(), "Progression/Use lever");
    // Two steps on from index 2 give 4, which wraps to index 1, the toggle.
    MxDebugMenu::Select(2);
    EXPECT_EQ(MxDebugMenu::SelectedPath(), "Commands/God mode on");
    // Running the toggle swaps its label but leaves the selection on it, so the marker now stands
    // at "God mode off".
    EXPECT_TRUE(MxDebugMenu::RunSelected());
    EXPECT_EQ(MxDebugMenu::DisplayText(), "Commands\n  Change hand\n> God mode off\n"
                                          "Progression\n  Use lever\n");
    MxDebugMenu::RemoveCommand("Progression/Use lever");
    MxDebugMenu::RemoveCommand("Commands/God mode off");
    EXPECT_EQ(MxDebugMenu::SelectedPath(), "Commands/Change hand");  // kept in range as commands go
    MxDebugMenu::RemoveCommand("Commands/Change hand");
    // With the list empty there is no selection to run, and the call reports false.
    EXPECT_FALSE(MxDebugMenu::RunSelected());
    // Moving the selection and removing commands ran nothing; the single entry comes from
    // RunSelected.
    EXPECT_EQ(ran, (std::vector<std::string>{"god"}));
}

class MxDebugMenuComponentTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        MxDebugMenu::Clear();
        // The base SetUp has to come first, because `engine` is used here.
        engine->AddSystem(&input);
        GameObject* go = GameObject::Create("Debug menu");
        text = go->AddComponent<Text>();
        menu = go->AddComponent<MxDebugMenu>();
        // _text is a reference the scene author sets.
        const FieldInfo* f = menu->GetTypeInfo().FindField("_text");
        *static_cast<Ref<Text>*>(f->Addr(static_cast<Component*>(menu))) = text;
        // `_text` is filled in by now, so the menu's first frame already has a Text to draw into.
        Frames(1);
    }
    void TearDown() override {
        // The engine was given the address of this fixture's member, so it is withdrawn before the
        // base teardown.
        engine->RemoveSystem(&input);
        ClockTest::TearDown();
        MxDebugMenu::Clear();
    }
    void Tap(KeyCode k) {
        input.script().Tap(k);
        // The tap is only scripted above; this frame lets the menu act on it, so callers can check
        // the result straight away.
        Frames(1);
    }
    InputSystem input;
    Text* text = nullptr;
    MxDebugMenu* menu = nullptr;
};

TEST_F(MxDebugMenuComponentTest, ADeveloperOpensItWithTheKeyAndRunsCommandsFromIt) {
    int lever = 0;
    MxDebugMenu::AddCommand("Commands/Die (simple)", [] {});
    MxDebugMenu::AddCommand("Progression/Use lever", [&] { ++lever; });
    MxDebugMenu::Show();
    Frames(1);
    EXPECT_FALSE(text->enabled());  // shown, but nobody opened it: a player sees nothing
    Tap(KeyCode::BackQuote);
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(text->enabled());
    // Category names stand at the margin and labels are indented by two characters, which become
    // "> " on the selected line.
    EXPECT_EQ(text->text(), "Commands\n> Die (simple)\nProgression\n  Use lever\n");
    Tap(KeyCode::PageDown);
    Tap(KeyCode::Return);
    EXPECT_EQ(lever, 1);
    // Running a command leaves the menu open with the selection where it was.
    EXPECT_EQ(text->text(), "Commands\n  Die (simple)\nProgression\n> Use lever\n");
    MxDebugMenu::Hide();
    Frames(1);
    EXPECT_FALSE(text->enabled());
    // The lever is still selected, so a Return that got through would raise the count to 2.
    Tap(KeyCode::Return);  // keys do nothing while hidden
    EXPECT_EQ(lever, 1);
}

TEST_F(MxDebugMenuComponentTest, TheOpenMenuRedrawsWhenAToggledStateChangesElsewhere) {
    bool blocked = false;
    MxDebugMenu::AddCommand(
        "Commands/Block movement", "Commands/Unblock movement", [&] { blocked = !blocked; },
        [&] { return blocked; });
    MxDebugMenu::Show();
    Tap(KeyCode::BackQuote);
    EXPECT_EQ(text->text(), "Commands\n> Block movement\n");
    // No menu call is made here; the next frame picks up the new label through the state reader
    // alone.
    blocked = true;  // a cut-scene blocks the player
    Frames(1);
    EXPECT_EQ(text->text(), "Commands\n> Unblock movement\n");
    // Return runs the toggle under its current label, turning `blocked` from true to false, and
    // the same frame redraws the text.
    Tap(KeyCode::Return);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(text->text(), "Commands\n> Block movement\n");
}

}  // namespace bw::test
