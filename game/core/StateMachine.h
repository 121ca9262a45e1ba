// The small finite-state machine every stateful object of the game runs: one object per state class,
// created on its first entry and kept (with its fields) for the machine's life.
#pragma once
#include <memory>
#include <typeinfo>
#include <vector>

#include "game/core/TimeManager.h"

namespace bw {

class GameObject;

class StateMachine {
public:
    // Base of every state. Each hook receives the machine that runs it.
    class State {
    public:
        State() = default;
        virtual ~State() = default;
        virtual void OnEnter(StateMachine& machine) {}
        virtual void OnExit(StateMachine& machine) {}
        virtual void Update(StateMachine& machine) {}
        virtual void DrawGizmos(StateMachine& machine) {}
    };

    StateMachine() = default;
    virtual ~StateMachine() = default;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    GameObject* Owner = nullptr;
    // A remembered state written by Save() and read by Reload(); not the live current state.
    std::shared_ptr<State> CurrentState;

    // Drops every state object without calling any OnExit. Concrete machines call this first.
    virtual void Init(GameObject* owner) {
        Owner = owner;
        DiscardTable();
        _prepared.clear();
        _currentStateCount = 0;
        _currentState = 0;
    }

    // Makes a T ahead of its first entry, so that entry allocates nothing in play. The table does not change:
    // the state counts only once entered, and then it is that object, fresh. Init drops what was made ahead.
    template <class T>
    void Prepare() {
        _prepared.push_back(std::make_shared<T>());
    }
    // Room for `count` states, so first entries never grow the table's storage in play.
    void ReserveStates(size_t count) { _states.reserve(count); }

    // Makes a T current. Without `force` a request for the current class changes nothing.
    template <class T>
    void ChangeState(bool force = false) {
        if (!force && IsInState<T>()) return;
        if (!HasTable()) {
            std::shared_ptr<State> created = Made<T>();
            _states.assign(1, nullptr);
            _states[0] = std::move(created);
            _currentState = 0;
            _currentStateCount = 1;
            _states[0]->OnEnter(*this);
            return;
        }
        for (int i = 0; i < _currentStateCount; ++i) {
            State* s = _states[size_t(i)].get();
            if (s && typeid(*s) == typeid(T)) {
                if (State* cur = CurrentEntry()) cur->OnExit(*this);
                _currentState = i;
                _states[size_t(i)]->OnEnter(*this);
                return;
            }
        }
        // First visit: the new state exists before the old one is exited.
        int index = _currentStateCount;
        _currentStateCount += 1;
        if (size_t(_currentStateCount) >= _states.size()) _states.resize(_states.size() * 2);
        _states[size_t(index)] = Made<T>();
        if (State* cur = CurrentEntry()) cur->OnExit(*this);
        _currentState = index;
        _states[size_t(index)]->OnEnter(*this);
    }

    // Exactly class T (a class derived from T does not count).
    template <class T>
    bool IsInState() const {
        const State* s = CurrentEntry();
        return s && typeid(*s) == typeid(T);
    }

    // The current state, or null on an empty machine.
    State* CurrentStateObject() const {
        if (!HasTable() || _currentState < 0 || _currentState >= _currentStateCount) return nullptr;
        return _states[size_t(_currentState)].get();
    }

    // The owner calls this once per frame.
    void Update() {
        if (State* s = CurrentEntry()) {
            // Keep the state alive through its own Update even if the owner re-inits the machine from inside it.
            std::shared_ptr<State> keep = _states[size_t(_currentState)];
            ++_updateDepth;
            s->Update(*this);
            --_updateDepth;
        }
        if (!_discarded.empty() && _updateDepth == 0) _discarded.clear();
    }

    void DrawGizmos() {
        if (State* s = CurrentEntry()) s->DrawGizmos(*this);
    }

    void Save() {
        if (HasTable() && _currentState >= 0 && size_t(_currentState) < _states.size())
            CurrentState = _states[size_t(_currentState)];
        else
            CurrentState.reset();
    }

    // Re-enters the remembered state as the only entry of a fresh table.
    void Reload() {
        if (!CurrentState) return;
        std::shared_ptr<State> remembered = CurrentState;
        if (State* cur = CurrentEntry()) cur->OnExit(*this);
        DiscardTable();
        _states.assign(1, nullptr);
        _states[0] = remembered;
        _currentState = 0;
        _currentStateCount = 1;
        remembered->OnEnter(*this);
    }

    // Inspection: the table's length (a power of two once it exists, 0 before) and the number of states in it.
    size_t StatesTableLength() const { return _states.size(); }
    int StatesCount() const { return _currentStateCount; }

private:
    // The T made ahead by Prepare, or a new one.
    template <class T>
    std::shared_ptr<State> Made() {
        for (auto& p : _prepared)
            if (p && typeid(*p) == typeid(T)) return std::move(p);
        return std::make_shared<T>();
    }
    bool HasTable() const { return !_states.empty(); }
    State* CurrentEntry() const {
        if (!HasTable() || _currentState < 0 || size_t(_currentState) >= _states.size()) return nullptr;
        return _states[size_t(_currentState)].get();
    }
    // Old states may still be on the call stack (Init from inside a hook), so they are freed later.
    void DiscardTable() {
        for (auto& s : _states)
            if (s) _discarded.push_back(std::move(s));
        _states.clear();
    }

    std::vector<std::shared_ptr<State>> _states;
    std::vector<std::shared_ptr<State>> _discarded;
    std::vector<std::shared_ptr<State>> _prepared;
    int _currentStateCount = 0;
    int _currentState = 0;
    int _updateDepth = 0;
};

// A per-machine base state: takes the machine as its concrete type on entry (another type is a programming
// error and throws std::bad_cast) and counts the game time of the current visit in _stateTimer.
// Derived states call these first, then do their own work.
template <class Machine>
class TimedState : public StateMachine::State {
public:
    void OnEnter(StateMachine& machine) override {
        _machine = &dynamic_cast<Machine&>(machine);
        _stateTimer = 0.0f;
    }
    void Update(StateMachine& machine) override { _stateTimer += TimeManager::deltaTime(); }

protected:
    Machine* _machine = nullptr;
    float _stateTimer = 0.0f;
};

}  // namespace bw
