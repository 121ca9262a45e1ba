// Staged zombie behaviour: an ordered list of actions stored as (type name, JSON data) pairs, turned into
// action objects when the zombie's scripted state starts, and run one after another.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflection.h"

namespace bw {

class EnemyStateMachine;

namespace ScriptedActions {

class ScriptedAction {
public:
    virtual ~ScriptedAction() = default;
    bool IsError() const { return _isError; }
    bool IsDone() const { return _isDone; }
    bool Initialized() const { return _initialized; }
    bool Exited() const { return _exited; }
    // Runs OnExit once; the running state calls this when the action is done or the script is cut short.
    void Exit(EnemyStateMachine& machine) {
        if (_exited) return;
        _exited = true;
        OnExit(machine);
    }

    virtual void OnEnter(EnemyStateMachine& machine) { _initialized = true; }
    virtual void OnStay(EnemyStateMachine& machine, float deltaTime) {}
    virtual void OnExit(EnemyStateMachine& machine) {}
    virtual void PostConvert() {}
    // The class name qualified by its namespace, as stored lists write it.
    virtual std::string_view TypeName() const = 0;
    // The action's public fields as JSON text.
    virtual std::string ToJson() const = 0;
    // Null for empty data, data that is not a JSON object, or a type name outside the table.
    static std::unique_ptr<ScriptedAction> FromJson(std::string_view data, std::string_view type);
    // The type names stored lists may use.
    static bool IsKnownType(std::string_view type);

protected:
    virtual bool ReadJson(const Json& j) = 0;
    bool _isError = false;
    bool _isDone = false;
    bool _initialized = false;
    bool _exited = false;
};

// Stands still for IdleLength seconds.
class Idle final : public ScriptedAction {
public:
    float IdleLength = 5.0f;

    void OnEnter(EnemyStateMachine& machine) override;
    void OnStay(EnemyStateMachine& machine, float deltaTime) override;
    std::string_view TypeName() const override { return "ScriptedActions.Idle"; }
    std::string ToJson() const override;
    float idleTimer() const { return _idleTimer; }

protected:
    bool ReadJson(const Json& j) override;

private:
    float _idleTimer = 0.0f;
};

}  // namespace ScriptedActions

// One stored action.
struct ScriptedActionContainer {
    std::string actionType;
    std::string actionData;
    static void DescribeFields(FieldTable& t) {
        t.Public("actionType", &ScriptedActionContainer::actionType);
        t.Public("actionData", &ScriptedActionContainer::actionData);
    }
};

class ScriptedActionCollection {
public:
    std::vector<ScriptedActionContainer> collection;

    // A new collection with a copy of the stored list and no converted actions.
    ScriptedActionCollection Copy() const;
    // Builds the action objects in order; entries of unknown type or bad data are dropped with a warning.
    void Convert();
    int Count() const { return _count; }
    ScriptedActions::ScriptedAction* operator[](int index) const {
        return index >= 0 && index < _count ? _actions[size_t(index)].get() : nullptr;
    }

    static void DescribeFields(FieldTable& t) { t.Public("collection", &ScriptedActionCollection::collection); }

    ScriptedActionCollection() = default;
    ScriptedActionCollection(const ScriptedActionCollection& o) : collection(o.collection) {}
    ScriptedActionCollection& operator=(const ScriptedActionCollection& o) {
        collection = o.collection;
        _actions.clear();
        _count = 0;
        return *this;
    }

private:
    std::vector<std::unique_ptr<ScriptedActions::ScriptedAction>> _actions;
    int _count = 0;
};

}  // namespace bw
