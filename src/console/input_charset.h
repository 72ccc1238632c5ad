// How typed bytes in the locale's character set become code page 437 characters, and the
// locale's bytes for a code page 437 character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/charset_codec.h"

namespace jx {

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

}  // namespace jx
