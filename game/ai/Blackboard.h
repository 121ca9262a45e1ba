// The one process-wide board of named variables trees share: vectors, floats, ints, bools and any object.
#pragma once

#include <any>
#include <map>
#include <string>
#include <string_view>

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

    // Forgets every variable (tests, a new game).
    void Clear();

private:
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
};

}  // namespace bw::AI
