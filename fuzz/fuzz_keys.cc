// The key decoder. Any split of the same input bytes, fed at times closer together than the
// Esc time-out, gives the same keys and the same count of dropped characters as feeding
// them at once. Every key is a character (1-255) or an extended key with a scan code. Input
// without Esc that is valid UTF-8 gives exactly its characters that code page 437 holds. A
// cursor position report, when found, is where it is said to be.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/key_decoder.h"
#include "fuzz_check.h"

namespace jx::fuzz {
namespace {

struct Decoded {
    std::vector<Key> keys;
    int dropped = 0;
    bool operator==(const Decoded&) const = default;
};

std::string describe(const Decoded& decoded) {
    std::string out = std::to_string(decoded.dropped) + " dropped, keys:";
    for (Key key : decoded.keys) {
        out += key.is_extended() ? " s" + std::to_string(key.scan) : " " + std::to_string(key.ch);
    }
    return out;
}

constexpr std::uint64_t kStart = 1000;

// Feeds `input` in pieces whose lengths and time steps come from `seed`; a step of 0 keeps
// the time, and no step reaches the time-out. The time-out then ends what is pending.
Decoded decode_split(std::string_view input, std::uint32_t seed, std::size_t max_piece) {
    KeyDecoder decoder;
    Decoded out;
    std::uint64_t now = kStart;
    std::uint32_t state = seed * 2654435761u + 1;
    while (!input.empty()) {
        state = state * 1664525u + 1013904223u;
        std::size_t piece = 1 + (state >> 8) % max_piece;
        piece = std::min(piece, input.size());
        decoder.feed(input.substr(0, piece), now, out.keys);
        input.remove_prefix(piece);
        int wait = decoder.ms_until_expiry(now);
        JX_CHECK(wait == -1 || (wait > 0 && wait <= KeyDecoder::kEscTimeoutMs),
                 "ms_until_expiry " + std::to_string(wait) + " right after input");
        now += (state >> 20) % KeyDecoder::kEscTimeoutMs;
    }
    now += KeyDecoder::kEscTimeoutMs;
    decoder.expire(now, out.keys);
    JX_CHECK(decoder.ms_until_expiry(now) == -1, "an escape sequence still pending");
    out.dropped = decoder.dropped();
    return out;
}

// The code points of `input` when it is valid UTF-8 (no overlong forms, no surrogates).
std::optional<std::vector<char32_t>> utf8_code_points(std::string_view input) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < input.size();) {
        const Utf8Char character = decode_utf8(input, i);
        if (character.status != Utf8Status::kValid) return std::nullopt;
        out.push_back(character.code);
        i += character.length;
    }
    return out;
}

// What plain text without Esc must give: each character its key (NUL none, 127 Backspace),
// characters outside code page 437 dropped.
Decoded expected_plain(const std::vector<char32_t>& code_points) {
    Decoded out;
    for (char32_t code : code_points) {
        if (code == 0) continue;
        if (code == 127) {
            out.keys.push_back(Key::character(8));
        } else if (code < 0x80) {
            out.keys.push_back(Key::character(static_cast<std::uint8_t>(code)));
        } else if (auto byte = unicode_to_cp437(code)) {
            out.keys.push_back(Key::character(*byte));
        } else {
            ++out.dropped;
        }
    }
    return out;
}

void check_position_report(const std::string& input) {
    std::size_t start = 0, end = 0;
    int row = -1, col = -1;
    if (!find_position_report(input, start, end, row, col)) return;
    JX_CHECK(start < end && end <= input.size(), "report bounds outside the input");
    std::string found = input.substr(start, end - start);
    // Leading zeros are allowed in the report; the values are read from its digits.
    JX_CHECK(found.starts_with("\x1b[") && found.ends_with("R") && row >= 0 && col >= 0,
             "report \"" + escaped(found) + "\"");
    JX_CHECK(found.find_first_not_of("0123456789;", 2) == found.size() - 1,
             "report \"" + escaped(found) + "\" holds more than digits");
}

}  // namespace
}  // namespace jx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace jx::fuzz;
    if (size == 0) return 0;
    std::uint32_t seed = data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    // All at once, at one time: the reference.
    jx::KeyDecoder whole;
    Decoded reference;
    whole.feed(input, kStart, reference.keys);
    whole.expire(kStart + jx::KeyDecoder::kEscTimeoutMs, reference.keys);
    reference.dropped = whole.dropped();

    for (jx::Key key : reference.keys) {
        JX_CHECK(key.is_extended() ? key.scan != 0 : key.ch != 0, "a key with neither");
        JX_CHECK(key.is_extended() || key.scan == 0, "a character with a scan code");
    }
    Decoded bytes = decode_split(input, seed, 1);
    JX_CHECK(bytes == reference, "byte by byte: " + describe(bytes) + "\nat once: " +
                                     describe(reference) + "\ninput \"" + escaped(input) + "\"");
    Decoded pieces = decode_split(input, seed, 1 + seed % 16);
    JX_CHECK(pieces == reference,
             "in pieces (seed " + std::to_string(seed) + "): " + describe(pieces) +
                 "\nat once: " + describe(reference) + "\ninput \"" + escaped(input) + "\"");

    if (input.find('\x1b') == std::string_view::npos) {
        if (auto code_points = utf8_code_points(input)) {
            Decoded want = expected_plain(*code_points);
            JX_CHECK(reference == want, "plain text gave " + describe(reference) + "\nnot " +
                                            describe(want) + "\ninput \"" + escaped(input) + "\"");
        }
    }
    check_position_report(std::string(input));
    return 0;
}
