#include "console/terminal_charset.h"

#ifndef _WIN32
#include <iconv.h>
#include <langinfo.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "base/cp437.h"

#ifdef _WIN32
// Windows has no converter modules: its console is switched to UTF-8, and only the sets
// carried here are known. These stand-ins open no converter.
namespace {
using iconv_t = void*;
iconv_t iconv_open(const char* /*to*/, const char* /*from*/) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}
int iconv_close(iconv_t /*cd*/) { return 0; }
std::size_t iconv(iconv_t /*cd*/, char** /*in*/, std::size_t* /*in_left*/, char** /*out*/,
                  std::size_t* /*out_left*/) {
    errno = EBADF;
    return static_cast<std::size_t>(-1);
}
}  // namespace
#endif

namespace jx {

namespace {

// How a glyph has a form in the DEC special graphics set.
enum class DecUse : std::uint8_t {
    kAlways,     // a line, box or shade: always drawn from the DEC set
    kIfMissing,  // drawn from the DEC set when the locale's own set lacks it
};

struct DecForm {
    std::uint8_t cp437;
    char dec;
    DecUse use;
};

// The code page 437 glyphs the DEC special graphics set can draw. Double and mixed lines are
// drawn as single lines of the same shape, all three shades as the DEC checkerboard.
// clang-format off
constexpr DecForm kDecForms[] = {
    // Single lines.
    {0xC4, 'q', DecUse::kAlways}, {0xB3, 'x', DecUse::kAlways}, {0xDA, 'l', DecUse::kAlways},
    {0xBF, 'k', DecUse::kAlways}, {0xC0, 'm', DecUse::kAlways}, {0xD9, 'j', DecUse::kAlways},
    {0xC3, 't', DecUse::kAlways}, {0xB4, 'u', DecUse::kAlways}, {0xC2, 'w', DecUse::kAlways},
    {0xC1, 'v', DecUse::kAlways}, {0xC5, 'n', DecUse::kAlways},
    // Double and mixed lines.
    {0xCD, 'q', DecUse::kAlways}, {0xBA, 'x', DecUse::kAlways},
    {0xC9, 'l', DecUse::kAlways}, {0xD5, 'l', DecUse::kAlways}, {0xD6, 'l', DecUse::kAlways},
    {0xBB, 'k', DecUse::kAlways}, {0xB8, 'k', DecUse::kAlways}, {0xB7, 'k', DecUse::kAlways},
    {0xC8, 'm', DecUse::kAlways}, {0xD4, 'm', DecUse::kAlways}, {0xD3, 'm', DecUse::kAlways},
    {0xBC, 'j', DecUse::kAlways}, {0xBE, 'j', DecUse::kAlways}, {0xBD, 'j', DecUse::kAlways},
    {0xCC, 't', DecUse::kAlways}, {0xC6, 't', DecUse::kAlways}, {0xC7, 't', DecUse::kAlways},
    {0xB9, 'u', DecUse::kAlways}, {0xB5, 'u', DecUse::kAlways}, {0xB6, 'u', DecUse::kAlways},
    {0xCB, 'w', DecUse::kAlways}, {0xD1, 'w', DecUse::kAlways}, {0xD2, 'w', DecUse::kAlways},
    {0xCA, 'v', DecUse::kAlways}, {0xCF, 'v', DecUse::kAlways}, {0xD0, 'v', DecUse::kAlways},
    {0xCE, 'n', DecUse::kAlways}, {0xD8, 'n', DecUse::kAlways}, {0xD7, 'n', DecUse::kAlways},
    // Shades.
    {0xB0, 'a', DecUse::kAlways}, {0xB1, 'a', DecUse::kAlways}, {0xB2, 'a', DecUse::kAlways},
    // Signs: degree, plus-minus, middle dot, bullet, less/greater or equal, pi, pound,
    // diamond, right angle.
    {0xF8, 'f', DecUse::kIfMissing}, {0xF1, 'g', DecUse::kIfMissing},
    {0xFA, '~', DecUse::kIfMissing}, {0xF9, '~', DecUse::kIfMissing},
    {0xF3, 'y', DecUse::kIfMissing}, {0xF2, 'z', DecUse::kIfMissing},
    {0xE3, '{', DecUse::kIfMissing}, {0x9C, '}', DecUse::kIfMissing},
    {0x04, '`', DecUse::kIfMissing}, {0x1C, 'm', DecUse::kIfMissing},
};
// clang-format on

// Plain ASCII stand-ins of bytes 0x00-0x1F and 0x7F-0xFF: letters without their accents,
// arrows as < > ^ v, lines as + - | =, shades and blocks as #, anything else as ?.
// clang-format off
constexpr char kLowStandIns[] = R"( oo????*#o#????*><|!??-|^v><+-^v)";
constexpr char kHighStandIns[] =
    R"(?)"         // 0x7F house
    R"(Cueaaaac)"  // 0x80
    R"(eeeiiiAA)"
    R"(E??ooouu)"  // 0x90
    R"(yOUc?YPf)"
    R"(aiounNao)"  // 0xA0
    R"(?--??!<>)"
    R"(###|++++)"  // 0xB0
    R"(++|+++++)"
    R"(++++-+++)"  // 0xC0
    R"(+++++=++)"
    R"(++++++++)"  // 0xD0
    R"(+++#####)"
    R"(a?????u?)"  // 0xE0
    R"(????????)"
    R"(=?><??/~)"  // 0xF0
    R"(o..?n2# )";
// clang-format on
static_assert(sizeof kLowStandIns == 33 && sizeof kHighStandIns == 130);

char stand_in(std::uint8_t byte) {
    if (byte < 0x20) return kLowStandIns[byte];
    if (byte < 0x7F) return static_cast<char>(byte);
    return kHighStandIns[byte - 0x7F];
}

const DecForm* dec_form(std::uint8_t byte) {
    for (const auto& form : kDecForms) {
        if (form.cp437 == byte) return &form;
    }
    return nullptr;
}

Glyph text_glyph(std::string_view bytes) {
    Glyph glyph;
    glyph.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(glyph.bytes.data(), bytes.data(), bytes.size());
    return glyph;
}

Glyph dec_glyph(char byte) {
    Glyph glyph = text_glyph(std::string_view(&byte, 1));
    glyph.set = Glyph::Set::kDecGraphics;
    return glyph;
}

// Bytes that draw as themselves everywhere: printable ASCII; the blanks draw as a space.
std::optional<Glyph> plain_glyph(std::uint8_t byte) {
    if (byte == 0 || byte == 0xFF) return text_glyph(" ");
    if (byte >= 0x20 && byte < 0x7F) {
        char c = static_cast<char>(byte);
        return text_glyph(std::string_view(&c, 1));
    }
    return std::nullopt;
}

std::string utf8_of(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

// The one code point of a UTF-8 text, or nothing when it holds another number of them or
// is no UTF-8.
std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const Utf8Char character = decode_utf8(text);
    if (character.status != Utf8Status::kValid || character.length != text.size()) {
        return std::nullopt;
    }
    return character.code;
}

// The single-byte character sets carried here, so that no converter module is needed for
// them: ISO-8859-1 is the first 256 code points; ISO-8859-15 differs from it in 8 places.
enum class BuiltIn { kNone, kAscii, kLatin1, kLatin9 };

std::string folded_codeset(std::string_view codeset) {
    std::string folded;
    for (char c : codeset) {
        if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return folded;
}

BuiltIn built_in(std::string_view codeset) {
    const std::string name = folded_codeset(codeset);
    if (name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return BuiltIn::kAscii;
    if (name == "ISO88591" || name == "LATIN1" || name == "L1") return BuiltIn::kLatin1;
    if (name == "ISO885915" || name == "LATIN9" || name == "LATIN0") return BuiltIn::kLatin9;
    return BuiltIn::kNone;
}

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
std::optional<char32_t> built_in_decode(BuiltIn set, std::uint8_t byte) {
    if (byte < 0x80) return byte;
    if (set == BuiltIn::kAscii) return std::nullopt;
    if (set == BuiltIn::kLatin9) {
        for (auto [b, code_point] : kLatin9Differences) {
            if (b == byte) return code_point;
        }
    }
    return byte;
}

// The byte of a built-in set for a code point, or nothing when the set lacks it.
std::optional<std::uint8_t> built_in_encode(BuiltIn set, char32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    if (set == BuiltIn::kAscii || code_point > 0xFFFF) return std::nullopt;
    for (int b = 0x80; b < 0x100; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        if (built_in_decode(set, byte) == code_point) return byte;
    }
    return std::nullopt;
}

// One direction of conversion between two character sets, one of them UTF-8: through the
// sets carried here where it can, else through iconv where that is allowed.
class Iconv {
  public:
    enum class Result { kDone, kIncomplete, kInvalid };

    Iconv(std::string_view to, std::string_view from, Converters converters)
        : m_to_utf8(is_utf8_codeset(to)),
          m_built_in(built_in(m_to_utf8 ? from : to)),
          m_cd(m_built_in == BuiltIn::kNone && converters == Converters::kSystem
                   ? iconv_open(std::string(to).c_str(), std::string(from).c_str())
                   : kNoDescriptor) {}
    ~Iconv() {
        if (m_cd != kNoDescriptor) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_built_in != BuiltIn::kNone || m_cd != kNoDescriptor; }

    // Converts a whole text from a fresh state; `out` holds the result when kDone.
    Result convert(std::string_view in, std::string& out) {
        out.clear();
        if (m_built_in != BuiltIn::kNone) return convert_built_in(in, out);
        if (m_cd == kNoDescriptor) return Result::kInvalid;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string input(in);
        char buffer[64];
        char* in_ptr = input.data();
        std::size_t in_left = input.size();
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        if (iconv(m_cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
            return errno == EINVAL ? Result::kIncomplete : Result::kInvalid;
        }
        // A character set with shift states returns to its initial one.
        if (iconv(m_cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
            return Result::kInvalid;
        }
        out.assign(buffer, static_cast<std::size_t>(out_ptr - buffer));
        return Result::kDone;
    }

  private:
    static inline const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

    Result convert_built_in(std::string_view in, std::string& out) const {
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
            if (character.status == Utf8Status::kTruncated) return Result::kIncomplete;
            auto byte = character.status == Utf8Status::kValid
                            ? built_in_encode(m_built_in, character.code)
                            : std::nullopt;
            if (!byte) return Result::kInvalid;
            out += static_cast<char>(*byte);
            at += character.length;
        }
        return Result::kDone;
    }

    bool m_to_utf8;
    BuiltIn m_built_in;
    iconv_t m_cd;
};

}  // namespace

bool is_utf8_codeset(std::string_view codeset) { return folded_codeset(codeset) == "UTF8"; }

GlyphTable GlyphTable::utf8() {
    GlyphTable table;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        table.m_glyphs[byte] = text_glyph(utf8_of(cp437_to_unicode(byte)));
    }
    return table;
}

GlyphTable GlyphTable::ascii() {
    GlyphTable table;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        char c = stand_in(byte);
        table.m_glyphs[byte] = plain_glyph(byte).value_or(text_glyph(std::string_view(&c, 1)));
    }
    return table;
}

GlyphTable GlyphTable::for_codeset(std::string_view codeset, Converters converters) {
    if (is_utf8_codeset(codeset)) return utf8();
    GlyphTable table = ascii();
    Iconv to_locale(codeset, "UTF-8", converters);
    Iconv from_locale("UTF-8", codeset, converters);
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        if (plain_glyph(byte)) continue;
        const DecForm* form = dec_form(byte);
        if (form != nullptr && form->use == DecUse::kAlways) {
            table.m_glyphs[byte] = dec_glyph(form->dec);
            continue;
        }
        // The locale's own character: one byte that is no control and reads back the same.
        const std::string glyph = utf8_of(cp437_to_unicode(byte));
        std::string local, back;
        if (to_locale.convert(glyph, local) == Iconv::Result::kDone && local.size() == 1 &&
            static_cast<std::uint8_t>(local[0]) >= 0xA0 &&
            from_locale.convert(local, back) == Iconv::Result::kDone && back == glyph) {
            table.m_glyphs[byte] = text_glyph(local);
        } else if (form != nullptr) {
            table.m_glyphs[byte] = dec_glyph(form->dec);
        }
    }
    for (const Glyph& glyph : table.m_glyphs) table.m_uses_dec = table.m_uses_dec || glyph.dec();
    return table;
}

TerminalText terminal_text_for(std::string_view codeset, CharsetMode mode, Converters converters) {
    TerminalText text;
    if (mode == CharsetMode::kAscii) return text;
    if (is_utf8_codeset(codeset)) {
        text.utf8 = true;
        return text;
    }
    Iconv from_locale("UTF-8", codeset, converters);
    for (int b = 0xA0; b < 0x100; ++b) {
        std::string glyph;
        if (from_locale.convert(std::string(1, static_cast<char>(b)), glyph) !=
            Iconv::Result::kDone) {
            continue;
        }
        if (auto code_point = single_code_point(glyph); code_point && *code_point >= 0xA0) {
            text.high[static_cast<std::size_t>(b - 0xA0)] = *code_point;
        }
    }
    return text;
}

GlyphTable GlyphTable::for_terminal(std::string_view codeset, CharsetMode mode,
                                    Converters converters) {
    return mode == CharsetMode::kAscii ? ascii() : for_codeset(codeset, converters);
}

namespace {

constexpr std::int16_t kNoCode = -1;  // a character without a code page 437 code, or no character
constexpr std::int16_t kLead = -2;    // the first byte of a longer character

}  // namespace

struct KeyCharset::Converter {
    Converter(std::string_view codeset, Converters converters)
        : from_locale("UTF-8", codeset, converters) {}
    Iconv from_locale;
};

KeyCharset KeyCharset::utf8() {
    KeyCharset charset;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        charset.m_encode[byte] =
            b < 0x80 ? std::string(1, static_cast<char>(b)) : utf8_of(cp437_to_unicode(byte));
    }
    return charset;
}

