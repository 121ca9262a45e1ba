// The one process-wide board of named variables trees share: vectors, floats, ints, bools and any object.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/math/Vector3.h"

namespace bw::AI {

class Blackboard {
public:
    // Created on first use, with its five maps.
    static Blackboard& Instance();

    void UpdateVector3Variable(std::string_view name, const Vector3& value) { Set(_vector3Variables, name, value); }
    void UpdateFloatVariable(std::string_view name, float value) { Set(_floatVariables, name, value); }
    void UpdateIntVariable(std::string_view name, int value) { Set(_intVariables, name, value); }
    void UpdateBoolVariable(std::string_view name, bool value) { Set(_boolVariables, name, value); }
    void UpdateVariable(std::string_view name, std::any value) { Set(_otherVariables, name, std::move(value)); }

    // The stored value, or the type's default when the name is not stored.
    Vector3 GetVector3Variable(std::string_view name) const { return Get(_vector3Variables, name, Vector3::zero()); }
    float GetFloatVariable(std::string_view name) const { return Get(_floatVariables, name, 0.0f); }
    int GetIntVariable(std::string_view name) const { return Get(_intVariables, name, 0); }
    bool GetBoolVariable(std::string_view name) const { return Get(_boolVariables, name, false); }
    std::any GetVariable(std::string_view name) const { return Get(_otherVariables, name, std::any{}); }
    // The stored object as a T; T{} when the name is not stored or holds nothing. Another type throws
    // std::bad_any_cast: asking for the wrong type is a programming error.
    template <class T>
    T GetVariable(std::string_view name) const {
        auto it = _otherVariables.find(name);
        if (it == _otherVariables.end() || !it->second.has_value()) return T{};
        return std::any_cast<T>(it->second);
    }

    // Forgets every variable (tests, a new game). Keys resolved before find theirs again on next use.
    void Clear();

    // Where the variable of that name and type lives, made with the type's default when missing (which
    // reads as the missing one did). Stays put until Clear; BlackboardKey holds one for a leaf.
    template <class T>
    T* Resolve(std::string_view name) {
        auto& map = MapOf<T>();
        auto it = map.find(name);
        if (it == map.end()) it = map.emplace(std::string(name), T{}).first;
        return &it->second;
    }
    uint64_t generation() const { return _generation; }

private:
    template <class T>
    auto& MapOf() {
        if constexpr (std::is_same_v<T, Vector3>) return _vector3Variables;
        else if constexpr (std::is_same_v<T, float>) return _floatVariables;
        else if constexpr (std::is_same_v<T, int>) return _intVariables;
        else if constexpr (std::is_same_v<T, bool>) return _boolVariables;
        else return _otherVariables;
    }

    Blackboard() = default;
    template <class M, class V>
    static void Set(M& map, std::string_view name, V&& value) {
        auto it = map.find(name);
        if (it == map.end()) map.emplace(std::string(name), std::forward<V>(value));
        else it->second = std::forward<V>(value);
    }
    template <class M, class V>
    static V Get(const M& map, std::string_view name, V fallback) {
        auto it = map.find(name);
        return it == map.end() ? fallback : it->second;
    }

    std::map<std::string, Vector3, std::less<>> _vector3Variables;
    std::map<std::string, float, std::less<>> _floatVariables;
    std::map<std::string, int, std::less<>> _intVariables;
    std::map<std::string, bool, std::less<>> _boolVariables;
    std::map<std::string, std::any, std::less<>> _otherVariables;
    uint64_t _generation = 1;
};

// A variable of the board named once: a leaf that reads or writes it every tick holds one, so the tick
// does no lookup by name (only the first use after a Clear looks it up again). T is Vector3, float, int,
// bool or std::any.
template <class T>
class BlackboardKey {
public:
    explicit BlackboardKey(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }
    T Get() const { return *Slot(); }
    void Set(const T& value) { *Slot() = value; }

private:
    T* Slot() const {
        Blackboard& board = Blackboard::Instance();
        if (_generation != board.generation()) {
            _slot = board.Resolve<T>(_name);
            _generation = board.generation();
        }
        return _slot;
    }
    std::string _name;
    mutable T* _slot = nullptr;
    mutable uint64_t _generation = 0;
};

}  // namespace bw::AI
