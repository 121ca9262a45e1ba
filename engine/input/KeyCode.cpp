// Key names.
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>

namespace bw {

namespace {
// Maps key codes to names and back through one table indexed by the KeyCode value, so its entries
// must stay in the enum's order. KeyName indexes it directly after a range check, while
// KeyFromName lower-cases its input, tries a few aliases and then searches the table from the
// start.
const std::array<const char*, kKeyCount>& Names() {
    static const std::array<const char*, kKeyCount> n = {
        "", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
        "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "f1", "f2", "f3", "f4",
        "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "space", "escape", "return", "tab", "backspace",
        "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "up", "down", "left",
        "right", "home", "end", "page up", "page down", "insert", "delete", "-", "=", ",", ".", "/", "`"};
    return n;
}
}  // namespace

std::string_view KeyName(KeyCode k) {
    int i = static_cast<int>(k);
    return i > 0 && i < kKeyCount ? Names()[size_t(i)] : "";
}

KeyCode KeyFromName(std::string_view name) {
    std::string low;
    low.reserve(name.size());
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char c : name) low.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (low == "shift") return KeyCode::LeftShift;
    if (low == "enter") return KeyCode::Return;
    if (low == "esc") return KeyCode::Escape;
    if (low == "pageup") return KeyCode::PageUp;
    if (low == "pagedown") return KeyCode::PageDown;
    // Starts at 1 to pass over the slot of None, which is also the result when nothing matches.
    for (int i = 1; i < kKeyCount; ++i)
        if (low == Names()[size_t(i)]) return static_cast<KeyCode>(i);
    return KeyCode::None;
}

}  // namespace bw
