#include "console/glyph_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "console/locale_charset.h"

namespace jx {
namespace {

struct GlyphCase {
    int byte;
    std::string bytes;
    bool dec;
};

void expect_glyphs(const GlyphTable& table, const std::vector<GlyphCase>& cases) {
    for (const auto& c : cases) {
        const Glyph& glyph = table[static_cast<std::uint8_t>(c.byte)];
        EXPECT_EQ(glyph.text(), c.bytes) << "byte 0x" << std::hex << c.byte;
        EXPECT_EQ(glyph.dec(), c.dec) << "byte 0x" << std::hex << c.byte;
    }
}

TEST(GlyphTableTest, Utf8IsEachByteAsItsUnicodeGlyph) {
    const GlyphTable table = GlyphTable::utf8();
    EXPECT_FALSE(table.uses_dec());
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(table[byte].text(), utf8_of(cp437_to_unicode(byte))) << b;
        EXPECT_FALSE(table[byte].dec()) << b;
    }
    EXPECT_EQ(GlyphTable::for_codeset("UTF-8")[0xC4].text(), "\xE2\x94\x80");
    EXPECT_EQ(GlyphTable::for_codeset("utf8")[0x82].text(), "\xC3\xA9");
}

TEST(GlyphTableTest, Latin1LinesInTheDecSetLettersInLatin1OthersAsStandIns) {
    const GlyphTable table = GlyphTable::for_codeset("ISO-8859-1");
    EXPECT_TRUE(table.uses_dec());
    // clang-format off
    expect_glyphs(table, {
        // Single lines, then double and mixed lines drawn single, then the shades.
        {0xC4, "q", true}, {0xB3, "x", true}, {0xDA, "l", true}, {0xBF, "k", true},
        {0xC0, "m", true}, {0xD9, "j", true}, {0xC3, "t", true}, {0xB4, "u", true},
        {0xC2, "w", true}, {0xC1, "v", true}, {0xC5, "n", true},
        {0xCD, "q", true}, {0xBA, "x", true}, {0xC9, "l", true}, {0xBC, "j", true},
        {0xCE, "n", true}, {0xD1, "w", true}, {0xB5, "u", true}, {0xD3, "m", true},
        {0xB0, "a", true}, {0xB1, "a", true}, {0xB2, "a", true},
        // Latin-1's own characters.
        {0x82, "\xE9", false}, {0xA4, "\xF1", false}, {0x81, "\xFC", false},
        {0x9C, "\xA3", false}, {0x80, "\xC7", false}, {0xE1, "\xDF", false},
        {0xE6, "\xB5", false}, {0xF8, "\xB0", false}, {0xF1, "\xB1", false},
        {0xFA, "\xB7", false}, {0xFD, "\xB2", false}, {0xF6, "\xF7", false},
        {0xAB, "\xBD", false}, {0xA8, "\xBF", false}, {0xAA, "\xAC", false},
        // What Latin-1 lacks and the DEC set has.
        {0xF3, "y", true}, {0xF2, "z", true}, {0xE3, "{", true}, {0xF9, "~", true},
        {0x04, "`", true},
        // Stand-ins; an Esc is its arrow's stand-in, never an escape.
        {0x1B, "<", false}, {0x1A, ">", false}, {0x18, "^", false}, {0x19, "v", false},
        {0x01, "o", false}, {0x7F, "?", false}, {0xDB, "#", false}, {0xE0, "a", false},
        {0x9E, "P", false}, {0xEC, "?", false}, {0xA9, "-", false}, {0x07, "*", false},
        // Blanks and ASCII.
        {0x00, " ", false}, {0xFF, " ", false}, {0x20, " ", false}, {'A', "A", false},
        {'~', "~", false}, {'q', "q", false},
    });
    // clang-format on
}

TEST(GlyphTableTest, AsciiCodesetHasDecLinesAndSignsAndAsciiStandIns) {
    const GlyphTable table = GlyphTable::for_codeset(codeset_of_locale_name("C"));
    EXPECT_TRUE(table.uses_dec());
    // clang-format off
    expect_glyphs(table, {
        {0xC4, "q", true}, {0xCD, "q", true}, {0xDA, "l", true}, {0xB1, "a", true},
        {0xF8, "f", true}, {0xF1, "g", true}, {0x9C, "}", true}, {0xFA, "~", true},
        {0x82, "e", false}, {0x90, "E", false}, {0xA5, "N", false}, {0x1B, "<", false},
        {0xAB, "?", false}, {'x', "x", false},
    });
    // clang-format on
}

TEST(GlyphTableTest, AsciiModeIsPlainAsciiWithBoxesOfPlusMinusBar) {
    for (const char* codeset : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"}) {
        SCOPED_TRACE(codeset);
        const GlyphTable table = GlyphTable::for_terminal(codeset, CharsetMode::kAscii);
        EXPECT_FALSE(table.uses_dec());
        // clang-format off
        expect_glyphs(table, {
            {0xDA, "+", false}, {0xC4, "-", false}, {0xB3, "|", false}, {0xC5, "+", false},
            {0xCD, "=", false}, {0xBA, "|", false}, {0xC9, "+", false}, {0xD8, "+", false},
            {0xB1, "#", false}, {0x82, "e", false}, {0xF8, "o", false}, {0x9C, "?", false},
            {0x1B, "<", false}, {0x10, ">", false}, {0x1F, "v", false}, {0xFF, " ", false},
        });
        // clang-format on
        for (int b = 0; b < 256; ++b) {
            std::string_view text = table[static_cast<std::uint8_t>(b)].text();
            ASSERT_EQ(text.size(), 1u) << b;
            EXPECT_TRUE(text[0] >= 0x20 && text[0] < 0x7F) << b;
        }
    }
}

TEST(GlyphTableTest, OtherCharacterSets) {
    // KOI8-R has the degree sign at 0x9C, where other terminals see a C1 control: the DEC
    // set's degree is drawn instead. EUC-JP has e-acute only as three bytes.
    expect_glyphs(GlyphTable::for_codeset("KOI8-R"), {{0xF8, "f", true}, {0xC4, "q", true}});
    expect_glyphs(GlyphTable::for_codeset("EUC-JP"), {{0x82, "e", false}, {0xC4, "q", true}});
    // ISO-8859-15 put other letters where Latin-1 has the fractions.
    expect_glyphs(GlyphTable::for_codeset("ISO-8859-15"),
                  {{0x9C, "\xA3", false}, {0xAB, "?", false}, {0x82, "\xE9", false}});
    expect_glyphs(GlyphTable::for_codeset("NO-SUCH-CHARSET"),
                  {{0x82, "e", false}, {0xC4, "q", true}, {0xF8, "f", true}});
}

// What a terminal shows beyond ASCII on the lines written to standard error: the bytes from
// 0xA0 up that its set has as characters of their own, never a C1 control.
TEST(TerminalTextTest, EachTerminalShowsTheBytesItsSetHasAsCharacters) {
    struct Case {
        const char* codeset;
        CharsetMode mode;
        Converters converters;
        bool utf8;
        std::vector<std::pair<std::uint8_t, char32_t>> high;  // bytes and what they show
    } cases[] = {
        {"UTF-8", CharsetMode::kAuto, Converters::kSystem, true, {{0xE9, 0}}},
        {"UTF-8", CharsetMode::kAscii, Converters::kSystem, false, {{0xE9, 0}}},
        {"ISO-8859-1",
         CharsetMode::kAuto,
         Converters::kBuiltInOnly,
         false,
         {{0xA0, 0xA0}, {0xA4, 0xA4}, {0xE9, 0xE9}, {0xFF, 0xFF}}},
        {"ISO-8859-1", CharsetMode::kAscii, Converters::kBuiltInOnly, false, {{0xE9, 0}}},
        {"ISO-8859-15",
         CharsetMode::kAuto,
         Converters::kBuiltInOnly,
         false,
         {{0xA4, 0x20AC}, {0xBD, 0x0153}, {0xE9, 0xE9}}},
        {"ANSI_X3.4-1968", CharsetMode::kAuto, Converters::kSystem, false, {{0xA0, 0}, {0xE9, 0}}},
        // Without the C library's converters a set not carried here shows nothing more.
        {"KOI8-R", CharsetMode::kAuto, Converters::kBuiltInOnly, false, {{0xC1, 0}}},
#ifndef _WIN32  // the Windows build has no C library converters
        {"KOI8-R", CharsetMode::kAuto, Converters::kSystem, false, {{0xC1, 0x0430}}},
#endif
        // A byte that only starts a character shows nothing by itself.
        {"EUC-JP", CharsetMode::kAuto, Converters::kSystem, false, {{0xA4, 0}, {0xB0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeset) + (c.mode == CharsetMode::kAscii ? " --ascii" : ""));
        const TerminalText text = terminal_text_for(c.codeset, c.mode, c.converters);
        EXPECT_EQ(text.utf8, c.utf8);
        for (auto [byte, code_point] : c.high) {
            EXPECT_EQ(text.high[byte - 0xA0], code_point) << "byte 0x" << std::hex << int{byte};
        }
    }
}

TEST(GlyphTableTest, NoTableSendsAControlByte) {
    const std::pair<const char*, GlyphTable> tables[] = {
        {"UTF-8", GlyphTable::utf8()},
        {"ascii", GlyphTable::ascii()},
        {"ISO-8859-1", GlyphTable::for_codeset("ISO-8859-1")},
        {"ISO-8859-15", GlyphTable::for_codeset("ISO-8859-15")},
        {"ISO-8859-5", GlyphTable::for_codeset("ISO-8859-5")},
        {"KOI8-R", GlyphTable::for_codeset("KOI8-R")},
        {"CP1252", GlyphTable::for_codeset("CP1252")},
        {"EUC-JP", GlyphTable::for_codeset("EUC-JP")},
        {"GB18030", GlyphTable::for_codeset("GB18030")},
        {"ASCII", GlyphTable::for_codeset("ANSI_X3.4-1968")},
    };
    for (const auto& [name, table] : tables) {
        const bool utf8 = std::string(name) == "UTF-8";
        for (int b = 0; b < 256; ++b) {
            const Glyph& glyph = table[static_cast<std::uint8_t>(b)];
            SCOPED_TRACE(std::string(name) + " byte " + std::to_string(b));
            ASSERT_GT(glyph.size, 0);
            if (!utf8) {
                EXPECT_EQ(glyph.size, 1);  // one byte is one cell
            }
            for (char c : glyph.text()) {
                auto byte = static_cast<std::uint8_t>(c);
                EXPECT_GE(byte, 0x20);
                EXPECT_NE(byte, 0x7F);
                if (!utf8) {
                    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0);
                }
                if (glyph.dec()) {
                    EXPECT_TRUE(byte >= 0x5F && byte <= 0x7E);
                }
            }
        }
    }
}

}  // namespace
}  // namespace jx
