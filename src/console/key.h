// A key press as the console sees it: a character, or an extended key with its PC scan code.
// The one place where keys have names: the character codes the console gives a meaning and
// the PC scan codes of the extended keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace jx {

/// Character keys carry `ch` 1-255 and `scan` 0; extended keys carry `ch` 0 and their scan code.
struct Key {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    /// False when the key came with Shift or Alt held or Caps Lock or Num Lock on, which
    /// keeps a Ctrl+S from the console's trap; a terminal that cannot tell leaves it true.
    /// Not part of the key's identity: keys compare by `ch` and `scan`.
    bool trappable = true;

    static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
    static constexpr Key extended(std::uint8_t s) { return Key{0, s}; }
    constexpr bool is_extended() const { return ch == 0; }
    friend constexpr bool operator==(Key a, Key b) { return a.ch == b.ch && a.scan == b.scan; }
};

/// Codes of character keys.
namespace chr {
/// Ctrl held with a letter or one of @ [ \ ] ^ _: the code of that character below 32.
constexpr std::uint8_t ctrl(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

constexpr std::uint8_t kCtrlC = ctrl('C');
constexpr std::uint8_t kBackspace = ctrl('H');
constexpr std::uint8_t kTab = ctrl('I');
constexpr std::uint8_t kEnter = ctrl('M');
constexpr std::uint8_t kCtrlS = ctrl('S');
constexpr std::uint8_t kEsc = ctrl('[');
/// What terminals send for Backspace; it reads as kBackspace.
constexpr std::uint8_t kDelete = 127;
}  // namespace chr

/// PC scan codes of the extended keys.
namespace scan {
// Cursor and editing keys alone (Shift alone changes none of them).
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79;
constexpr std::uint8_t kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
// With Ctrl.
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118;
constexpr std::uint8_t kCtrlHome = 119, kCtrlPgUp = 132, kCtrlUp = 141, kCtrlDown = 145;
constexpr std::uint8_t kCtrlIns = 146, kCtrlDel = 147, kCtrlTab = 148;
// With Alt.
constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155;
constexpr std::uint8_t kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161;
constexpr std::uint8_t kAltIns = 162, kAltDel = 163, kAltTab = 165;
constexpr std::uint8_t kShiftTab = 15;

// Function keys: F1-F10 have consecutive codes in each block, F11 and F12 codes of their own.
constexpr std::uint8_t kF1 = 59, kF10 = 68, kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr std::uint8_t kF11 = 133, kF12 = 134, kShiftF11 = 135, kShiftF12 = 136;
constexpr std::uint8_t kCtrlF11 = 137, kCtrlF12 = 138, kAltF11 = 139, kAltF12 = 140;

/// Function key `n` (1 to 12) from the block of F1-F10 at `first` and of F11-F12 at `eleventh`.
constexpr std::uint8_t function_key(int n, std::uint8_t first = kF1, std::uint8_t eleventh = kF11) {
    return static_cast<std::uint8_t>(n <= 10 ? first + n - 1 : eleventh + n - 11);
}
constexpr std::uint8_t shift_function_key(int n) { return function_key(n, kShiftF1, kShiftF11); }
constexpr std::uint8_t ctrl_function_key(int n) { return function_key(n, kCtrlF1, kCtrlF11); }
constexpr std::uint8_t alt_function_key(int n) { return function_key(n, kAltF1, kAltF11); }

/// Alt with a letter or a key of the digit row: each row of the PC keyboard has consecutive
/// codes, given here by its keys from the left and its first code.
struct AltRow {
    std::string_view keys;
    std::uint8_t first;
};
constexpr AltRow kAltRows[] = {
    {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120}};

/// The code of Alt with `c` (either case of a letter), or 0 for a key without one.
constexpr std::uint8_t alt(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    for (const AltRow& row : kAltRows) {
        auto at = row.keys.find(c);
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first + at);
    }
    return 0;
}
}  // namespace scan

}  // namespace jx
