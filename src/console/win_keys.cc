#include "console/win_keys.h"

#include <optional>

#include "base/cp437.h"

namespace jx {

namespace {

// The PC scan codes of one key alone and with Shift, Ctrl or Alt held (0: no key).
struct PcKey {
    std::uint16_t virtual_key;
    std::uint8_t alone, shift, ctrl, alt;
};

// The extended keys by virtual key code. The keypad's cursor keys (Num Lock off) come with
// the same codes as the grey ones and read the same.
constexpr PcKey kExtendedKeys[] = {
    {vkey::kHome, scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {vkey::kUp, scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {vkey::kPrior, scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {vkey::kLeft, scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {vkey::kRight, scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {vkey::kEnd, scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {vkey::kDown, scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {vkey::kNext, scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {vkey::kInsert, scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {vkey::kDelete, scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel},
    // Tab alone is a character; its other forms are extended keys.
    {vkey::kTab, 0, scan::kShiftTab, scan::kCtrlTab, scan::kAltTab},
};

const PcKey* extended_key(std::uint16_t virtual_key) {
    for (const PcKey& key : kExtendedKeys) {
        if (key.virtual_key == virtual_key) return &key;
    }
    return nullptr;
}

// The scan code of `key` under the record's modifiers; Ctrl wins over Alt, Alt over Shift.
std::uint8_t pc_code(const PcKey& key, std::uint32_t state) {
    if (state & keystate::kCtrl) return key.ctrl;
    if (state & keystate::kAlt) return key.alt;
    if (state & keystate::kShift) return key.shift;
    return key.alone;
}

// The function keys F1-F12 under the record's modifiers.
std::uint8_t function_code(int n, std::uint32_t state) {
    if (state & keystate::kCtrl) return scan::ctrl_function_key(n);
    if (state & keystate::kAlt) return scan::alt_function_key(n);
    if (state & keystate::kShift) return scan::shift_function_key(n);
    return scan::function_key(n);
}

// The key of the letter or digit row a virtual key code names, lower case, or 0.
char row_key(std::uint16_t virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') return static_cast<char>(virtual_key - 'A' + 'a');
    if (virtual_key >= '0' && virtual_key <= '9') return static_cast<char>(virtual_key);
    if (virtual_key == vkey::kOemMinus) return '-';
    if (virtual_key == vkey::kOemPlus) return '=';
    return 0;
}

bool is_modifier(std::uint16_t virtual_key) {
    return virtual_key == vkey::kShift || virtual_key == vkey::kControl ||
           virtual_key == vkey::kMenu;
}

// A record that brings no key.
WinKeyResult no_key(bool pressed, bool dropped) {
    WinKeyResult result;
    result.pressed = pressed;
    result.dropped = dropped;
    return result;
}

int repeats(const ConsoleKeyRecord& record) {
    return record.repeat_count == 0 ? 1 : record.repeat_count;
}

WinKeyResult typed(Key key, const ConsoleKeyRecord& record) {
    WinKeyResult result;
    result.pressed = true;
    result.key = key;
    const std::uint32_t locks_and_others =
        keystate::kShift | keystate::kAlt | keystate::kCapsLock | keystate::kNumLock;
    result.key.trappable = (record.control_state & locks_and_others) == 0;
    result.count = repeats(record);
    return result;
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

WinKeyResult WinKeyReader::character(char32_t code_point, const ConsoleKeyRecord& record) {
    // What terminals send for Backspace, and Ctrl+Backspace here, reads as Backspace.
    if (code_point == chr::kDelete) code_point = chr::kBackspace;
    std::optional<std::uint8_t> ch = unicode_to_cp437(code_point);
    if (!ch || *ch == 0) {
        return no_key(record.key_down, true);
    }
    return typed(Key::character(*ch), record);
}

WinKeyResult WinKeyReader::translate(const ConsoleKeyRecord& record) {
    const std::uint32_t state = record.control_state;
    const char16_t unit = record.ch;

    // Half of a surrogate pair: the first half waits for the second; a half without its
    // partner is no character.
    if (unit != 0 && is_low_surrogate(unit)) {
        char16_t high = m_high_surrogate;
        m_high_surrogate = 0;
        if (high == 0) return no_key(record.key_down, true);
        char32_t code_point = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
                              (static_cast<char32_t>(unit) - 0xDC00);
        return character(code_point, record);
    }
    bool lost_half = m_high_surrogate != 0;
    m_high_surrogate = 0;
    if (unit != 0 && is_high_surrogate(unit)) {
        m_high_surrogate = unit;
        return no_key(record.key_down, lost_half);
    }

    if (!record.key_down) {
        // A character typed on the keypad with Alt held arrives as Alt is let go.
        if (record.virtual_key == vkey::kMenu && unit != 0) {
            WinKeyResult result = character(unit, record);
            result.key.trappable = true;
            return result;
        }
        return no_key(false, lost_half);
    }

    const WinKeyResult pressed_only = no_key(true, lost_half);
    // Ctrl+Break is the break, which the console learns of by itself.
    if (record.virtual_key == vkey::kCancel) return no_key(false, lost_half);
    // A lone Shift, Ctrl or Alt, a lock key, a key without a meaning: pressed, no key.
    if (is_modifier(record.virtual_key)) return pressed_only;

    if (record.virtual_key >= vkey::kF1 && record.virtual_key <= vkey::kF12) {
        return typed(Key::extended(function_code(record.virtual_key - vkey::kF1 + 1, state)),
                     record);
    }
    const PcKey* key = extended_key(record.virtual_key);
    // Alt with the keypad's own cursor keys (not the grey ones, which come as enhanced keys)
    // spells a character's code, typed as Alt is let go: no key of their own.
    const bool keypad = (state & keystate::kEnhanced) == 0 && record.virtual_key != vkey::kTab;
    if (key != nullptr && keypad && (state & keystate::kAlt) && !(state & keystate::kCtrl)) {
        return pressed_only;
    }
    if (key != nullptr) {
        std::uint8_t code = pc_code(*key, state);
        if (code != 0) return typed(Key::extended(code), record);
    }

    const bool ctrl = (state & keystate::kCtrl) != 0;
    const bool alt = (state & keystate::kAlt) != 0;
    // Ctrl with Alt (AltGr on many layouts) typing a character is that character.
    if (ctrl && alt && unit != 0) return character(unit, record);
    const char row = row_key(record.virtual_key);
    if (alt && !ctrl) {
        std::uint8_t code = row != 0 ? scan::alt(row) : 0;
        if (code == 0) return pressed_only;
        return typed(Key::extended(code), record);
    }
    if (ctrl && !alt && row >= 'a' && row <= 'z') {
        return typed(Key::character(chr::ctrl(row)), record);
    }
    if (unit == 0) return pressed_only;
    WinKeyResult result = character(unit, record);
    result.dropped = result.dropped || lost_half;
    return result;
}

}  // namespace jx
