// Format: "{0}"-style indexed placeholders with numeric patterns, for log lines and on-screen text.
//
//   Format("Check point trigger: {0} from scene: {1}", name, scene)
//   Format("[M] FPS: {0:00.00}", fps)      -> "[M] FPS: 59.94"
//   Format("VSyncCount: {0:00}", 1)        -> "VSyncCount: 01"
//
// Placeholder grammar: {index[,alignment][:pattern]}; "{{" and "}}" print braces. A placeholder whose
// index has no argument, or that is malformed, is copied to the output as written.
// Patterns: custom digits ("0", "00", "0.0", "00.00", "#.##", "#,##0", "0%") or standard letters
// ("F2", "N0", "D3", "X", "P1", "E3", "G"). Custom patterns round halves away from zero on the
// shortest decimal form of the value, so 2.675f with "0.00" gives "2.68".
// Values: bool prints True/False, floats print the shortest text that reads back to the same value,
// strings print as is, and any type with a `std::string ToString() const` member or a free
// `ToString(const T&)` found by argument-dependent lookup prints through it.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace bw {

namespace format_detail {

struct Arg {
    const void* ptr;
    void (*append)(std::string& out, const void* ptr, std::string_view pattern);
};

void AppendBool(std::string& out, bool v);
void AppendSigned(std::string& out, long long v, std::string_view pattern);
void AppendUnsigned(std::string& out, unsigned long long v, std::string_view pattern);
void AppendFloat(std::string& out, float v, std::string_view pattern);
void AppendDouble(std::string& out, double v, std::string_view pattern);
void AppendText(std::string& out, std::string_view v);
void FormatInto(std::string& out, std::string_view fmt, const Arg* args, std::size_t count);

template <class T>
concept HasMemberToString = requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasFreeToString = requires(const T& t) {
    { ToString(t) } -> std::convertible_to<std::string>;
};
template <class>
inline constexpr bool kUnsupported = false;

template <class T>
void AppendValue(std::string& out, const void* p, std::string_view pattern) {
    const T& v = *static_cast<const T*>(p);
    if constexpr (std::is_same_v<T, bool>) {
        AppendBool(out, v);
    } else if constexpr (std::is_same_v<T, char>) {
        out.push_back(v);
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        if constexpr (std::is_signed_v<U>) AppendSigned(out, static_cast<long long>(v), pattern);
        else AppendUnsigned(out, static_cast<unsigned long long>(v), pattern);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        AppendSigned(out, v, pattern);
    } else if constexpr (std::is_integral_v<T>) {
        AppendUnsigned(out, v, pattern);
    } else if constexpr (std::is_same_v<T, float>) {
        AppendFloat(out, v, pattern);
    } else if constexpr (std::is_floating_point_v<T>) {
        AppendDouble(out, static_cast<double>(v), pattern);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        AppendText(out, v ? std::string_view(v) : std::string_view("null"));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        AppendText(out, std::string_view(v));
    } else if constexpr (HasMemberToString<T>) {
        AppendText(out, v.ToString());
    } else if constexpr (HasFreeToString<T>) {
        AppendText(out, ToString(v));
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        AppendText(out, "null");
    } else {
        static_assert(kUnsupported<T>, "Format: give this type a ToString() member or a free ToString(const T&)");
    }
}

}  // namespace format_detail

// Appends to out, so a caller that keeps its string alive reuses the buffer frame after frame.
template <class... Args>
void FormatTo(std::string& out, std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        format_detail::FormatInto(out, fmt, nullptr, 0);
    } else {
        const format_detail::Arg list[] = {{static_cast<const void*>(&args), &format_detail::AppendValue<Args>}...};
        format_detail::FormatInto(out, fmt, list, sizeof...(Args));
    }
}

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    std::string out;
    FormatTo(out, fmt, args...);
    return out;
}

// One value through the same rules as "{0:pattern}".
template <class T>
std::string FormatValue(const T& v, std::string_view pattern = {}) {
    std::string out;
    format_detail::AppendValue<T>(out, &v, pattern);
    return out;
}

}  // namespace bw
