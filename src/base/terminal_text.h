// Text made safe for the terminal it is written to outside the screen (standard error):
// what the terminal shows from byte 128 up, and any text with every byte that it could take
// for a control or an escape sequence written as \xNN.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace jx {

/// What the user's terminal shows from byte 128 up, for the lines written to it outside the
/// screen (standard error). The default shows nothing beyond ASCII.
struct TerminalText {
    /// Well-formed UTF-8 shows as its characters.
    bool utf8 = false;
    /// Otherwise the character (a code point) each byte 0xA0-0xFF shows by itself, 0 for none.
    /// Bytes 0x80-0x9F never show as themselves (the C1 controls of the ISO 8859 sets).
    std::array<char32_t, 96> high{};
};

/// Where the bytes of a text come from: the host (names and paths, UTF-8) or the terminal's
/// own character set (the command line).
enum class TextOrigin { kHost, kTerminal };

/// `text` as `terminal` shows it without harm: printable ASCII as it is; a character the
/// terminal shows as one (UTF-8 on a UTF-8 terminal; on another, a host character converted
/// to its byte there, or a byte of the terminal's own set that shows as a character); every
/// other byte (controls, C1 controls, malformed UTF-8, a character the terminal lacks) as
/// \xNN.
std::string shown_on_terminal(std::string_view text, const TerminalText& terminal,
                              TextOrigin origin);

/// Bytes appended to a fixed buffer without allocating, keeping room for a final line feed
/// and for `kept` bytes more.
struct LineBuffer {
    char* out;
    std::size_t capacity;
    std::size_t used = 0;
    std::size_t kept = 0;
    /// Appends `bytes` whole; false, appending nothing, when they do not fit.
    bool append(std::string_view bytes);
};

/// Appends `text` to `line` as `shown_on_terminal` shows it, character by character; false
/// when the buffer filled up first (no escape is cut in the middle). Allocates nothing.
bool append_shown(LineBuffer& line, std::string_view text, const TerminalText& terminal,
                  TextOrigin origin);

}  // namespace jx
