/*
 * Converts between code page 437 and Unicode, writes and reads UTF-8, and folds letters to upper
 * case. Glyph tables are indexed by byte on the way to Unicode; for the way back, the entries from
 * 0x80 are turned into a lookup map on the first query that needs it. Text for the host keeps its
 * control bytes, while the single-byte conversion gives them their screen glyphs. Folding reads a
 * table computed at compile time, so the map is the only table built while running.
 */
#include "base/cp437.h"

#include <array>
#include <unordered_map>

namespace jx {

namespace {

// Glyphs of bytes 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are ASCII.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Starts at 0x7F, so a byte's entry is at byte - 0x7F: 0x80 is entry 1, U+00C7.
constexpr char32_t kHigh[129] = {
    0x2302,                                                          // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

// Upper-case partners of the accented letters above 127.
constexpr std::array<std::uint8_t, 256> make_fold_table() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<std::uint8_t>(c - 32);
    constexpr std::uint8_t pairs[][2] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
        {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
        {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0},
        {0xA3, 0xE9}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
        {0xE7, 0xE8}, {0xEC, 0xED},
    };
    // Works one way, lower to upper, and some partners are plain letters: 0x98 becomes 0x59, Y. No
    // partner is itself folded further, so folding twice gives the same as once.
    for (const auto& pair : pairs) table[pair[0]] = pair[1];
    return table;
}

constexpr auto kFold = make_fold_table();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    if (byte < 0x20) return kLow[byte];
    if (byte < 0x7F) return byte;
    return kHigh[byte - 0x7F];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
    // Control characters pass as they are, so U+000A is byte 0x0A. The screen glyphs of the low
    // bytes and of 0x7F have no way back: U+263A yields nothing.
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    static const auto* reverse = [] {
        auto* map = new std::unordered_map<char32_t, std::uint8_t>();
        // Leaves out 0xFF, whose glyph is an ordinary space and already belongs to 0x20; the
        // no-break space leads to it instead.
        for (int b = 0x80; b < 0xFF; ++b) {
            map->emplace(kHigh[b - 0x7F], static_cast<std::uint8_t>(b));
        }
        map->emplace(0x00A0, 0xFF);  // no-break space
        return map;
    }();
    auto found = reverse->find(code_point);
    if (found == reverse->end()) return std::nullopt;
    return found->second;
}

// The code point must be valid; surrogates and values above U+10FFFF are not refused. U+2588 comes
// out as E2 96 88.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    // The position must lie inside the text, as this first read has no bounds check.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {Utf8Status::kValid, lead, 1};
    // Continuation bytes, C0, C1 and everything from F5 cannot start a character; they get length
    // 0 and are reported as one invalid byte.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0) return {Utf8Status::kInvalid, 0, 1};
    // The second byte's range refuses overlong forms, surrogates and code points above
    // U+10FFFF; every later byte is a plain continuation byte.
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return {Utf8Status::kTruncated, 0, i};
        const std::uint8_t next = byte(i);
        const bool fits = i == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        // The offending byte is not counted, so the caller can try it as a new start: E2 41
        // reports one invalid byte and leaves the A.
        if (!fits) return {Utf8Status::kInvalid, 0, i};
        code = (code << 6) | (next & 0x3F);
    }
    return {Utf8Status::kValid, code, length};
}

std::string cp437_to_host(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte == 0xFF) {
            // Matches unicode_to_cp437(), so the byte survives a round trip; a plain space would
            // come back as 0x20.
            append_utf8(out, 0x00A0);
        } else {
            append_utf8(out, kHigh[byte - 0x7F]);
        }
    }
    return out;
}

std::uint8_t fold_upper(std::uint8_t c) { return kFold[c]; }

std::string fold_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(kFold[static_cast<std::uint8_t>(c)]);
    return out;
}

}  // namespace jx
