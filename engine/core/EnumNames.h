// Names for enum values in content files; the reflection reads either the name or the number.
#pragma once
#include <span>

// Enums that content may write by name. Declare the names next to the enum, in its namespace (after its
// class when the enum is nested):
//     BW_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", ...)
// The names are the values 0..N-1 in order. Content may then give the name or the number; a number stays
// readable so files written before the names existed keep loading. Enums are written back as numbers,
// which is what saved states hold.
#define BW_ENUM_NAMES(E, ...)                                                     \
    inline std::span<const char* const> BwEnumNames(const E*) {                  \
        static constexpr const char* kNames[] = {__VA_ARGS__};                   \
        return kNames;                                                           \
    }

