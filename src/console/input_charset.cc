/*
 * Translates between a terminal's character set and code page 437. A factory fills two tables up
 * front: one gives the bytes that stand for each code page 437 code, the other says what each byte
 * from 0x80 up means by itself. Decoding answers from the second table and turns to a converter
 * only for characters longer than one byte.
 */
#include "console/input_charset.h"

#include "base/cp437.h"

namespace jx {

namespace {

// Both markers are negative, so they can't collide with the codes 0x80-0xFF stored beside them.
constexpr std::int16_t kNoCode = -1;  // a character without a code page 437 code, or no character
constexpr std::int16_t kLead = -2;    // the first byte of a longer character

}  // namespace

struct KeyCharset::Converter {
    Converter(std::string_view codeset, Converters converters)
        : from_locale("UTF-8", codeset, converters) {}
    CharsetConverter from_locale;
};

KeyCharset KeyCharset::utf8() {
    KeyCharset charset;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        // Bytes below 0x80 skip the glyph lookup, which would turn a control such as Esc (0x1B)
        // into its arrow picture.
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
    // Converting each high byte alone sorts it: in ISO-8859-1, 0xE9 is complete and stores 0x82,
    // while a byte that only starts a character becomes kLead.
    for (int b = 0x80; b < 0x100; ++b) {
        std::string glyph;
        std::int16_t& entry = charset.m_high[static_cast<std::size_t>(b - 0x80)];
        entry = kNoCode;
        switch (converter->from_locale.convert(std::string(1, static_cast<char>(b)), glyph)) {
            case CharsetConverter::Result::kDone:
                if (auto code_point = single_code_point(glyph)) {
                    // Codes below 0x80 are dropped: the pilcrow, 0x14 in code page 437, would
                    // otherwise pass for a control key.
                    if (auto code = unicode_to_cp437(*code_point); code && *code >= 0x80) {
                        entry = *code;
                    }
                }
                break;
            case CharsetConverter::Result::kIncomplete:
                entry = kLead;
                multi_byte = true;
                break;
            case CharsetConverter::Result::kInvalid:
                break;
        }
    }
    if (multi_byte) charset.m_multi = converter;
    CharsetConverter to_locale(codeset, "UTF-8", converters);
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            charset.m_encode[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
            continue;
        }
        std::string local;
        // The result may be several bytes long; a glyph the set lacks leaves its entry as
        // constructed.
        if (to_locale.convert(utf8_of(cp437_to_unicode(static_cast<std::uint8_t>(b))), local) ==
            CharsetConverter::Result::kDone) {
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
    // A lead byte alone needs no conversion. The caller passes the whole sequence again with each
    // new byte: a three-byte e-acute in EUC-JP gives kIncomplete twice, then 0x82.
    if (bytes.size() == 1 || !m_multi) return {Step::kIncomplete, std::nullopt};
    std::string glyph;
    switch (m_multi->from_locale.convert(bytes, glyph)) {
        case CharsetConverter::Result::kIncomplete:
            return {Step::kIncomplete, std::nullopt};
        case CharsetConverter::Result::kInvalid:
            return {Step::kInvalid, std::nullopt};
        case CharsetConverter::Result::kDone:
            break;
    }
    auto code_point = single_code_point(glyph);
    auto code = code_point ? unicode_to_cp437(*code_point) : std::nullopt;
    if (code && *code < 0x80) code.reset();  // a character set's own ASCII comes as one byte
    return {Step::kCharacter, code};
}

}  // namespace jx
