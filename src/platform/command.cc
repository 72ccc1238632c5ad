// Command lines for the command interpreter.
#include "platform/command.h"

#include <cstdlib>
#include <optional>

#include "base/cp437.h"
#include "base/errors.h"
#include "platform/host_fs.h"
#include "platform/win_text.h"

namespace jx {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The host name of an executable in `dir` that `word` names without regard to case, or ""
// when there is none. Only executable files take part, so a directory or data file of the
// exact name does not hide an executable whose name differs in case.
std::string executable_named(const std::string& dir, const std::string& name, DirLookup& lookup) {
    std::optional<DirEntry> entry;
    if (lookup.find(dir, name, Want::kExecutable, entry) != 0 || !entry) return {};
    return entry->name;
}

#ifdef _WIN32
// On Windows the extension makes a program: a word without one is tried with PATHEXT's.
std::string executable_in(const std::string& dir, const std::string& word, DirLookup& lookup) {
    const char* pathext = std::getenv("PATHEXT");
    return find_with_extensions(
        word, pathext != nullptr ? pathext : "",
        [&](const std::string& name) { return executable_named(dir, name, lookup); });
}

// The current directory's program as the interpreter takes it ("./" would be a switch).
constexpr std::string_view kHere = ".\\";

std::string path_entry(std::string_view entry) { return windows_path_entry(entry); }

// The host directory of a search path's entry (not empty) searched from `dir`: one from the
// root ("\TOOLS") is on the drive of `dir`, a relative one below it.
std::string entry_dir(const std::string& entry, const std::string& dir) {
    if (is_windows_absolute(entry)) return entry;
    const bool rooted = entry.front() == '/' || entry.front() == '\\';
    if (rooted && dir.size() >= 2 && dir[1] == ':') return dir.substr(0, 2) + entry;
    return host_path_in(dir, entry);
}
#else
std::string executable_in(const std::string& dir, const std::string& word, DirLookup& lookup) {
    return executable_named(dir, word, lookup);
}

constexpr std::string_view kHere = "./";

std::string path_entry(std::string_view entry) { return std::string(entry); }

// The host directory of a search path's entry (not empty) searched from `dir`.
std::string entry_dir(const std::string& entry, const std::string& dir) {
    return entry.starts_with('/') ? entry : host_path_in(dir, entry);
}
#endif

}  // namespace

// Words are separated by blanks and tabs.
std::string_view first_word(std::string_view command_line) {
    std::size_t start = 0;
    while (start < command_line.size() && is_blank(command_line[start])) ++start;
    std::size_t end = start;
    while (end < command_line.size() && !is_blank(command_line[end])) ++end;
    return command_line.substr(start, end - start);
}

// Entries are separated by colons (semicolons on Windows); a relative or empty one is taken
// from `dir`.
std::string search_path(std::string_view path_value, const std::string& dir,
                        const std::function<std::string(const std::string& host_dir)>& find_in) {
    if (path_value.empty()) path_value = kDefaultPath;
    for (;;) {
        const std::size_t colon = path_value.find(kPathSeparator);
        const std::string entry = path_entry(path_value.substr(0, colon));
        std::string found = find_in(entry.empty() ? dir : entry_dir(entry, dir));
        if (!found.empty() || colon == std::string_view::npos) return found;
        path_value.remove_prefix(colon + 1);
    }
}

// The current directory first, then the search path.
std::string find_program(const std::string& word, const std::string& dir,
                         const std::string& path_value, DirLookup& lookup, std::string* path) {
    std::string found = executable_in(dir, word, lookup);
    if (!found.empty()) {
        if (path != nullptr) *path = host_path_in(dir, found);
        return std::string(kHere) + found;
    }
    return search_path(path_value, dir, [&](const std::string& host_dir) {
        // The current directory has been searched already.
        if (host_dir == dir) return std::string();
        std::string name = executable_in(host_dir, word, lookup);
        if (!name.empty() && path != nullptr) *path = host_path_in(host_dir, name);
        return name;
    });
}

// Converts the line to host bytes and replaces its first word by the executable it names.
std::string host_command_line(std::string_view command_line, const std::string& dir,
                              const std::string& path_value, DirLookup& lookup) {
    std::string line = cp437_to_host(command_line);
    const std::string_view first = first_word(line);
    const std::size_t start = first.data() - line.data();
    const std::size_t end = start + first.size();
    const std::string word(first);
    // A word with a separator names a path, which the interpreter takes as it is.
    if (word.empty() || word.find_first_of("/\\") != std::string::npos) return line;

    std::string found = find_program(word, dir, path_value, lookup);
    if (found.empty()) return line;
    return line.substr(0, start) + found + line.substr(end);
}

// Checks the length and builds the interpreter's arguments.
InterpreterCall interpreter_call(std::string_view command_line, const std::string& dir,
                                 ChildRunner& children, DirLookup& lookup) {
    if (command_line.size() > kMaxCommandLine) raise_error(kIllegalFunctionCall);
    InterpreterCall call;
    call.program = children.environment("COMSPEC");
    if (call.program.empty()) call.program = kDefaultInterpreter;
    if (!command_line.empty()) {
        call.args = {std::string(kLineSwitch),
                     host_command_line(command_line, dir, children.environment("PATH"), lookup)};
    }
    return call;
}

}  // namespace jx
