#include "console/input_charset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace jx {
namespace {

// Key decoding in the locale's character set.
struct KeyCase {
    std::string bytes;
    std::vector<int> chars;  // negative: an extended key with that scan code
    int dropped = 0;
};

std::vector<int> decode_all(KeyDecoder& decoder, const std::vector<std::string>& pieces) {
    std::vector<Key> keys;
    std::uint64_t now = 1000;
    for (const auto& piece : pieces) decoder.feed(piece, now++, keys);
    std::vector<int> out;
    for (Key key : keys) out.push_back(key.is_extended() ? -key.scan : key.ch);
    return out;
}

void expect_keys(const char* codeset, const std::vector<KeyCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codeset) + " " + testing::PrintToString(c.bytes));
        KeyDecoder whole;
        whole.set_charset(KeyCharset::for_codeset(codeset));
        EXPECT_EQ(decode_all(whole, {c.bytes}), c.chars);
        EXPECT_EQ(whole.dropped(), c.dropped);
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            KeyDecoder split;
            split.set_charset(KeyCharset::for_codeset(codeset));
            EXPECT_EQ(decode_all(split, {c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.chars)
                << "cut at " << cut;
            EXPECT_EQ(split.dropped(), c.dropped) << "cut at " << cut;
        }
    }
}

TEST(KeyCharsetTest, Latin1BytesAreTheirCodePage437Characters) {
    // clang-format off
    expect_keys("ISO-8859-1", {
        {"\xE9", {0x82}},
        {"a\xE9" "b", {'a', 0x82, 'b'}},
        {"\xA3\xB0\xF1\xC7\xA0", {0x9C, 0xF8, 0xA4, 0x80, 0xFF}},
        {"\xA4x", {'x'}, 1},               // the currency sign has no code
        {"\x80\x9B", {}, 2},               // C1 controls are no characters
        {"\xC3\xA9", {}, 2},               // UTF-8 e-acute reads as two letters without codes
        {"\x1b\xE9", {27, 0x82}},          // Esc and a letter
        {"\x1b[A\xE9", {-72, 0x82}},
    });
    // clang-format on
}

TEST(KeyCharsetTest, AsciiLocaleDropsEveryHighByte) {
    // clang-format off
    expect_keys("ANSI_X3.4-1968", {
        {"\xE9", {}, 1},
        {"\xC3\xA9z", {'z'}, 2},
        {"az\x7f", {'a', 'z', 8}},
    });
    // clang-format on
}

TEST(KeyCharsetTest, MultiByteCharacterSetsReadWholeCharacters) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build has no C library converters, only its own sets";
#endif
    // GBK: e-acute is A8 A6, the degree sign A1 E3; 81 40 is a character without a code
    // whose second byte must not become an '@'.
    // clang-format off
    expect_keys("GBK", {
        {"\xA8\xA6", {0x82}},
        {"\xA1\xE3x", {0xF8, 'x'}},
        {"\x81\x40x", {'x'}, 1},
        {"\x81\x1b[A", {-72}, 1},          // a cut-off character, then a key
        {"\x81\x0d", {13}, 1},
    });
    // clang-format on
}

TEST(KeyCharsetTest, EncodesCharactersForTheLocale) {
    const KeyCharset latin1 = KeyCharset::for_codeset("ISO-8859-1");
    EXPECT_FALSE(latin1.is_utf8());
    EXPECT_EQ(latin1.encode(0x82), "\xE9");
    EXPECT_EQ(latin1.encode('a'), "a");
    EXPECT_EQ(latin1.encode(0xC4), "");  // no line drawing in Latin-1
    const KeyCharset utf8 = KeyCharset::for_codeset("UTF-8");
    EXPECT_TRUE(utf8.is_utf8());
    EXPECT_EQ(utf8.encode(0x82), "\xC3\xA9");
    EXPECT_EQ(utf8.encode(0xC4), "\xE2\x94\x80");
#ifndef _WIN32  // through the C library's converters, which the Windows build has not
    EXPECT_EQ(KeyCharset::for_codeset("GBK").encode(0x82), "\xA8\xA6");
#endif
}

}  // namespace
}  // namespace jx