KeyCharset KeyCharset::for_codeset(std::string_view codeset, Converters converters) {
    if (is_utf8_codeset(codeset)) return utf8();
    KeyCharset charset;
    charset.m_utf8 = false;
    auto converter = std::make_shared<Converter>(codeset, converters);
    bool multi_byte = false;
    for (int b = 0x80; b < 0x100; ++b) {
        std::string glyph;
        std::int16_t& entry = charset.m_high[static_cast<std::size_t>(b - 0x80)];
        entry = kNoCode;
        switch (converter->from_locale.convert(std::string(1, static_cast<char>(b)), glyph)) {
            case Iconv::Result::kDone:
                if (auto code_point = single_code_point(glyph)) {
                    if (auto code = unicode_to_cp437(*code_point); code && *code >= 0x80) {
                        entry = *code;
                    }
                }
                break;
            case Iconv::Result::kIncomplete:
                entry = kLead;
                multi_byte = true;
                break;
            case Iconv::Result::kInvalid:
                break;
        }
    }
    if (multi_byte) charset.m_multi = converter;
    Iconv to_locale(codeset, "UTF-8", converters);
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            charset.m_encode[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
            continue;
        }
        std::string local;
        if (to_locale.convert(utf8_of(cp437_to_unicode(static_cast<std::uint8_t>(b))), local) ==
            Iconv::Result::kDone) {
            charset.m_encode[static_cast<std::size_t>(b)] = local;
        }
    }
    return charset;
}

