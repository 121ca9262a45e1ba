// Keyboard keys, independent of SDL's codes, and their names ("left shift", "f10", "a").
#pragma once

#include <cstdint>
#include <string_view>

namespace bw {

enum class KeyCode : uint16_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Space, Escape, Return, Tab, Backspace,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Home, End, PageUp, PageDown, Insert, Delete,
    Minus, Equals, Comma, Period, Slash, BackQuote,
    Count
};

inline constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

// Lower-case names as the input settings write them; "" for None or out-of-range codes.
std::string_view KeyName(KeyCode k);
// Case-insensitive; also accepts "shift" for left shift and "enter" for return. None if unknown.
KeyCode KeyFromName(std::string_view name);

}  // namespace bw
