// The developer command registry: commands under "Category/Label" paths, toggles with two alternating labels,
// run by path from the command line, a scenario step or a console.
#include "game/vr/MxDebugMenu.h"

#include "game/vr/MxInput.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/UI.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Keeps a static registry of developer commands and lets a menu component draw it and run commands
// from it. Registering, removing and running all find a command through one search that accepts
// either label of a toggle. Sorting is put off until the paths are listed, and g_revision rises
// when the registry, the selection or a stored label changes. Each Update reads the keys, places
// the text and rebuilds it only if that counter or a toggle's reported state differs from what was
// last drawn. The g_ state belongs to the registry, while open and drawn state belong to each
// component.
bool g_shown = false;
// Sorting is lazy: adding a command clears this, and removal leaves it alone because erasing keeps
// the remaining order.
bool g_sorted = true;
unsigned g_revision = 0;
// An index into the sorted CommandPaths() list, not a path, so it has to be brought back into
// range when the list shrinks.
int g_selected = 0;
}  // namespace

std::string MxDebugMenu::Command::Label() const {
    const std::string& p = CurrentPath();
    auto slash = p.find('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A function-local static is built on first use, so a command can be registered before any menu
// component exists.
std::vector<MxDebugMenu::Category>& MxDebugMenu::Categories() {
    static std::vector<Category> categories;
    return categories;
}

// Splits at the first slash only: "Cheats/God/On" gives category "Cheats" and label "God/On". A
// path without a slash, or with nothing on either side of it, is refused.
bool MxDebugMenu::SplitPath(const std::string& path, std::string& category, std::string& label) {
    auto slash = path.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= path.size()) return false;
    category = path.substr(0, slash);
    label = path.substr(slash + 1);
    return true;
}

MxDebugMenu::Category* MxDebugMenu::GetCategory(const std::string& name) {
    for (Category& c : Categories())
        if (c.name == name) return &c;
    return nullptr;
}

// Matches both labels of a toggle, whichever is showing. The IsToggle() test keeps an empty name
// from matching the empty togglePath of plain commands.
MxDebugMenu::Command* MxDebugMenu::GetCommand(const std::string& name, std::vector<Command>& list) {
    for (Command& c : list)
        if (c.path == name || (c.IsToggle() && c.togglePath == name)) return &c;
    return nullptr;
}

MxDebugMenu::Command* MxDebugMenu::FindByAnyPath(const std::string& path, Category** owner) {
    for (Category& cat : Categories()) {
        if (Command* c = GetCommand(path, cat.commands)) {
            if (owner) *owner = &cat;
            return c;
        }
    }
    return nullptr;
}

// Finds both the command and its category by address, so the arguments must refer to elements
// inside the registry. Both references may be stale on return: the command is erased, and a
// category left empty goes with it, so no bare heading is drawn.
void MxDebugMenu::RemoveCommand(Category& from, const Command& c) {
    auto& list = from.commands;
    auto it = std::find_if(list.begin(), list.end(), [&](const Command& x) { return &x == &c; });
    if (it != list.end()) list.erase(it);
    if (list.empty()) {
        auto& cats = Categories();
        cats.erase(std::remove_if(cats.begin(), cats.end(), [&](const Category& k) { return &k == &from; }),
                   cats.end());
    }
}

// Orders commands by their first path rather than the offered one, so a toggle keeps its place,
// and the selection stays on it, when its label changes.
void MxDebugMenu::SortCommands() {
    if (g_sorted) return;
    auto& cats = Categories();
    std::stable_sort(cats.begin(), cats.end(), [](const Category& a, const Category& b) { return a.name < b.name; });
    for (Category& c : cats)
        std::stable_sort(c.commands.begin(), c.commands.end(),
                         [](const Command& a, const Command& b) { return a.path < b.path; });
    g_sorted = true;
}

void MxDebugMenu::AddCommand(const std::string& commandPath, CommandDelegate executeFunction) {
    AddCommand(commandPath, std::string(), std::move(executeFunction));
}

void MxDebugMenu::AddCommand(const std::string& commandPath1, const std::string& commandPath2,
                             CommandDelegate executeFunction) {
    // With no state reader the toggle keeps its own state in showingToggle, which RunCommand
    // flips.
    AddCommand(commandPath1, commandPath2, std::move(executeFunction), nullptr);
}

void MxDebugMenu::AddCommand(const std::string& commandPath1, const std::string& commandPath2,
                             CommandDelegate executeFunction, std::function<bool()> secondOffered) {
    std::string category, label;
    if (!SplitPath(commandPath1, category, label)) {
        Debug::LogError("MxDebugMenu: \"{0}\" is not a \"Category/Command\" path; the command is not registered",
                        commandPath1);
        return;
    }
    // Both paths are checked before anything is removed, so a malformed second path leaves the
    // existing commands as they were.
    if (!commandPath2.empty()) {
        std::string category2, label2;
        if (!SplitPath(commandPath2, category2, label2)) {
            Debug::LogError("MxDebugMenu: \"{0}\" is not a \"Category/Command\" path; the toggle is not registered",
                            commandPath2);
            return;
        }
    }
    // Any command already reachable under one of the new paths gives way to the new one.
    RemoveCommand(commandPath1);
    if (!commandPath2.empty()) RemoveCommand(commandPath2);

    // Looked up after the removals, since those may have erased this very category or shifted the
    // others. The toggle is filed under the category of its first path, whatever category the
    // second one names.
    Category* cat = GetCategory(category);
    if (!cat) {
        Categories().push_back(Category{category, {}});
        cat = &Categories().back();
    }
    Command c;
    c.path = commandPath1;
    // Two equal paths make a plain command, which then gets no state reader either.
    c.togglePath = commandPath2 == commandPath1 ? std::string() : commandPath2;
    c.execute = std::move(executeFunction);
    if (!c.togglePath.empty()) c.secondOffered = std::move(secondOffered);
    cat->commands.push_back(std::move(c));
    g_sorted = false;
    ++g_revision;
}

// The counter moves only when something was found, so removing an unknown path causes no redraw.
void MxDebugMenu::RemoveCommand(const std::string& commandPath) {
    Category* cat = nullptr;
    if (Command* c = FindByAnyPath(commandPath, &cat)) {
        RemoveCommand(*cat, *c);
        ++g_revision;
    }
}

void MxDebugMenu::Show() {
    if (!g_shown) ++g_revision;
    g_shown = true;
}
void MxDebugMenu::Hide() {
    if (g_shown) ++g_revision;
    g_shown = false;
}
bool MxDebugMenu::IsShown() { return g_shown; }

bool MxDebugMenu::RunCommand(const std::string& path) {
    Category* cat = nullptr;
    Command* c = FindByAnyPath(path, &cat);
    if (!c) {
        Debug::LogWarning("MxDebugMenu: no command \"{0}\"", path);
        return false;
    }
    // HasCommand() accepts a hidden label, but running one is refused here.
    if (c->CurrentPath() != path) {
        // Running the hidden label would do the opposite of what it says.
        Debug::LogWarning("MxDebugMenu: \"{0}\" is not offered now (the toggle shows \"{1}\")", path,
                          c->CurrentPath());
        return false;
    }
    if (!c->execute) {
        Debug::LogWarning("MxDebugMenu: \"{0}\" has no action", path);
        return false;
    }
    // The action may add or remove commands (itself included), so nothing of the registry is touched after it.
    if (c->IsToggle() && !c->secondOffered) {
        // Flipped before the action runs, because the action may remove this command and leave c
        // dangling. A toggle with a reader is not flipped: its label follows the reader.
        c->showingToggle = !c->showingToggle;
        ++g_revision;
    }
    // A copy, so the function being executed survives even if the action removes or replaces its
    // own command.
    CommandDelegate action = c->execute;
    Debug::Log("MxDebugMenu: running \"{0}\"", path);
    action();
    return true;
}

std::vector<std::string> MxDebugMenu::CommandPaths() {
    SortCommands();
    std::vector<std::string> out;
    for (const Category& cat : Categories())
        for (const Command& c : cat.commands) out.push_back(c.CurrentPath());
    return out;
}

bool MxDebugMenu::HasCommand(const std::string& path) { return FindByAnyPath(path, nullptr) != nullptr; }

// The counter is raised rather than reset, so a menu that has already drawn sees a difference and
// redraws.
void MxDebugMenu::Clear() {
    Categories().clear();
    g_shown = false;
    g_sorted = true;
    g_selected = 0;
    ++g_revision;
}

unsigned MxDebugMenu::Revision() { return g_revision; }

uint64_t MxDebugMenu::ToggleStates() {
    uint64_t bits = 0;
    int i = 0;
    for (const Category& cat : Categories())
        for (const Command& c : cat.commands)
            if (c.secondOffered && i < 64) bits |= uint64_t(c.secondOffered() ? 1 : 0) << i++;
    return bits;
}

void MxDebugMenu::Select(int delta) {
    const int n = int(CommandPaths().size());
    if (n == 0) return;
    // The second modulo handles moving up from the top: with 5 commands, 0 - 1 gives -1 % 5 = -1,
    // then (-1 + 5) % 5 = 4, the last one.
    g_selected = ((g_selected + delta) % n + n) % n;
    ++g_revision;
}

std::string MxDebugMenu::SelectedPath() {
    std::vector<std::string> paths = CommandPaths();
    if (paths.empty()) return {};
    // Commands come and go while the menu is open; the selection stays in range.
    if (g_selected >= int(paths.size())) g_selected = int(paths.size()) - 1;
    return paths[size_t(g_selected)];
}

bool MxDebugMenu::RunSelected() {
    const std::string path = SelectedPath();
    return !path.empty() && RunCommand(path);
}

std::string MxDebugMenu::DisplayText() {
    // Asked for first because it sorts the registry and clamps the selection; the loops below then
    // walk the same order as CommandPaths().
    const std::string selected = SelectedPath();
    std::string out;
    for (const Category& cat : Categories()) {
        out += cat.name;
        out += '\n';
        for (const Command& c : cat.commands) {
            out += c.CurrentPath() == selected ? "> " : "  ";
            out += c.Label();
            out += '\n';
        }
    }
    return out;
}

// The enabled menu components; a destroyed one reads as null until it is swept out.
static std::vector<Ref<MxDebugMenu>>& EnabledMenus() {
    static std::vector<Ref<MxDebugMenu>> menus;
    return menus;
}

void MxDebugMenu::SetOpen(bool open) {
    if (open == _open) return;
    _open = open;
    // Forces a rebuild at the next visible Update, even if the counter has not moved since the
    // last drawing.
    _drawnRevision = ~0u;
}

void MxDebugMenu::OnEnable() {
    auto& menus = EnabledMenus();
    // Dropping this menu's earlier entry along with the dead ones keeps repeated enabling from
    // listing it twice.
    menus.erase(std::remove_if(menus.begin(), menus.end(), [this](const Ref<MxDebugMenu>& m) { return !m || m.get() == this; }),
                menus.end());
    menus.emplace_back(this);
}

void MxDebugMenu::OnDisable() {
    auto& menus = EnabledMenus();
    menus.erase(std::remove_if(menus.begin(), menus.end(), [this](const Ref<MxDebugMenu>& m) { return !m || m.get() == this; }),
                menus.end());
}

void MxDebugMenu::PlaceInView(Text& text) const {
    // The menu hangs in front of the view, facing it, at arm's length: one world-space panel reads the same
    // in a single view and in both eyes of the headset.
    Transform* view = nullptr;
    // The rig's camera comes first and the main camera is the fallback; with neither, the text
    // stays where it was.
    if (VRController* rig = VRController::Instance()) view = rig->CameraTransform();
    if (!view) {
        if (Camera* main = Camera::main()) view = &main->transform();
    }
    if (!view) return;
    Transform& t = text.transform();
    t.SetPosition(view->position() + view->forward() * _distance);
    t.SetRotation(view->rotation());
}

bool MxDebugMenu::TakesKey(KeyCode key) {
    if (!g_shown) return false;
    if (key != KeyCode::PageUp && key != KeyCode::PageDown && key != KeyCode::Return) return false;
    for (const Ref<MxDebugMenu>& m : EnabledMenus())
        if (m && m->_open) return true;
    return false;
}

void MxDebugMenu::Update() {
    // The menu reads its keys from Input directly, because MxInput answers neutrally once
    // Consume() has been called.
    if (_toggleKey != KeyCode::None && Input::GetKeyDown(_toggleKey)) SetOpen(!_open);
    const bool visible = _open && g_shown;
    // While it is open its keys belong to it: the game reads neutral input for the rest of the frame.
    if (visible) MxInput::Consume();
    if (visible) {
        if (Input::GetKeyDown(KeyCode::PageDown)) Select(1);
        if (Input::GetKeyDown(KeyCode::PageUp)) Select(-1);
        if (Input::GetKeyDown(KeyCode::Return)) RunSelected();
    }
    Text* text = _text.get();
    if (!text) return;
    if (text->enabled() != visible) text->SetEnabled(visible);
    // The text is rebuilt only when the menu changed, not every frame.
    if (!visible) return;
    // Runs on every visible frame, apart from the text rebuild, so the panel follows the head even
    // when its words are unchanged.
    PlaceInView(*text);
    // Catches toggles whose state was changed elsewhere, which does not move g_revision.
    const uint64_t toggles = ToggleStates();
    if (_drawnRevision != g_revision || _drawnToggleStates != toggles) {
        text->SetText(DisplayText());
        _drawnRevision = g_revision;
        _drawnToggleStates = toggles;
    }
}

}  // namespace bw
