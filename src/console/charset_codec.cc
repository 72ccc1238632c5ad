/*
 * Converts text between UTF-8 and a terminal's character set. ASCII, Latin-1 and Latin-9 are
 * handled by code here, and other sets go to iconv where the platform and the caller's Converters
 * choice allow it. A CharsetConverter settles on one of these routes when it is constructed, and
 * convert then follows it, giving kInvalid when there is none. The remaining functions recognise
 * codeset names and handle single code points.
 */
#include "console/charset_codec.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <array>
#include <cerrno>
#include <utility>

#include "base/cp437.h"

namespace jx {

namespace {

// Drops hyphens and underscores and capitalises ASCII letters without consulting the locale, so
// iso_8859-1 and ISO8859-1 both become ISO88591.
std::string folded_codeset(std::string_view codeset) {
    std::string folded;
    for (char c : codeset) {
        if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return folded;
}

BuiltInSet built_in(std::string_view codeset) {
    const std::string name = folded_codeset(codeset);
    if (name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return BuiltInSet::kAscii;
    if (name == "ISO88591" || name == "LATIN1" || name == "L1") return BuiltInSet::kLatin1;
    if (name == "ISO885915" || name == "LATIN9" || name == "LATIN0") return BuiltInSet::kLatin9;
    return BuiltInSet::kNone;
}

// The bytes where Latin-9 departs from Latin-1; elsewhere the byte is its own code point.
constexpr std::array<std::pair<std::uint8_t, char32_t>, 8> kLatin9Differences = {{
    {0xA4, 0x20AC},
    {0xA6, 0x0160},
    {0xA8, 0x0161},
    {0xB4, 0x017D},
    {0xB8, 0x017E},
    {0xBC, 0x0152},
    {0xBD, 0x0153},
    {0xBE, 0x0178},
}};

// The code point of a byte of a built-in set, or nothing when the byte is no character.
std::optional<char32_t> built_in_decode(BuiltInSet set, std::uint8_t byte) {
    if (byte < 0x80) return byte;
    if (set == BuiltInSet::kAscii) return std::nullopt;
    if (set == BuiltInSet::kLatin9) {
        for (auto [b, code_point] : kLatin9Differences) {
            if (b == byte) return code_point;
        }
    }
    // Bytes 0x80 to 0x9F come through as the C1 control of the same number.
    return byte;
}

// The byte of a built-in set for a code point, or nothing when the set lacks it.
std::optional<std::uint8_t> built_in_encode(BuiltInSet set, char32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    if (set == BuiltInSet::kAscii || code_point > 0xFFFF) return std::nullopt;
    // Searching through the decoder keeps both directions in step. In Latin-9, U+20AC gives 0xA4,
    // while U+00A4 gives nothing because that byte now decodes to something else.
    for (int b = 0x80; b < 0x100; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        if (built_in_decode(set, byte) == code_point) return byte;
    }
    return std::nullopt;
}

// The C library's converters, where it has them (the Windows build carries only its own
// sets: there every other set is drawn and read as ASCII).
#ifdef _WIN32
void* open_system_converter(std::string_view, std::string_view) { return nullptr; }
void close_system_converter(void*) {}
CharsetConverter::Result convert_system(void*, std::string_view, std::string&) {
    return CharsetConverter::Result::kInvalid;
}
#else
void* open_system_converter(std::string_view to, std::string_view from) {
    iconv_t cd = iconv_open(std::string(to).c_str(), std::string(from).c_str());
    // iconv_open signals failure with -1, not null; turning it into null gives callers one test
    // for both platforms.
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

void close_system_converter(void* cd) { iconv_close(static_cast<iconv_t>(cd)); }

CharsetConverter::Result convert_system(void* descriptor, std::string_view in, std::string& out) {
    auto cd = static_cast<iconv_t>(descriptor);
    // Puts the descriptor back in its initial state, so an earlier call that stopped midway cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    // Bounds the output: a result longer than 64 bytes makes iconv fail with E2BIG, which is
    // returned as kInvalid. The converter is therefore for short pieces of text.
    char buffer[64];
    char* in_ptr = input.data();
    std::size_t in_left = input.size();
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
        // EINVAL means the input ends inside a character, so more bytes could complete it; other
        // errors cannot be cured that way.
        return errno == EINVAL ? CharsetConverter::Result::kIncomplete
                               : CharsetConverter::Result::kInvalid;
    }
    // A character set with shift states returns to its initial one.
    if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
        return CharsetConverter::Result::kInvalid;
    }
    out.assign(buffer, static_cast<std::size_t>(out_ptr - buffer));
    return CharsetConverter::Result::kDone;
}
#endif

}  // namespace

bool is_utf8_codeset(std::string_view codeset) { return folded_codeset(codeset) == "UTF8"; }

bool codeset_known(const std::string& codeset, Converters converters) {
    if (built_in(codeset) != BuiltInSet::kNone) return true;
    if (converters == Converters::kBuiltInOnly) return false;
    // Opened only to learn whether iconv knows the name, then closed again.
    void* cd = open_system_converter("UTF-8", codeset);
    if (cd == nullptr) return false;
    close_system_converter(cd);
    return true;
}

std::string utf8_of(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const Utf8Char character = decode_utf8(text);
    // The length test rejects a valid character with anything after it, so the text must be
    // exactly one character.
    if (character.status != Utf8Status::kValid || character.length != text.size()) {
        return std::nullopt;
    }
    return character.code;
}

// The built-in set is looked up on whichever side is not UTF-8. If the target is not UTF-8, the
// built-in route takes the source to be UTF-8. The later initialisers use m_to_utf8 and
// m_built_in, so the class must declare the members in this order.
CharsetConverter::CharsetConverter(std::string_view to, std::string_view from,
                                   Converters converters)
    : m_to_utf8(is_utf8_codeset(to)),
      m_built_in(built_in(m_to_utf8 ? from : to)),
      m_cd(m_built_in == BuiltInSet::kNone && converters == Converters::kSystem
               ? open_system_converter(to, from)
               : nullptr) {}

CharsetConverter::~CharsetConverter() {
    // m_cd is null on the built-in route and after a failed open, and iconv_close must not be
    // given that.
    if (m_cd != nullptr) close_system_converter(m_cd);
}

CharsetConverter::Result CharsetConverter::convert(std::string_view in, std::string& out) {
    // Clearing first means a failed system conversion leaves the output empty. The built-in route
    // appends as it goes, so after a failure it may hold the characters already converted.
    out.clear();
    if (m_built_in != BuiltInSet::kNone) return convert_built_in(in, out);
    if (m_cd == nullptr) return Result::kInvalid;
    return convert_system(m_cd, in, out);
}

CharsetConverter::Result CharsetConverter::convert_built_in(std::string_view in,
                                                            std::string& out) const {
    if (m_to_utf8) {
        for (char c : in) {
            auto code_point = built_in_decode(m_built_in, static_cast<std::uint8_t>(c));
            if (!code_point) return Result::kInvalid;
            out += utf8_of(*code_point);
        }
        return Result::kDone;
    }
    std::size_t at = 0;
    while (at < in.size()) {
        const Utf8Char character = decode_utf8(in, at);
        // A character cut off at the end of the input is told apart from a malformed one, matching
        // what convert_system does with EINVAL.
        if (character.status == Utf8Status::kTruncated) return Result::kIncomplete;
        auto byte = character.status == Utf8Status::kValid
                        ? built_in_encode(m_built_in, character.code)
                        : std::nullopt;
        if (!byte) return Result::kInvalid;
        out += static_cast<char>(*byte);
        // Advances by the UTF-8 length, while the output grew by a single byte.
        at += character.length;
    }
    return Result::kDone;
}

}  // namespace jx
