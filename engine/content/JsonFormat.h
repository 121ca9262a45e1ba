// The one layout of every JSON file under content/, so that diffs show changes and not reflowed text.
#pragma once
#include <string>

#include "engine/core/Reflection.h"

namespace bw {

// Two-space indentation, one member or element per line, a newline at the end. A container whose
// one-line form is short (see kJsonInlineWidth) and holds no object inside it stays on one line:
// vectors, colours, short lists, {"ref": "door"}. A long array of numbers is packed into lines of
// numbers rather than one number per line. Strings are written as UTF-8, numbers as parsed (whole
// numbers stay integers; others in their shortest round-trip form).
std::string FormatJson(const Json& value);

constexpr int kJsonInlineWidth = 80;  // the longest one-line container, in characters
constexpr int kJsonLineWidth = 110;   // where packed number lines wrap

}  // namespace bw
