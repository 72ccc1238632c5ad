// Console key records (as the Windows console reports a key going down or up) to the
// program's keys: extended keys with their PC scan codes, Alt and Ctrl combinations,
// characters in UTF-16 to code page 437, and presses that bring no key (a lone Shift).
// Pure: it knows the record's fields and codes, not the system that fills them.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace jx {

/// The fields of one keyboard record of the console, as the system gives them.
struct ConsoleKeyRecord {
    bool key_down = true;
    std::uint16_t repeat_count = 1;
    std::uint16_t virtual_key = 0;
    std::uint16_t virtual_scan = 0;
    char16_t ch = 0;  ///< the UTF-16 unit typed, 0 for none
    std::uint32_t control_state = 0;
};

/// Bits of a record's control key state.
namespace keystate {
constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004;
constexpr std::uint32_t kLeftCtrl = 0x0008, kShift = 0x0010, kNumLock = 0x0020;
constexpr std::uint32_t kScrollLock = 0x0040, kCapsLock = 0x0080, kEnhanced = 0x0100;
constexpr std::uint32_t kAlt = kRightAlt | kLeftAlt, kCtrl = kRightCtrl | kLeftCtrl;
}  // namespace keystate

/// Virtual key codes the translation looks at.
namespace vkey {
constexpr std::uint16_t kCancel = 0x03, kBack = 0x08, kTab = 0x09, kShift = 0x10;
constexpr std::uint16_t kControl = 0x11, kMenu = 0x12;
constexpr std::uint16_t kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25;
constexpr std::uint16_t kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B;
constexpr std::uint16_t kOemPlus = 0xBB, kOemMinus = 0xBD;
}  // namespace vkey

/// What one record comes to.
struct WinKeyResult {
    Key key;               ///< the key, when `count` > 0
    int count = 0;         ///< how many times the key was typed (the record's repeat count)
    bool pressed = false;  ///< a key went down: it ends a wait even when it brings no key
    bool dropped = false;  ///< a character code page 437 lacks: dropped, worth a beep
};

/// Turns console key records into keys, one record at a time. It keeps the first half of
/// a character typed as a surrogate pair until the second arrives.
class WinKeyReader {
  public:
    WinKeyResult translate(const ConsoleKeyRecord& record);

  private:
    WinKeyResult character(char32_t code_point, const ConsoleKeyRecord& record);

    char16_t m_high_surrogate = 0;
};

}  // namespace jx
