// Code page 437 conversion and UTF-8. Any bytes decode as strict UTF-8, step by step; any
// text's host form is valid UTF-8 whose every character maps back to the byte it came from;
// a code point the set holds maps to a byte whose glyph it is; UTF-8 written for any code
// point decodes to it; upper-case folding keeps the length, is idempotent and agrees with
// ASCII; and typed text in its UTF-8 form reaches the console as the same characters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/key_decoder.h"
#include "fuzz_check.h"

namespace jx::fuzz {
namespace {

// Decodes one UTF-8 character at `at`, moving past it; nothing when it is not whole.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    const Utf8Char character = decode_utf8(text, at);
    if (character.status != Utf8Status::kValid) return std::nullopt;
    at += character.length;
    return character.code;
}

// Any bytes decoded from start to end: every step moves on by one to four bytes; a valid
// character is the encoder's own form of a code point that is no surrogate (so no overlong
// form), and each shorter start of it is truncated; a truncated character runs to the end;
// an invalid one is a truncated start (or a byte that starts none) that the next byte breaks.
void check_decoder(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8(text, at);
        const std::string where = " at " + std::to_string(at) + " of \"" + escaped(text) + "\"";
        JX_CHECK(c.length >= 1 && c.length <= 4 && at + c.length <= text.size(),
                 "length " + std::to_string(c.length) + where);
        const std::string_view bytes = text.substr(at, c.length);
        switch (c.status) {
            case Utf8Status::kValid: {
                JX_CHECK(c.code <= 0x10FFFF && !(c.code >= 0xD800 && c.code <= 0xDFFF),
                         "code point " + std::to_string(c.code) + where);
                std::string again;
                append_utf8(again, c.code);
                JX_CHECK(again == bytes, "not the shortest form" + where);
                for (std::size_t n = 1; n < c.length; ++n) {
                    JX_CHECK(decode_utf8(bytes.substr(0, n)).status == Utf8Status::kTruncated,
                             "a valid character's start not truncated" + where);
                }
                break;
            }
            case Utf8Status::kTruncated:
                JX_CHECK(at + c.length == text.size() && c.length < 4, "truncated early" + where);
                break;
            case Utf8Status::kInvalid:
                JX_CHECK(c.length == 1 || decode_utf8(bytes).status == Utf8Status::kTruncated,
                         "invalid after a part that is no start" + where);
                JX_CHECK(at + c.length < text.size() || c.length == 1,
                         "invalid at the end" + where);
                break;
        }
        at += c.length;
    }
}

void check_host_form(std::string_view text) {
    std::string host = cp437_to_host(text);
    std::size_t at = 0;
    for (char original : text) {
        auto byte = static_cast<std::uint8_t>(original);
        JX_CHECK(at < host.size(), "host form \"" + escaped(host) + "\" too short");
        std::optional<char32_t> code = next_code_point(host, at);
        JX_CHECK(code.has_value(), "host form \"" + escaped(host) + "\" is not UTF-8");
        if (byte < 0x80) {
            JX_CHECK(*code == byte, "byte " + std::to_string(byte) + " changed");
        } else {
            // Neither a control (C0, DEL, C1) nor a character that maps elsewhere.
            JX_CHECK(*code >= 0xA0, "byte " + std::to_string(byte) + " became a control");
            std::optional<std::uint8_t> back = unicode_to_cp437(*code);
            JX_CHECK(back && *back == byte, "byte " + std::to_string(byte) + " does not map back");
        }
    }
    JX_CHECK(at == host.size(), "host form \"" + escaped(host) + "\" too long");
}

void check_code_point(char32_t code) {
    std::string utf8;
    append_utf8(utf8, code);
    std::size_t at = 0;
    std::optional<char32_t> decoded = next_code_point(utf8, at);
    JX_CHECK(decoded && *decoded == code && at == utf8.size(),
             "code point " + std::to_string(code) + " written as \"" + escaped(utf8) + "\"");
    if (std::optional<std::uint8_t> byte = unicode_to_cp437(code)) {
        if (code < 0x80) {
            JX_CHECK(*byte == code, "ASCII code point " + std::to_string(code) + " moved");
        } else if (code == 0xA0) {
            JX_CHECK(*byte == 0xFF, "no-break space not byte 255");
        } else {
            JX_CHECK(cp437_to_unicode(*byte) == code, "code point " + std::to_string(code) +
                                                          " maps to byte " + std::to_string(*byte) +
                                                          " showing another glyph");
        }
    } else {
        JX_CHECK(code >= 0x80, "ASCII code point " + std::to_string(code) + " refused");
    }
}

void check_folding(std::string_view text) {
    std::string upper = fold_upper(text);
    JX_CHECK(upper.size() == text.size(), "folding changed the length");
    JX_CHECK(fold_upper(upper) == upper, "folding \"" + escaped(upper) + "\" again changes it");
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        auto folded = static_cast<std::uint8_t>(upper[i]);
        JX_CHECK(fold_upper(byte) == folded, "one byte folds unlike the text");
        if (byte < 0x80) {
            std::uint8_t want = byte >= 'a' && byte <= 'z' ? byte - 32 : byte;
            JX_CHECK(folded == want, "ASCII byte " + std::to_string(byte) + " folded wrong");
        } else {
            JX_CHECK(folded >= 0x80 || (folded >= 'A' && folded <= 'Z'),
                     "byte " + std::to_string(byte) + " folded to " + std::to_string(folded));
        }
    }
}

// Printable text sent by a terminal in UTF-8 gives its own bytes as keys.
void check_typed(std::string_view text) {
    std::string printable;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte != 0x7F) printable += c;
    }
    std::string utf8 = cp437_to_host(printable);
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(utf8, 0, keys);
    std::string got;
    for (Key key : keys) {
        JX_CHECK(!key.is_extended(), "an extended key from printable text");
        got += static_cast<char>(key.ch);
    }
    JX_CHECK(got == printable && decoder.dropped() == 0,
             "typed \"" + escaped(printable) + "\" came as \"" + escaped(got) + "\"");
}

}  // namespace
}  // namespace jx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace jx::fuzz;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_decoder(text);
    check_host_form(text);
    check_folding(text);
    check_typed(text);
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        char32_t code =
            (static_cast<char32_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2]) % 0x110000;
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        check_code_point(code);
    }
    for (int byte = 0; byte < 256; byte += 1 + (size % 7)) {
        jx::fuzz::check_code_point(jx::cp437_to_unicode(static_cast<std::uint8_t>(byte)));
    }
    return 0;
}
