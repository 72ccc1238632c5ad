// Code page 437: the system's character set, its Unicode glyphs and its upper-case folding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jx {

/// The Unicode code point shown for a code page 437 byte; 0x00, 0x20 and 0xFF show as a blank,
/// 0x01-0x1F and 0x7F as their graphic glyphs (smileys, arrows, house).
char32_t cp437_to_unicode(std::uint8_t byte);

/// The code page 437 byte whose glyph is `code_point`, or nothing when the set has none.
/// Printable ASCII maps to itself; control code points below 32 map to themselves too.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

/// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

/// What the bytes at one place of a text are as UTF-8.
enum class Utf8Status {
    kValid,      ///< a whole character
    kTruncated,  ///< the start of a character whose remaining bytes are not there (yet)
    kInvalid,    ///< no character: a stray or impossible byte, a bad continuation byte, an
                 ///< overlong form, a surrogate or a code point above U+10FFFF
};

/// One character decoded: `length` bytes make it up when valid; when truncated, the bytes
/// up to the end of the text; when invalid, the bytes up to and excluding the first one
/// that cannot belong to it (at least 1), so that decoding may go on after them.
struct Utf8Char {
    Utf8Status status = Utf8Status::kInvalid;
    char32_t code = 0;
    std::size_t length = 0;
};

/// Decodes the strict UTF-8 character starting at `text[at]` (`at` < the text's size).
Utf8Char decode_utf8(std::string_view text, std::size_t at = 0);

/// The UTF-8 form of a code page 437 text, each byte by its glyph; used for host file names
/// and command lines, where bytes below 32 are kept as they are.
std::string cp437_to_host(std::string_view text);

/// Folds one character to upper case: a-z and the 32 accented letters of the set.
std::uint8_t fold_upper(std::uint8_t c);

/// Folds a whole text to upper case.
std::string fold_upper(std::string_view text);

}  // namespace jx
