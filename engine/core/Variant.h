// A small tagged value: the constant argument of event lists, animation events and calls by name.
#pragma once
#include <string>
#include <variant>

namespace bw {

// Carries one constant, or nothing, and converts it when it is read. The implicit constructors
// choose the stored kind, and each As method tries its own kind first. Numeric and bool reads
// convert among bool, int and float and fall back to zero or false.
class Object;

struct Variant {
    std::variant<std::monostate, bool, int, float, std::string> value;

    Variant() = default;
    Variant(bool b) : value(b) {}
    Variant(int i) : value(i) {}
    Variant(float f) : value(f) {}
    Variant(double d) : value(static_cast<float>(d)) {}
    // Without this overload a string literal would pick the bool constructor, since pointer to
    // bool is a built-in conversion.
    Variant(const char* s) : value(std::string(s)) {}
    Variant(std::string s) : value(std::move(s)) {}

    bool empty() const { return value.index() == 0; }
    bool AsBool() const;
    int AsInt() const;
    float AsFloat() const;
    std::string AsString() const;
};

inline bool Variant::AsBool() const {
    if (auto b = std::get_if<bool>(&value)) return *b;
    if (auto i = std::get_if<int>(&value)) return *i != 0;
    if (auto f = std::get_if<float>(&value)) return *f != 0.0f;
    return false;
}
inline int Variant::AsInt() const {
    if (auto i = std::get_if<int>(&value)) return *i;
    // The cast drops the fraction: -2.7 gives -2.
    if (auto f = std::get_if<float>(&value)) return static_cast<int>(*f);
    if (auto b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    return 0;
}
inline float Variant::AsFloat() const {
    if (auto f = std::get_if<float>(&value)) return *f;
    if (auto i = std::get_if<int>(&value)) return static_cast<float>(*i);
    if (auto b = std::get_if<bool>(&value)) return *b ? 1.0f : 0.0f;
    return 0.0f;
}
inline std::string Variant::AsString() const {
    // Numbers are not formatted: an int 5 reads as an empty string.
    if (auto s = std::get_if<std::string>(&value)) return *s;
    return {};
}

}  // namespace bw
