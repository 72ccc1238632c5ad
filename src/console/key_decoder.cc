#include "console/key_decoder.h"

#include <optional>

#include "base/cp437.h"

namespace jx {

namespace {

// Longest escape sequence kept; anything longer is not a key and is dropped.
constexpr std::size_t kMaxSequence = 32;

// Modifier bits, as in xterm's parameter (the parameter is 1 plus these).
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// The PC scan codes of one key alone and with Shift, Ctrl or Alt held.
struct PcKey {
    std::uint8_t plain, shift, ctrl, alt;
};

// The table's keys, each with its codes alone and with Shift, Ctrl and Alt.
constexpr PcKey kHome{scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome};
constexpr PcKey kUp{scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp};
constexpr PcKey kPgUp{scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
constexpr PcKey kLeft{scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
constexpr PcKey kRight{scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight};
constexpr PcKey kEnd{scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
constexpr PcKey kDown{scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown};
constexpr PcKey kPgDn{scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
constexpr PcKey kIns{scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns};
constexpr PcKey kDel{scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel};
// Tab alone is a character.
constexpr PcKey kTab{0, scan::kShiftTab, scan::kCtrlTab, scan::kAltTab};

// Function key `n` (1 to 12).
constexpr PcKey function_key(int n) {
    return {scan::function_key(n), scan::shift_function_key(n), scan::ctrl_function_key(n),
            scan::alt_function_key(n)};
}

// One escape sequence (the bytes after Esc, in their unmodified form), its key and the
// modifiers the form itself stands for.
struct Sequence {
    std::string_view body;
    PcKey key;
    unsigned modifiers = 0;
};

// Modified forms are reduced to these before the look-up: xterm's ";m" parameter is taken
// out ("[1;5D" is "[D" with Ctrl), and rxvt's final '^', '$' and '@' become '~' with Ctrl,
// Shift and Ctrl+Shift ("[5^" is "[5~" with Ctrl).
// clang-format off
constexpr Sequence kSequences[] = {
    // Cursor keys in normal (CSI) and application (SS3) mode.
    {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft},
    {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft},
    // rxvt: Ctrl+cursor in SS3 lower case, Shift+cursor in CSI lower case.
    {"Oa", kUp, kCtrl}, {"Ob", kDown, kCtrl}, {"Oc", kRight, kCtrl}, {"Od", kLeft, kCtrl},
    {"[a", kUp, kShift}, {"[b", kDown, kShift}, {"[c", kRight, kShift}, {"[d", kLeft, kShift},
    // Home and End: xterm, then VT220, Linux console, screen and tmux, then rxvt.
    {"[H", kHome}, {"OH", kHome}, {"[1~", kHome}, {"[7~", kHome},
    {"[F", kEnd}, {"OF", kEnd}, {"[4~", kEnd}, {"[8~", kEnd},
    {"[2~", kIns}, {"[3~", kDel}, {"[5~", kPgUp}, {"[6~", kPgDn},
    {"[Z", kTab, kShift},
    // F1-F4: VT100 and xterm (SS3; CSI when modified), rxvt and old xterm, Linux console.
    {"OP", function_key(1)}, {"[P", function_key(1)}, {"[11~", function_key(1)},
    {"OQ", function_key(2)}, {"[Q", function_key(2)}, {"[12~", function_key(2)},
    {"OR", function_key(3)}, {"[R", function_key(3)}, {"[13~", function_key(3)},
    {"OS", function_key(4)}, {"[S", function_key(4)}, {"[14~", function_key(4)},
    {"[[A", function_key(1)}, {"[[B", function_key(2)}, {"[[C", function_key(3)},
    {"[[D", function_key(4)}, {"[[E", function_key(5)},
    // F5-F12 as VT220 sends them.
    {"[15~", function_key(5)}, {"[17~", function_key(6)}, {"[18~", function_key(7)},
    {"[19~", function_key(8)}, {"[20~", function_key(9)}, {"[21~", function_key(10)},
    {"[23~", function_key(11)}, {"[24~", function_key(12)},
    // rxvt: Shift+F3 to Shift+F10 (VT220's F13-F20).
    {"[25~", function_key(3), kShift}, {"[26~", function_key(4), kShift},
    {"[28~", function_key(5), kShift}, {"[29~", function_key(6), kShift},
    {"[31~", function_key(7), kShift}, {"[32~", function_key(8), kShift},
    {"[33~", function_key(9), kShift}, {"[34~", function_key(10), kShift},
};
// clang-format on

// Alt with a letter or digit, which a terminal sends as Esc and the character.
std::optional<std::uint8_t> alt_scan(std::uint8_t c) {
    if (c >= 0x80) return std::nullopt;
    std::uint8_t code = scan::alt(static_cast<char>(c));
    if (code == 0) return std::nullopt;
    return code;
}

// The table entry for an unmodified sequence body.
const Sequence* find_sequence(std::string_view body) {
    for (const auto& sequence : kSequences) {
        if (sequence.body == body) return &sequence;
    }
    return nullptr;
}

// The scan code of `key` under `modifiers`; Ctrl wins over Alt, Alt over Shift.
std::uint8_t scan_with(const PcKey& key, unsigned modifiers) {
    if (modifiers & kCtrl) return key.ctrl;
    if (modifiers & (kAlt | kMeta)) return key.alt;
    if (modifiers & kShift) return key.shift;
    return key.plain;
}

// Splits "n" or "n;m" into numbers; false for anything else (private or empty parameters).
bool parse_parameters(std::string_view text, int& first, int& second, int& count) {
    first = second = count = 0;
    if (text.empty()) return true;
    int* target = &first;
    count = 1;
    bool digits = false;
    for (char c : text) {
        if (c == ';' && count == 1 && digits) {
            target = &second;
            count = 2;
            digits = false;
        } else if (c >= '0' && c <= '9' && *target < 1000) {
            *target = *target * 10 + (c - '0');
            digits = true;
        } else {
            return false;
        }
    }
    return digits;
}

// The scan code of a complete sequence body ("[1;5D", "OP", "[5^"), or 0 for a sequence
// that stands for no key.
std::uint8_t decode_sequence(std::string_view body) {
    if (const auto* direct = find_sequence(body)) return scan_with(direct->key, direct->modifiers);
    char intro = body.front();
    char final_byte = body.back();
    unsigned modifiers = 0;
    if (final_byte == '^' || final_byte == '$' || final_byte == '@') {
        modifiers = final_byte == '^' ? kCtrl : final_byte == '$' ? kShift : kCtrl | kShift;
        final_byte = '~';
    }
    int first = 0, second = 0, count = 0;
    if (!parse_parameters(body.substr(1, body.size() - 2), first, second, count)) return 0;
    std::string base(1, intro);
    int modifier_parameter = 0;
    if (final_byte == '~') {
        if (count == 0) return 0;
        base += std::to_string(first);
        modifier_parameter = count == 2 ? second : 0;
    } else {
        // "[1;5D", and the older "O5D" / "[5D" with the modifier alone.
        modifier_parameter = count == 2 ? second : first;
    }
    base += final_byte;
    if (modifier_parameter > 1) modifiers |= static_cast<unsigned>(modifier_parameter - 1);
    const auto* sequence = find_sequence(base);
    if (sequence == nullptr) return 0;
    return scan_with(sequence->key, modifiers | sequence->modifiers);
}

// Where an escape sequence stands after its last byte.
enum class SequenceState { kIncomplete, kComplete, kBroken };

// Judges `body` (the bytes after Esc, at least one) after its last byte was added.
SequenceState judge_sequence(std::string_view body) {
    auto last = static_cast<std::uint8_t>(body.back());
    if (body.size() == 1) return SequenceState::kIncomplete;
    if (body.size() >= kMaxSequence) return SequenceState::kBroken;
    if (body[0] == '[' && body.size() >= 2 && body[1] == '[') {
        // Linux console F1-F5: "[[" and one letter.
        if (body.size() == 2) return SequenceState::kIncomplete;
        return last >= 0x40 && last <= 0x7E ? SequenceState::kComplete : SequenceState::kBroken;
    }
    if (last == '$' && body[0] == '[') return SequenceState::kComplete;  // rxvt Shift forms
    if (last >= 0x40 && last <= 0x7E) return SequenceState::kComplete;
    bool parameter = last >= 0x30 && last <= 0x3F;
    bool intermediate = last >= 0x20 && last <= 0x2F && body[0] == '[';
    return parameter || intermediate ? SequenceState::kIncomplete : SequenceState::kBroken;
}

}  // namespace

// Decodes the bytes in order; a time-out that passed before they came is applied first.
void KeyDecoder::feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Key>& out) {
    expire(now_ms, out);
    for (char c : bytes) take_byte(static_cast<std::uint8_t>(c), now_ms, out);
}

// Completes an unfinished escape sequence whose next byte is overdue.
void KeyDecoder::expire(std::uint64_t now_ms, std::vector<Key>& out) {
    if (ms_until_expiry(now_ms) == 0) flush_escape(out);
}

// Time left before a pending escape sequence is given up; UTF-8 bytes wait for the rest.
int KeyDecoder::ms_until_expiry(std::uint64_t now_ms) const {
    if (!escape_pending()) return -1;
    std::uint64_t elapsed = now_ms > m_pending_since ? now_ms - m_pending_since : 0;
    if (elapsed >= static_cast<std::uint64_t>(kEscTimeoutMs)) return 0;
    return kEscTimeoutMs - static_cast<int>(elapsed);
}

// Whether the pending bytes are the start of an escape sequence.
bool KeyDecoder::escape_pending() const {
    return !m_pending.empty() && static_cast<std::uint8_t>(m_pending[0]) == chr::kEsc;
}

// Routes one byte to the unfinished sequence it continues, or starts afresh.
void KeyDecoder::take_byte(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out) {
    if (escape_pending()) return take_escape(byte, now_ms, out);
    if (!m_pending.empty()) {
        if (m_charset.is_utf8()) return take_utf8(byte, now_ms, out);
        return take_local(byte, now_ms, out);
    }
    take_plain(byte, now_ms, out);
}

// A byte outside any sequence: a character, Backspace, the start of a sequence, or nothing.
void KeyDecoder::take_plain(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out) {
    if (byte == 0) return;  // Ctrl+Space has no key of its own
    if (byte >= 0x80 && !m_charset.is_utf8()) return take_local(byte, now_ms, out);
    if (byte == chr::kEsc || byte >= 0x80) {
        const char lead = static_cast<char>(byte);
        if (byte >= 0x80 &&
            decode_utf8(std::string_view(&lead, 1)).status == Utf8Status::kInvalid) {
            ++m_dropped;
            return;
        }
        m_pending.assign(1, static_cast<char>(byte));
        m_pending_since = now_ms;
        return;
    }
    out.push_back(Key::character(byte == chr::kDelete ? chr::kBackspace : byte));
}

// A byte after Esc: grows the sequence, completes it, or shows that it was no sequence.
void KeyDecoder::take_escape(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out) {
    if (m_pending.size() == 1 && byte != '[' && byte != 'O') {
        m_pending.clear();
        if (auto scan = alt_scan(byte)) return out.push_back(Key::extended(*scan));
        out.push_back(Key::character(chr::kEsc));
        return take_plain(byte, now_ms, out);
    }
    m_pending += static_cast<char>(byte);
    m_pending_since = now_ms;
    switch (judge_sequence(std::string_view(m_pending).substr(1))) {
        case SequenceState::kIncomplete:
            return;
        case SequenceState::kComplete: {
            std::uint8_t scan = decode_sequence(std::string_view(m_pending).substr(1));
            m_pending.clear();
            if (scan != 0) out.push_back(Key::extended(scan));
            return;
        }
        case SequenceState::kBroken:
            m_pending.pop_back();
            flush_escape(out);
            return take_byte(byte, now_ms, out);
    }
}

// Gives up an unfinished escape sequence: a lone Esc is the Esc key, Esc with one more byte
// reads as Alt or Esc and that byte, and a longer cut-off sequence is dropped.
void KeyDecoder::flush_escape(std::vector<Key>& out) {
    if (!escape_pending()) return;
    std::string body = m_pending.substr(1);
    m_pending.clear();
    if (body.size() > 1) return;
    if (body.empty()) return out.push_back(Key::character(chr::kEsc));
    auto byte = static_cast<std::uint8_t>(body[0]);
    if (auto scan = alt_scan(byte)) return out.push_back(Key::extended(*scan));
    out.push_back(Key::character(chr::kEsc));
    out.push_back(Key::character(byte));
}

// A byte after a UTF-8 lead byte: completes the character, waits for the rest of one split
// across reads, or shows the sequence invalid (the byte that broke it starts afresh).
void KeyDecoder::take_utf8(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out) {
    m_pending += static_cast<char>(byte);
    const Utf8Char character = decode_utf8(m_pending);
    if (character.status == Utf8Status::kTruncated) return;
    m_pending.clear();
    if (character.status == Utf8Status::kInvalid) {
        ++m_dropped;
        return take_byte(byte, now_ms, out);
    }
    auto code = unicode_to_cp437(character.code);
    if (!code) {
        ++m_dropped;
        return;
    }
    out.push_back(Key::character(*code));
}

// A byte of a character in the locale's own (not UTF-8) character set: completes it, waits
// for more, or shows the bytes so far to be no character.
void KeyDecoder::take_local(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out) {
    constexpr std::size_t kLongestCharacter = 8;
    const bool fresh = m_pending.empty();
    m_pending += static_cast<char>(byte);
    KeyCharset::Decoded decoded = m_charset.decode(m_pending);
    using Step = KeyCharset::Decoded::Step;
    if (decoded.step == Step::kIncomplete && m_pending.size() < kLongestCharacter) return;
    m_pending.clear();
    if (decoded.step == Step::kCharacter && decoded.ch) {
        out.push_back(Key::character(*decoded.ch));
        return;
    }
    ++m_dropped;
    // The byte that did not continue a character may start the next one.
    if (decoded.step == Step::kInvalid && !fresh) take_byte(byte, now_ms, out);
}

// Finds the first cursor position report ESC [ row ; col R in `input`: its bounds and values.
bool find_position_report(const std::string& input, std::size_t& start, std::size_t& end, int& row,
                          int& col) {
    for (std::size_t at = input.find("\x1b["); at != std::string::npos;
         at = input.find("\x1b[", at + 1)) {
        std::size_t pos = at + 2;
        auto number = [&](int& value) {
            std::size_t first = pos;
            value = 0;
            while (pos < input.size() && input[pos] >= '0' && input[pos] <= '9' && value < 10000) {
                value = value * 10 + (input[pos++] - '0');
            }
            return pos > first;
        };
        int r = 0, c = 0;
        if (!number(r) || pos >= input.size() || input[pos++] != ';') continue;
        if (!number(c) || pos >= input.size() || input[pos++] != 'R') continue;
        start = at;
        end = pos;
        row = r;
        col = c;
        return true;
    }
    return false;
}

}  // namespace jx
