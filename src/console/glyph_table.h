// How each code page 437 byte is drawn on a terminal: UTF-8; the DEC special graphics set,
// the locale's own characters and ASCII stand-ins; or plain ASCII. And what the same
// terminal shows beyond ASCII on the lines written to it outside the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/terminal_text.h"
#include "console/charset_codec.h"

namespace jx {

/// What the user asked the display to use: what the locale says, or plain ASCII.
enum class CharsetMode { kAuto, kAscii };

/// The bytes that draw one code page 437 character.
struct Glyph {
    enum class Set : std::uint8_t {
        kText,         ///< in the terminal's own character set (UTF-8, the locale's, ASCII)
        kDecGraphics,  ///< a byte of the DEC special graphics set, drawn with G0 switched
    };
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    Set set = Set::kText;

    std::string_view text() const { return std::string_view(bytes.data(), size); }
    bool dec() const { return set == Set::kDecGraphics; }
};

/// Code page 437 byte -> the bytes a terminal is sent for it. Every entry is one character
/// cell wide and contains no control byte (below 32, 127, or 128-159 outside UTF-8).
class GlyphTable {
  public:
    /// Each byte as its Unicode glyph in UTF-8.
    static GlyphTable utf8();
    /// Plain ASCII throughout: boxes of + - |, stand-ins for the rest.
    static GlyphTable ascii();
    /// A terminal whose character set is `codeset` (as nl_langinfo(CODESET) names it): UTF-8
    /// for UTF-8; otherwise lines, boxes and shades in the DEC special graphics set, other
    /// glyphs in `codeset` where it has them as one byte, then in the DEC set where it has
    /// them (degree, plus-minus, pound, pi...), then an ASCII stand-in.
    static GlyphTable for_codeset(std::string_view codeset,
                                  Converters converters = Converters::kSystem);
    /// `for_codeset`, or `ascii` when the mode asks for it.
    static GlyphTable for_terminal(std::string_view codeset, CharsetMode mode,
                                   Converters converters = Converters::kSystem);

    const Glyph& operator[](std::uint8_t byte) const { return m_glyphs[byte]; }
    /// Whether any glyph needs the DEC special graphics set.
    bool uses_dec() const { return m_uses_dec; }

  private:
    std::array<Glyph, 256> m_glyphs{};
    bool m_uses_dec = false;
};

/// What a terminal whose character set is `codeset` shows beyond ASCII on the lines written
/// to it outside the screen: UTF-8, the bytes 0xA0-0xFF that are characters of its own in a
/// set that the converters allow, or nothing when the mode asks for plain ASCII.
TerminalText terminal_text_for(std::string_view codeset, CharsetMode mode,
                               Converters converters = Converters::kSystem);

}  // namespace jx
