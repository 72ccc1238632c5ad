// The terminal's character set: how each code page 437 byte is drawn (UTF-8; the DEC special
// graphics set, the locale's own characters and ASCII stand-ins; or plain ASCII), and how
// typed bytes in the locale's character set become code page 437 characters. The tables are
// built once, from the name of a character set; only `locale_codeset` looks at the process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace jx {

/// What the user asked the display to use: what the locale says, or plain ASCII.
enum class CharsetMode { kAuto, kAscii };

/// Which converters between character sets may be used. A statically linked program must
/// not load the C library's converter modules (they belong to the installed C library, not
/// to the one it was linked with), so it knows only the sets it carries itself: UTF-8,
/// ASCII, ISO-8859-1 and ISO-8859-15; any other set is then drawn and read as ASCII.
enum class Converters { kSystem, kBuiltInOnly };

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

/// The locale's character set for typed keys: its bytes to code page 437 and back.
class KeyCharset {
  public:
    /// What a typed byte sequence in the locale's character set comes to.
    struct Decoded {
        enum class Step { kIncomplete, kCharacter, kInvalid };
        Step step = Step::kInvalid;
        /// For kCharacter: its code page 437 code, or nothing when it has none.
        std::optional<std::uint8_t> ch;
    };

    /// UTF-8 (which the key decoder reads itself).
    static KeyCharset utf8();
    /// A locale whose character set is `codeset`; an unknown one reads as ASCII.
    static KeyCharset for_codeset(std::string_view codeset,
                                  Converters converters = Converters::kSystem);

    bool is_utf8() const { return m_utf8; }
    /// Decodes `bytes` (a byte of 128 or more and those that followed it) of a non-UTF-8
    /// character set: a whole character, a start that wants more bytes, or bytes that are no
    /// character (of which the last may start something else).
    Decoded decode(std::string_view bytes) const;
    /// The locale's bytes for a code page 437 character, empty when the locale has none.
    std::string_view encode(std::uint8_t ch) const { return m_encode[ch]; }

  private:
    struct Converter;
    bool m_utf8 = true;
    /// Bytes 128-255 alone: a code page 437 code, kNoCode or kLead.
    std::array<std::int16_t, 128> m_high{};
    std::array<std::string, 256> m_encode{};
    /// Reads sequences of a multi-byte character set; null for one-byte sets.
    std::shared_ptr<Converter> m_multi;
};

/// What a terminal whose character set is `codeset` shows beyond ASCII on the lines written
/// to it outside the screen: UTF-8, the bytes 0xA0-0xFF that are characters of its own in a
/// set that the converters allow, or nothing when the mode asks for plain ASCII.
TerminalText terminal_text_for(std::string_view codeset, CharsetMode mode,
                               Converters converters = Converters::kSystem);

/// Whether `codeset` names UTF-8.
bool is_utf8_codeset(std::string_view codeset);

/// The character set part of a locale name ("de_DE.ISO-8859-1@euro" -> "ISO-8859-1"), empty
/// when it names none; "C" and "POSIX" are ASCII.
std::string codeset_of_locale_name(std::string_view name);

/// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG): the one its name tells
/// ("de_DE.ISO-8859-1"), else what setlocale and nl_langinfo(CODESET) tell; ASCII when
/// neither tells. Leaves the process's own locale as it was.
std::string locale_codeset(Converters converters = Converters::kSystem);

}  // namespace jx
