// Stored action lists and the Idle action.
#include "game/ai/ScriptedAction.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "game/ai/EnemyController.h"
#include "game/ai/EnemyStateMachine.h"

namespace bw {

namespace ScriptedActions {

namespace {
// The stored lists' type names; only the ones built so far make actions.
constexpr std::array<std::string_view, 4> kTypes = {"ScriptedActions.Idle", "ScriptedActions.WalkWaypoints",
                                                    "ScriptedActions.ActivateButton", "ScriptedActions.WaitForPlatform"};
}  // namespace

// The match is exact, including the namespace prefix and letter case: "Idle" alone is rejected.
bool ScriptedAction::IsKnownType(std::string_view type) {
    for (auto t : kTypes)
        if (t == type) return true;
    return false;
}

std::unique_ptr<ScriptedAction> ScriptedAction::FromJson(std::string_view data, std::string_view type) {
    if (data.empty()) return nullptr;
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // which the next line turns into null.
    Json j = Json::parse(data.begin(), data.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return nullptr;
    std::unique_ptr<ScriptedAction> action;
    if (type == "ScriptedActions.Idle") action = std::make_unique<Idle>();
    // The null test must come first, since a listed type without a branch above leaves action
    // empty. If ReadJson fails, the unique_ptr frees the partly read action on return.
    if (!action || !action->ReadJson(j)) return nullptr;
    return action;
}

void Idle::OnEnter(EnemyStateMachine& machine) {
    ScriptedAction::OnEnter(machine);
    _idleTimer = 0;
    machine.SetScriptedActionTargetPoint(machine.Position());
}

void Idle::OnStay(EnemyStateMachine& machine, float deltaTime) {
    // Once finished, the timer stays frozen however often this is called.
    if (_isDone || _isError) return;
    _idleTimer += deltaTime;
    // The comparison is strict. With a length of 5 and steps of 0.5, the tenth step reaches
    // exactly 5 and the action finishes on the eleventh. A length of 0 finishes on the first step
    // longer than 0.
    if (_idleTimer > IdleLength) _isDone = true;
}

std::string Idle::ToJson() const { return Json{{"IdleLength", IdleLength}}.dump(); }

bool Idle::ReadJson(const Json& j) {
    // A missing key is not an error: IdleLength keeps its default of 5.
    if (auto it = j.find("IdleLength"); it != j.end()) {
        // A length no float holds (1e39 reads as infinity) would idle for ever and write itself back as null.
        if (!it->is_number()) return false;
        // Read as a double first, so that 1e39 is still finite and can be compared with the float
        // limit before narrowing.
        const double length = it->get<double>();
        if (!std::isfinite(length) || std::fabs(length) > double(std::numeric_limits<float>::max())) return false;
        IdleLength = float(length);
    }
    return true;
}

}  // namespace ScriptedActions

ScriptedActionCollection ScriptedActionCollection::Copy() const {
    ScriptedActionCollection c;
    c.collection = collection;
    return c;
}

void ScriptedActionCollection::Convert() {
    // Clearing first makes a second call rebuild the list, not append to it.
    _actions.clear();
    for (const ScriptedActionContainer& c : collection) {
        if (c.actionType.empty() || !ScriptedActions::ScriptedAction::IsKnownType(c.actionType)) {
            Debug::LogWarning("scripted action of unknown type '{0}' dropped", c.actionType);
            continue;
        }
        auto action = ScriptedActions::ScriptedAction::FromJson(c.actionData, c.actionType);
        if (!action) {
            Debug::LogWarning("scripted action {0} with data '{1}' gives no action; dropped", c.actionType, c.actionData);
            continue;
        }
        _actions.push_back(std::move(action));
    }
    // Counts what was built, not what was stored: one Idle entry with valid data plus one
    // WalkWaypoints entry gives 1.
    _count = int(_actions.size());
    // Runs as a separate pass, so every action exists and the count is set before the first
    // PostConvert.
    for (auto& a : _actions) a->PostConvert();
}

}  // namespace bw
