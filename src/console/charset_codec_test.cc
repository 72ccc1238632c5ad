#include "console/charset_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "base/cp437.h"
#include "console/glyph_table.h"
#include "console/input_charset.h"

namespace jx {
namespace {

// The byte iconv gives for a code point in `codeset`, or -1 when it has none as one byte.
int iconv_byte(const char* codeset, char32_t code_point) {
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
    std::string in = utf8_of(code_point);
    char out[8];
    char* in_ptr = in.data();
    char* out_ptr = out;
    std::size_t in_left = in.size(), out_left = sizeof out;
    const bool done =
        iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return done && out_ptr - out == 1 ? static_cast<std::uint8_t>(out[0]) : -1;
}

// The sets carried for a statically linked program draw and read exactly as the C library's
// converters do, and without those converters every other set is drawn as ASCII.
TEST(GlyphTableTest, BuiltInSetsAgreeWithTheSystemConverters) {
    for (const char* codeset : {"ISO-8859-1", "ISO-8859-15"}) {
        const GlyphTable table = GlyphTable::for_codeset(codeset, Converters::kBuiltInOnly);
        const KeyCharset keys = KeyCharset::for_codeset(codeset, Converters::kBuiltInOnly);
        for (int b = 0x80; b < 0x100; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            const int local = iconv_byte(codeset, cp437_to_unicode(byte));
            ASSERT_NE(local, -2) << codeset;
            const Glyph& glyph = table[byte];
            if (!glyph.dec() && local >= 0xA0) {
                EXPECT_EQ(glyph.text(), std::string(1, static_cast<char>(local)))
                    << codeset << " byte 0x" << std::hex << b;
            }
            if (local >= 0x80) {
                const auto decoded = keys.decode(std::string(1, static_cast<char>(local)));
                EXPECT_EQ(decoded.ch, std::optional<std::uint8_t>(byte))
                    << codeset << " byte 0x" << std::hex << b;
            }
        }
    }
    const GlyphTable koi8 = GlyphTable::for_codeset("KOI8-R", Converters::kBuiltInOnly);
    const GlyphTable unknown = GlyphTable::for_codeset("NO-SUCH-CHARSET");
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(koi8[byte].text(), unknown[byte].text()) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(KeyCharset::for_codeset("KOI8-R", Converters::kBuiltInOnly).decode("\xC1").ch,
              std::nullopt);
}

}  // namespace
}  // namespace jx
