// Typed reads of outside JSON (scene, prefab, animation, audio, physics and material files, saved states).
// Every loader reads through these, so a wrong type is one error line of the same shape everywhere:
//     "file: object path: field: expected a string, got a number"
// and the entry is skipped instead of the library throwing out of the loader.
// Works on both nlohmann::json and nlohmann::ordered_json.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace bw::jsonread {

// Limits on outside JSON, checked before anything is built from it.
// Brackets nested deeper than this refuse the whole file: a scene of 100 levels of children is already far past
// anything a building needs, and deeper trees would exhaust the stack of code that walks them.
constexpr int kMaxDepth = 256;
// A loader refuses files larger than this (the biggest scene is well under 1 MB).
constexpr size_t kMaxFileBytes = 64u << 20;

// "a string", "a number", ... as the error lines name a JSON value's kind.
template <class J>
const char* KindOf(const J& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::array: return "an array";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "a number";
        case nlohmann::json::value_t::binary: return "binary data";
        default: return "nothing";
    }
}

template <class J>
std::string Expected(std::string_view want, const J& got) {
    return "expected " + std::string(want) + ", got " + KindOf(got);
}

// Where the values being read sit ("file: object path"), and where errors go.
struct Place {
    std::string where;
    std::vector<std::string>* errors = nullptr;
    // Instead of `errors`: called with "where: field: what" (loaders with their own error records).
    std::function<void(const std::string&)> report;

    void Error(std::string_view field, std::string_view what) const {
        if (!errors && !report) return;
        std::string line = where;
        if (!field.empty()) line += (line.empty() ? "" : ": ") + std::string(field);
        line += (line.empty() ? "" : ": ") + std::string(what);
        if (report) report(line);
        else errors->push_back(std::move(line));
    }
    Place Sub(std::string_view part) const {
        return {where.empty() ? std::string(part) : where + ": " + std::string(part), errors, report};
    }
};

// Nesting depth of the brackets in a JSON text, strings skipped; stops counting past `limit`.
// Checked before parsing so a hostile file never becomes a tree that recursive code would walk.
inline int BracketDepth(std::string_view text, int limit = kMaxDepth) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']') --depth;
    }
    return deepest;
}

// Parses outside text with the limits above. False with a message (no prefix) on any failure.
template <class J>
bool Parse(std::string_view text, J& out, std::string& error) {
    if (text.size() > kMaxFileBytes) {
        error = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
        return false;
    }
    if (BracketDepth(text) > kMaxDepth) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    try {
        out = J::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        error = std::string("malformed JSON: ") + e.what();
        return false;
    }
    return true;
}

// ---- single values ----
// Each returns true and sets `out` when `v` has the right type (and range); otherwise reports
// "field: expected ..., got ..." at `at` and leaves `out` as it was.

template <class J>
bool String(const J& v, std::string& out, const Place& at, std::string_view field) {
    if (!v.is_string()) return at.Error(field, Expected("a string", v)), false;
    out = v.template get<std::string>();
    return true;
}

template <class J>
bool Bool(const J& v, bool& out, const Place& at, std::string_view field) {
    if (!v.is_boolean()) return at.Error(field, Expected("true or false", v)), false;
    out = v.template get<bool>();
    return true;
}

// A finite number within [lo, hi].
template <class J, class F>
bool Number(const J& v, F& out, const Place& at, std::string_view field, double lo = -std::numeric_limits<double>::max(),
            double hi = std::numeric_limits<double>::max()) {
    static_assert(std::is_floating_point_v<F>);
    if (!v.is_number()) return at.Error(field, Expected("a number", v)), false;
    double d = v.template get<double>();
    if (!std::isfinite(d)) return at.Error(field, "the number is not finite"), false;
    if (d < lo || d > hi) {
        at.Error(field, "the number " + std::to_string(d) + " is outside [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
        return false;
    }
    if constexpr (std::is_same_v<F, float>) {
        // Up to half an ulp above the largest float still rounds to it (the shortest text of FLT_MAX does).
        constexpr double kFloatMax = double(std::numeric_limits<float>::max());
        if (std::fabs(d) >= kFloatMax + kFloatMax * 0x1p-25)
            return at.Error(field, "the number is too large for a float"), false;
        d = std::clamp(d, -kFloatMax, kFloatMax);
    }
    out = F(d);
    return true;
}

// A whole number (an integer, or a float with no fraction) within [lo, hi], checked before converting.
template <class J, class I>
bool Integer(const J& v, I& out, const Place& at, std::string_view field, long long lo = std::numeric_limits<I>::min(),
             long long hi = (long long)std::numeric_limits<I>::max()) {
    static_assert(std::is_integral_v<I>);
    long long n = 0;
    if (v.is_number_unsigned()) {
        auto u = v.template get<unsigned long long>();
        if (u > (unsigned long long)std::numeric_limits<long long>::max()) return at.Error(field, "the number is too large"), false;
        n = (long long)u;
    } else if (v.is_number_integer()) {
        n = v.template get<long long>();
    } else if (v.is_number_float()) {
        double d = v.template get<double>();
        if (!std::isfinite(d) || std::floor(d) != d) return at.Error(field, "expected a whole number"), false;
        // Range first: converting a double outside long long is undefined.
        if (d < double(lo) || d > double(hi)) {
            at.Error(field, "the number is outside [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
            return false;
        }
        n = (long long)d;
    } else {
        return at.Error(field, Expected("an integer", v)), false;
    }
    if (n < lo || n > hi) {
        at.Error(field, std::to_string(n) + " is outside [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
        return false;
    }
    out = I(n);
    return true;
}

// ---- members of an object ----
// Absent members report nothing and return false (the caller keeps its default); present members are read as above.

template <class J>
const J* Member(const J& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

template <class J>
bool String(const J& obj, std::string_view key, std::string& out, const Place& at) {
    const J* v = Member(obj, key);
    return v && String(*v, out, at, key);
}
template <class J>
bool Bool(const J& obj, std::string_view key, bool& out, const Place& at) {
    const J* v = Member(obj, key);
    return v && Bool(*v, out, at, key);
}
template <class J, class F>
bool Number(const J& obj, std::string_view key, F& out, const Place& at, double lo = -std::numeric_limits<double>::max(),
            double hi = std::numeric_limits<double>::max()) {
    const J* v = Member(obj, key);
    return v && Number(*v, out, at, key, lo, hi);
}
template <class J, class I>
bool Integer(const J& obj, std::string_view key, I& out, const Place& at, long long lo = std::numeric_limits<I>::min(),
             long long hi = (long long)std::numeric_limits<I>::max()) {
    const J* v = Member(obj, key);
    return v && Integer(*v, out, at, key, lo, hi);
}
// The member when it is an array (an object); null and an error when it is something else; null when absent.
template <class J>
const J* Array(const J& obj, std::string_view key, const Place& at) {
    const J* v = Member(obj, key);
    if (v && !v->is_array()) return at.Error(key, Expected("an array", *v)), nullptr;
    return v;
}
template <class J>
const J* Object(const J& obj, std::string_view key, const Place& at) {
    const J* v = Member(obj, key);
    if (v && !v->is_object()) return at.Error(key, Expected("an object", *v)), nullptr;
    return v;
}
// A string member or the fallback; a present member of another type reports and gives the fallback.
template <class J>
std::string StringOr(const J& obj, std::string_view key, std::string fallback, const Place& at) {
    String(obj, key, fallback, at);
    return fallback;
}

}  // namespace bw::jsonread
