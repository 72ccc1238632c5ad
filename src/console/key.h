// A key press as the console sees it: a character, or an extended key with its PC scan code.
#pragma once

#include <cstdint>

namespace jx {

/// Character keys carry `ch` 1-255 and `scan` 0; extended keys carry `ch` 0 and their scan code.
struct Key {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;

    static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
    static constexpr Key extended(std::uint8_t s) { return Key{0, s}; }
    constexpr bool is_extended() const { return ch == 0; }
    friend constexpr bool operator==(Key, Key) = default;
};

/// PC scan codes of the extended keys the console knows.
namespace scan {
constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79;
constexpr std::uint8_t kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118;
constexpr std::uint8_t kCtrlHome = 119, kCtrlPgUp = 132;
}  // namespace scan

}  // namespace jx
