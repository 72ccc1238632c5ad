// Text between UTF-8 and a terminal's character set: ASCII, ISO-8859-1 and ISO-8859-15
// carried here, any other set through the C library's iconv where that is allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jx {

/// Which converters between character sets may be used. A statically linked program must
/// not load the C library's converter modules (they belong to the installed C library, not
/// to the one it was linked with), so it knows only the sets it carries itself: UTF-8,
/// ASCII, ISO-8859-1 and ISO-8859-15; any other set is then drawn and read as ASCII.
enum class Converters { kSystem, kBuiltInOnly };

/// Whether `codeset` names UTF-8.
bool is_utf8_codeset(std::string_view codeset);

/// Whether text in `codeset` can be read: a set carried here, or one iconv knows when the
/// converters allow it.
bool codeset_known(const std::string& codeset, Converters converters);

/// A code point in UTF-8.
std::string utf8_of(char32_t code_point);

/// The one code point of a UTF-8 text, or nothing when it holds another number of them or
/// is no UTF-8.
std::optional<char32_t> single_code_point(std::string_view text);

/// The single-byte character sets carried here, so that no converter module is needed for
/// them: ISO-8859-1 is the first 256 code points; ISO-8859-15 differs from it in 8 places.
enum class BuiltInSet : std::uint8_t { kNone, kAscii, kLatin1, kLatin9 };

/// One direction of conversion between two character sets, one of them UTF-8: through the
/// sets carried here where it can, else through iconv where that is allowed.
class CharsetConverter {
  public:
    enum class Result { kDone, kIncomplete, kInvalid };

    CharsetConverter(std::string_view to, std::string_view from, Converters converters);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    /// Converts a whole text from a fresh state; `out` holds the result when kDone.
    Result convert(std::string_view in, std::string& out);

  private:
    Result convert_built_in(std::string_view in, std::string& out) const;

    bool m_to_utf8;
    BuiltInSet m_built_in;
    void* m_cd;  // the iconv descriptor, or nullptr
};

}  // namespace jx