KeyCharset::Decoded KeyCharset::decode(std::string_view bytes) const {
    using Step = Decoded::Step;
    if (bytes.empty()) return {Step::kInvalid, std::nullopt};
    auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::int16_t entry = lead >= 0x80 ? m_high[lead - 0x80] : kNoCode;
    if (entry != kLead) {
        if (bytes.size() > 1) return {Step::kInvalid, std::nullopt};
        if (entry == kNoCode) return {Step::kCharacter, std::nullopt};
        return {Step::kCharacter, static_cast<std::uint8_t>(entry)};
    }
    if (bytes.size() == 1 || !m_multi) return {Step::kIncomplete, std::nullopt};
    std::string glyph;
    switch (m_multi->from_locale.convert(bytes, glyph)) {
        case Iconv::Result::kIncomplete:
            return {Step::kIncomplete, std::nullopt};
        case Iconv::Result::kInvalid:
            return {Step::kInvalid, std::nullopt};
        case Iconv::Result::kDone:
            break;
    }
    auto code_point = single_code_point(glyph);
    auto code = code_point ? unicode_to_cp437(*code_point) : std::nullopt;
    if (code && *code < 0x80) code.reset();  // a character set's own ASCII comes as one byte
    return {Step::kCharacter, code};
}

std::string codeset_of_locale_name(std::string_view name) {
    if (name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return "";
    std::string_view codeset = name.substr(dot + 1);
    return std::string(codeset.substr(0, codeset.find('@')));
}

#ifndef _WIN32
namespace {

// The locale the C library would take for LC_CTYPE: LC_ALL, LC_CTYPE, then LANG.
std::string locale_name_in_effect() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

bool iconv_knows(const std::string& codeset, Converters converters) {
    if (built_in(codeset) != BuiltIn::kNone) return true;
    if (converters == Converters::kBuiltInOnly) return false;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

}  // namespace
#endif

std::string locale_codeset([[maybe_unused]] Converters converters) {
#ifdef _WIN32
    // The Windows console is switched to UTF-8 output, whatever the process's locale.
    return "UTF-8";
#else
    // A name that tells its character set ("en_US.UTF-8", "C") is taken at its word: loading
    // a locale costs the process half a megabyte or more of memory for good.
    const std::string name = locale_name_in_effect();
    std::string codeset = codeset_of_locale_name(name);
    if (!codeset.empty() && (is_utf8_codeset(codeset) || iconv_knows(codeset, converters))) {
        return codeset;
    }

    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* langinfo = nl_langinfo(CODESET);
        if (langinfo != nullptr && *langinfo != '\0') codeset = langinfo;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset.empty() ? "ANSI_X3.4-1968" : codeset;
#endif
}

}  // namespace jx
