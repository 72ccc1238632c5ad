/*
 * Checks the code page 437 tables, the strict UTF-8 decoder and the upper-case fold against
 * expectations written out by hand. Glyph lookups go from byte to code point and back through the
 * reverse lookup, and text conversion is compared as raw UTF-8 bytes. The decoder cases check
 * status and length together, because a reader moves on through a text by that length even after a
 * bad byte. The tests share no state and may run in any order.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace jx {
namespace {

TEST(Cp437Test, GlyphsOfChosenBytes) {
    // The byte is an int so that a failure prints it as a hexadecimal number; a std::uint8_t would
    // be streamed as a character.
    const std::pair<int, char32_t> cases[] = {
        {0xDA, 0x250C}, {0xBF, 0x2510}, {0xC0, 0x2514}, {0xD9, 0x2518}, {0xC4, 0x2500},
        {0xB3, 0x2502}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0xDB, 0x2588}, {0x00, 0x0020},
        {0x20, 0x0020}, {0xFF, 0x0020}, {0x01, 0x263A}, {0x1B, 0x2190}, {0x7F, 0x2302},
        {'A', 'A'},     {'~', '~'},     {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7},
        {0xA8, 0x00BF}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xFE, 0x25A0},
    };
    for (const auto& [byte, glyph] : cases) {
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), glyph) << std::hex << byte;
    }
}

TEST(Cp437Test, HighBytesRoundTripAndAreDistinct) {
    std::set<char32_t> seen;
    // Stops at 0xFE: 0xFF shows as a plain blank, 0x20, which breaks the lower bound below and
    // maps back to 0x20, not to 0xFF.
    for (int b = 0x80; b <= 0xFE; ++b) {
        char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_GE(glyph, 0xA0u) << std::hex << b;
        // A glyph shared by two bytes could map back to only one of them.
        EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph for " << std::hex << b;
        EXPECT_EQ(unicode_to_cp437(glyph), b) << std::hex << b;
    }
}

TEST(Cp437Test, UnicodeWithoutACode) {
    EXPECT_EQ(unicode_to_cp437(U'a'), 'a');
    // The two directions differ here: 0xFF is shown as U+0020, yet the no-break space U+00A0 maps
    // to 0xFF.
    EXPECT_EQ(unicode_to_cp437(0x00A0), 0xFF);
    EXPECT_EQ(unicode_to_cp437(0x20AC), std::nullopt);  // euro sign
    // Byte 0x80 shows as U+00C7, so a lookup that passed small code points straight through would
    // fail on this control code.
    EXPECT_EQ(unicode_to_cp437(0x0080), std::nullopt);
    EXPECT_EQ(unicode_to_cp437(0x1F600), std::nullopt);
}

TEST(Cp437Test, HostTextIsUtf8OfTheGlyphs) {
    // 0xDA becomes U+250C in three bytes and 0x82 becomes U+00E9 in two, while the tab stays byte
    // 9 instead of turning into its glyph.
    EXPECT_EQ(cp437_to_host("A\xDA\x82\t"), "A\xE2\x94\x8C\xC3\xA9\t");
    // Host text uses U+00A0 for 0xFF, which keeps it distinct from an ordinary space.
    EXPECT_EQ(cp437_to_host("\xFF"), "\xC2\xA0");
    // The glyphs of the set all lie below U+10000, so the four-byte form is reached by calling the
    // encoder directly.
    std::string four;
    append_utf8(four, 0x1F600);
    EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

TEST(Cp437Test, DecodesUtf8Strictly) {
    using S = Utf8Status;
    struct Case {
        // Built from a literal, the view ends at the first zero byte; a row holding one would need
        // an explicit length.
        std::string_view bytes;
        Utf8Status status;
        char32_t code;
        std::size_t length;
    };
    // For E2 94 41 the length is 2, so decoding resumes at the 41. For E0 9F BF it is 1: 9F is a
    // continuation byte, but after E0 only A0 to BF may follow. F4 8F is merely truncated, since
    // 8F is still allowed after F4.
    const Case cases[] = {
        {"A", S::kValid, 'A', 1},
        {"\x7F", S::kValid, 0x7F, 1},
        {"\xC2\x80", S::kValid, 0x80, 2},
        {"\xC3\xA9z", S::kValid, 0xE9, 2},
        {"\xDF\xBF", S::kValid, 0x7FF, 2},
        {"\xE0\xA0\x80", S::kValid, 0x800, 3},
        {"\xE2\x94\x8C", S::kValid, 0x250C, 3},
        {"\xED\x9F\xBF", S::kValid, 0xD7FF, 3},
        {"\xEE\x80\x80", S::kValid, 0xE000, 3},
        {"\xEF\xBF\xBF", S::kValid, 0xFFFF, 3},
        {"\xF0\x90\x80\x80", S::kValid, 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", S::kValid, 0x10FFFF, 4},
        // Overlong forms.
        {"\xC0\x80", S::kInvalid, 0, 1},
        {"\xC1\xBF", S::kInvalid, 0, 1},
        {"\xE0\x9F\xBF", S::kInvalid, 0, 1},
        {"\xF0\x8F\xBF\xBF", S::kInvalid, 0, 1},
        // Surrogates and code points above U+10FFFF.
        {"\xED\xA0\x80", S::kInvalid, 0, 1},
        {"\xED\xBF\xBF", S::kInvalid, 0, 1},
        {"\xF4\x90\x80\x80", S::kInvalid, 0, 1},
        {"\xF5\x80\x80\x80", S::kInvalid, 0, 1},
        {"\xFF", S::kInvalid, 0, 1},
        // Bad continuation bytes: the byte that cannot continue is not taken.
        {"\x80", S::kInvalid, 0, 1},
        {"\xBF\xBF", S::kInvalid, 0, 1},
        {"\xC3\x41", S::kInvalid, 0, 1},
        {"\xC3\xC3\xA9", S::kInvalid, 0, 1},
        {"\xE2\x94\x41", S::kInvalid, 0, 2},
        {"\xE2\x94\xC3", S::kInvalid, 0, 2},
        {"\xF0\x9F\x98\x41", S::kInvalid, 0, 3},
        // Truncated: a valid start whose remaining bytes are missing.
        {"\xC3", S::kTruncated, 0, 1},
        {"\xE2", S::kTruncated, 0, 1},
        {"\xE2\x94", S::kTruncated, 0, 2},
        {"\xF0\x9F\x98", S::kTruncated, 0, 3},
        {"\xF4\x8F", S::kTruncated, 0, 2},
    };
    for (const Case& c : cases) {
        const Utf8Char got = decode_utf8(c.bytes);
        // PrintToString writes unprintable bytes as escapes, which keeps the label readable for
        // malformed input.
        const std::string label = testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(got.status, c.status) << label;
        EXPECT_EQ(got.length, c.length) << label;
        if (c.status == S::kValid) {
            EXPECT_EQ(got.code, c.code) << label;
        }
    }
}

TEST(Cp437Test, DecodesUtf8AtAnOffset) {
    // The box character fills offsets 1 to 3, and offset 4 holds a lead byte with nothing after
    // it. Offset 2 falls inside the box character, on a continuation byte that cannot start one.
    const std::string text = "a\xE2\x94\x8C\xC3";
    Utf8Char box = decode_utf8(text, 1);
    EXPECT_EQ(box.status, Utf8Status::kValid);
    EXPECT_EQ(box.code, 0x250Cu);
    EXPECT_EQ(box.length, 3u);
    EXPECT_EQ(decode_utf8(text, 4).status, Utf8Status::kTruncated);
    EXPECT_EQ(decode_utf8(text, 2).status, Utf8Status::kInvalid);
}

TEST(Cp437Test, FoldUpperTable) {
    // The accented letters and their upper-case partners.
    const int pairs[][2] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
        {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
        {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
        {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
        {0xE7, 0xE8}, {0xEC, 0xED},
    };
    int expected[256];
    // Starting from the identity makes the test demand that every byte outside a-z and the pairs
    // folds to itself, capitals and box-drawing bytes included.
    for (int c = 0; c < 256; ++c) expected[c] = c;
    for (int c = 'a'; c <= 'z'; ++c) expected[c] = c - 'a' + 'A';
    // Some partners are plain ASCII letters: 0x98 folds to 0x59, 'Y', and 0xA6 to 0x41, 'A'.
    for (const auto& pair : pairs) expected[pair[0]] = pair[1];
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(fold_upper(static_cast<std::uint8_t>(c)), expected[c]) << std::hex << c;
    }
}

TEST(Cp437Test, FoldUpperText) {
    // '`' and '{' are the direct neighbours of 'a' and 'z', so they catch a range that is one too
    // wide; 0x9A is already upper case and stays.
    EXPECT_EQ(fold_upper(std::string_view("h\x82llo, w\x94rld 9{`}\x9A")),
              "H\x90LLO, W\x99RLD 9{`}\x9A");
    EXPECT_EQ(fold_upper(std::string_view("")), "");
}

}  // namespace
}  // namespace jx
