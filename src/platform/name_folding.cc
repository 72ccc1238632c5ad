#include "platform/name_folding.h"

#include <cstdint>

#include "base/cp437.h"

namespace jx {

namespace {

// Folded forms of what the code page does not have: a character by its code point, a byte
// that is no UTF-8 by its value, both above every folded code page 437 character.
constexpr char32_t kForeignCharacter = 0x100;
constexpr char32_t kForeignByte = 0x200000;

// The folded form of the character at `at`, moving `at` past it.
char32_t fold_next(std::string_view text, std::size_t& at) {
    const Utf8Char c = decode_utf8(text, at);
    if (c.status != Utf8Status::kValid) {
        return kForeignByte + static_cast<std::uint8_t>(text[at++]);
    }
    at += c.length;
    std::optional<std::uint8_t> byte = unicode_to_cp437(c.code);
    return byte ? static_cast<char32_t>(fold_upper(*byte)) : kForeignCharacter + c.code;
}

}  // namespace

std::u32string folded_name(std::string_view host_name) {
    std::u32string folded;
    folded.reserve(host_name.size());
    for (std::size_t at = 0; at < host_name.size();) folded += fold_next(host_name, at);
    return folded;
}

bool folds_to(std::string_view host_name, std::u32string_view key) {
    std::size_t at = 0;
    for (char32_t wanted : key) {
        if (at == host_name.size() || fold_next(host_name, at) != wanted) return false;
    }
    return at == host_name.size();
}

// Matches a host name against a pattern of ? (one character) and * (any run), letters
// without regard to case, both compared in their folded forms.
bool wildcard_match(std::string_view pattern_text, std::string_view name_text) {
    const std::u32string pattern = folded_name(pattern_text);
    const std::u32string name = folded_name(name_text);
    std::size_t p = 0, n = 0;
    std::size_t star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = ++p;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u32string::npos) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace jx
