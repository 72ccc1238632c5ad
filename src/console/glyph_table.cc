#include "console/glyph_table.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/cp437.h"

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

}  // namespace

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
    CharsetConverter to_locale(codeset, "UTF-8", converters);
    CharsetConverter from_locale("UTF-8", codeset, converters);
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
        if (to_locale.convert(glyph, local) == CharsetConverter::Result::kDone &&
            local.size() == 1 && static_cast<std::uint8_t>(local[0]) >= 0xA0 &&
            from_locale.convert(local, back) == CharsetConverter::Result::kDone && back == glyph) {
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
    CharsetConverter from_locale("UTF-8", codeset, converters);
    for (int b = 0xA0; b < 0x100; ++b) {
        std::string glyph;
        if (from_locale.convert(std::string(1, static_cast<char>(b)), glyph) !=
            CharsetConverter::Result::kDone) {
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

}  // namespace jx
