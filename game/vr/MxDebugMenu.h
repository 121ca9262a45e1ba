// The developer command registry: commands under "Category/Label" paths, toggles with two alternating labels,
// run by path from the command line, a scenario step or a console.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/input/KeyCode.h"
#include "engine/render/UI.h"

namespace bw {

using CommandDelegate = std::function<void()>;

// The registry is static so that components may register before (or without) the menu component in a scene;
// the component only carries the per-frame and display side: a developer opens it with a key (the back quote by
// default), moves the selection with Page Up / Page Down and runs the selected command with Return. It draws
// into an optional Text while it is both shown (Show(), which the game controller calls at the main menu) and
// opened, so a player who never presses the key never sees it.
class MxDebugMenu : public Behaviour {
    BW_COMPONENT(MxDebugMenu, Behaviour)
public:
    // Right after the input facade's reset, so an open menu swallows the frame's input before the rig reads it.
    static constexpr int ExecutionOrder = -998;
    using CommandDelegate = bw::CommandDelegate;

    struct Command {
        std::string path;        // the first (or only) label, with its category
        std::string togglePath;  // the second label of a toggle; empty for a plain command
        bool showingToggle = false;  // a toggle without a state reader currently offers its second label
        CommandDelegate execute;
        // A toggle's state: its second label is offered exactly while this answers true.
        std::function<bool()> secondOffered;

        bool IsToggle() const { return !togglePath.empty(); }
        bool ShowsSecond() const { return secondOffered ? secondOffered() : showingToggle; }
        // The path the menu offers now.
        const std::string& CurrentPath() const { return IsToggle() && ShowsSecond() ? togglePath : path; }
        // The label under the category, as the menu shows it.
        std::string Label() const;
    };
    struct Category {
        std::string name;
        std::vector<Command> commands;
    };

    // Registering a path again replaces the older command (the newest registration wins).
    static void AddCommand(const std::string& commandPath, CommandDelegate executeFunction);
    // A toggle shown first as commandPath1; running it alternates the label.
    static void AddCommand(const std::string& commandPath1, const std::string& commandPath2,
                           CommandDelegate executeFunction);
    // A toggle that follows the state it switches: commandPath2 is offered exactly while `secondOffered`
    // answers true, whoever changed that state (a death switching slow motion off, a cut-scene blocking
    // movement), so the offered label always says what running it will do.
    static void AddCommand(const std::string& commandPath1, const std::string& commandPath2,
                           CommandDelegate executeFunction, std::function<bool()> secondOffered);
    // Either label of a toggle removes the toggle. Removing an unknown path does nothing.
    static void RemoveCommand(const std::string& commandPath);
    static void Show();
    static void Hide();
    static bool IsShown();

    // Runs the command offered under `path`; false (and a warning in the log) when no command is offered there,
    // which includes the label of a toggle that is not showing now ("God mode off" while god mode is off).
    static bool RunCommand(const std::string& path);
    // The paths offered now, categories and labels sorted by name.
    static std::vector<std::string> CommandPaths();
    static bool HasCommand(const std::string& path);
    // Drops every category and command (a fresh run in tests).
    static void Clear();

    // The selection over CommandPaths(): moved by delta (wrapping), run, and the menu as lines of text.
    static void Select(int delta);
    static std::string SelectedPath();
    static bool RunSelected();
    static std::string DisplayText();
    // Bumped by every change that alters DisplayText(), so a display redraws only when needed (a toggle's
    // state read through its reader is noticed by the menu's per-frame step).
    static unsigned Revision();

    bool IsOpen() const { return _open; }
    void SetOpen(bool open);
    // While a menu is on screen (shown and opened) its selection keys (Page Up, Page Down, Return) are its
    // own: whatever else reads those keys asks here first, so choosing a command never also does what the
    // key means in the game (Page Up is the Back button too).
    static bool TakesKey(KeyCode key);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_toggleKey", &MxDebugMenu::_toggleKey);
        t.Editor("_text", &MxDebugMenu::_text);
        t.Editor("_distance", &MxDebugMenu::_distance);
    }

protected:
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

    static Category* GetCategory(const std::string& name);
    static Command* GetCommand(const std::string& name, std::vector<Command>& list);
    static void RemoveCommand(Category& from, const Command& c);
    static void SortCommands();

private:
    static bool SplitPath(const std::string& path, std::string& category, std::string& label);
    static std::vector<Category>& Categories();
    // One bit per toggle with a state reader, in menu order: a change means the offered labels changed.
    static uint64_t ToggleStates();
    static Command* FindByAnyPath(const std::string& path, Category** owner);

    // Moves the text in front of the camera, facing it.
    void PlaceInView(Text& text) const;

    KeyCode _toggleKey = KeyCode::BackQuote;
    Ref<Text> _text;
    float _distance = 1.2f;  // metres from the eyes to the panel
    bool _open = false;
    unsigned _drawnRevision = ~0u;
    uint64_t _drawnToggleStates = 0;
};

}  // namespace bw
