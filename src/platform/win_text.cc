// Text at the Windows boundary.
#include "platform/win_text.h"

#include "base/cp437.h"

namespace jx {

namespace {

// Converts names between UTF-8 and UTF-16, builds command lines and resolves program names by
// string work alone. The functions share no state, and the directory lookup comes in as a
// callback. A failed conversion gives nullopt, while a failed search gives an empty string. Slash
// and backslash both count as separators throughout.
bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a character never takes more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8(text, at);
        if (c.status != Utf8Status::kValid) return std::nullopt;
        if (c.code < 0x10000) {
            out += static_cast<char16_t>(c.code);
        } else {
            // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
            // give 0xDE00.
            const char32_t rest = c.code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (rest >> 10));
            out += static_cast<char16_t>(0xDC00 + (rest & 0x3FF));
        }
        at += c.length;
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        // A valid pair is consumed whole below, so a low surrogate met here has no partner.
        if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at + 1 == text.size()) return std::nullopt;
            const char32_t low = text[at + 1];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++at;
        }
        append_utf8(out, code);
    }
    return out;
}

// Is `program` the system's command interpreter, cmd (by its base name, case ignored)?
static bool is_cmd(std::string_view program) {
    const std::size_t slash = program.find_last_of("/\\");
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    std::string name;
    for (char c : program) name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return name == "cmd" || name == "cmd.exe";
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    std::string line;
    if (program.empty() || program.find_first_of(" \t") != std::string_view::npos) {
        line += '"';
        line += program;
        line += '"';
    } else {
        line += program;
    }
    // cmd.exe takes the first and the last quote off the line after /C whenever the line
    // holds other quotes or is not one program's name: a line that starts with a quoted
    // program would lose its quotes. Quoted once more, the line reaches it as it is.
    const bool cmd = is_cmd(program) && args.size() == 2 && args[0] == "/C";
    for (std::size_t i = 0; i < args.size(); ++i) {
        line += ' ';
        if (cmd && i == 1) {
            line += '"';
            line += args[i];
            line += '"';
        } else {
            line += args[i];
        }
    }
    return line;
}

bool has_extension(std::string_view word) {
    const std::size_t start = word.find_last_of("/\\");
    if (start != std::string_view::npos) word.remove_prefix(start + 1);
    const std::size_t dot = word.rfind('.');
    // ".profile" fails on dot > 0 and "x." on the size test, so both are searched with extensions
    // added.
    return dot != std::string_view::npos && dot > 0 && dot + 1 < word.size();
}

std::string find_with_extensions(std::string_view word, std::string_view pathext,
                                 const std::function<std::string(const std::string&)>& find) {
    if (has_extension(word)) return find(std::string(word));
    if (pathext.empty()) pathext = kDefaultPathExt;
    for (;;) {
        const std::size_t semicolon = pathext.find(';');
        // For the last entry `semicolon` is npos, and substr then takes all that is left.
        const std::string_view extension = pathext.substr(0, semicolon);
        if (!extension.empty()) {
            std::string found = find(std::string(word) + std::string(extension));
            if (!found.empty()) return found;
        }
        // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (semicolon == std::string_view::npos) return {};
        pathext.remove_prefix(semicolon + 1);
    }
}

bool is_windows_absolute(std::string_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
    const char letter = path.empty() ? '\0' : path[0];
    const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // "C:DIR" fails here because it is relative to the drive's current directory.
    return is_letter && path.size() >= 3 && path[1] == ':' && is_separator(path[2]);
}

std::string windows_path_entry(std::string_view entry) {
    std::string out;
    for (char c : entry) {
        // A Windows file name cannot contain a double quote, so dropping each one loses no part of
        // the name.
        if (c != '"') out += c;
    }
    return out;
}

}  // namespace jx
