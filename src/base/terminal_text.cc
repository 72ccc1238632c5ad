/*
 * Turns arbitrary bytes into text a given terminal displays, writing what it cannot display as hex
 * escapes. append_shown walks the input, decides per character between the bytes themselves, one
 * converted byte or an escape, and hands the result to LineBuffer, which takes a piece whole or
 * refuses it. shown_on_terminal runs the same walk over a string sized for the worst case.
 */
#include "base/terminal_text.h"

#include <cstdio>
#include <cstring>

#include "base/cp437.h"

namespace jx {

namespace {

// Bytes of the well-formed UTF-8 character at the start of `text` that shows as a glyph
// (U+00A0 and up), 0 when there is none; `code` receives the character.
std::size_t printable_utf8_length(std::string_view text, char32_t& code) {
    const Utf8Char c = decode_utf8(text);
    code = c.code;
    return c.status == Utf8Status::kValid && c.code >= 0xA0 ? c.length : 0;
}

}  // namespace

bool LineBuffer::append(std::string_view bytes) {
    // The first test keeps the unsigned subtraction from wrapping. The 1 is the line feed's place:
    // capacity 10 with kept 2 takes 7 bytes.
    if (capacity <= kept || used + bytes.size() > capacity - kept - 1) return false;
    std::memcpy(out + used, bytes.data(), bytes.size());
    used += bytes.size();
    return true;
}

bool append_shown(LineBuffer& line, std::string_view text, const TerminalText& terminal,
                  TextOrigin origin) {
    while (!text.empty()) {
        auto byte = static_cast<unsigned char>(text.front());
        // An unshown character consumes one byte, so its remaining bytes come round again and are
        // escaped in turn.
        std::size_t length = 1;
        bool shown = byte >= 0x20 && byte < 0x7F;
        char local = 0;  // the terminal's byte for a host character
        if (byte >= 0x80 && (terminal.utf8 || origin == TextOrigin::kHost)) {
            char32_t code = 0;
            std::size_t utf8_length = printable_utf8_length(text, code);
            if (utf8_length > 0 && terminal.utf8) {
                length = utf8_length;
                shown = true;
            }
            // Codes here are 0xA0 or more, so the 0 entries never match. On Latin-1, U+00C9
            // matches at index 0x29 and becomes byte 0xC9.
            for (std::size_t i = 0; utf8_length > 0 && !shown && i < terminal.high.size(); ++i) {
                if (terminal.high[i] != code) continue;
                local = static_cast<char>(0xA0 + i);
                length = utf8_length;
            }
        } else if (byte >= 0xA0) {
            shown = terminal.high[byte - 0xA0] != 0;
        }
        bool fits;
        if (shown) {
            fits = line.append(text.substr(0, length));
        } else if (local != 0) {
            fits = line.append(std::string_view(&local, 1));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            fits = line.append(std::string_view(escaped, 4));
        }
        if (!fits) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string shown_on_terminal(std::string_view text, const TerminalText& terminal,
                              TextOrigin origin) {
    // An escape makes four bytes of one, and append holds one back: 3 control bytes need 12 of the
    // 13, so nothing is cut off.
    std::string out(4 * text.size() + 1, '\0');
    LineBuffer line{out.data(), out.size()};
    append_shown(line, text, terminal, origin);
    out.resize(line.used);
    return out;
}

}  // namespace jx
