#include "menu/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/cp437.h"
#include "config/config.h"
#include "platform/command.h"
#include "platform/files.h"
#include "platform/host_fs.h"

namespace jx {

namespace {

// How much of a file is looked at for the warnings; a configuration is a few hundred bytes.
constexpr std::size_t kScanLimit = 1 << 20;

// The file's text as the reader sees it: up to its last byte or its first Ctrl+Z (at most
// kScanLimit bytes). Nothing when it cannot be read.
std::optional<std::string> text_of(HostFs& fs, const std::string& path) {
    int handle = -1;
    if (fs.open_read(path, handle) != 0) return std::nullopt;
    std::string text;
    std::array<char, FileLayer::kBlockSize> block{};
    std::size_t got = 0;
    while (text.size() < kScanLimit && fs.read(handle, block.data(), block.size(), got) == 0 &&
           got > 0) {
        text.append(block.data(), got);
    }
    fs.close(handle);
    if (std::size_t end = text.find(kEndOfFileByte); end != std::string::npos) text.resize(end);
    return text;
}

// The lines of `text`, ended by `line_end` (a CR LF counts once; a last line without one
// counts too).
std::size_t lines_in(std::string_view text, char line_end) {
    auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), line_end));
    bool open_last =
        !text.empty() && text.back() != line_end && !(line_end == '\r' && text.ends_with("\r\n"));
    return ends + (open_last ? 1 : 0);
}

// The line (from 1) of the first text that looks like UTF-8, 0 for none.
std::size_t first_utf8_line(std::string_view text, char line_end) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == line_end) ++line;
        if (const Utf8Char c = decode_utf8(text, i);
            c.status == Utf8Status::kValid && c.length > 1) {
            return line;
        }
    }
    return 0;
}

// What a failed change of drive or directory means for the administrator.
std::string failure_of(const JxError& error) {
    switch (error.number()) {
        case kPathNotFound:
            return "missing";
        case kDeviceUnavailable:
            return "its drive does not exist";
        default:
            return std::string(error_text(error.number()));
    }
}

class Checker {
  public:
    explicit Checker(const CheckRequest& request) : m_request(request) {}

    CheckResult run();

  private:
    std::string shown(std::string_view cp437_text) const {
        return shown_on_terminal(cp437_to_host(cp437_text), m_request.shown, TextOrigin::kHost);
    }
    std::string shown_host(std::string_view host_text) const {
        return shown_on_terminal(host_text, m_request.shown, TextOrigin::kHost);
    }
    void line(const std::string& text) { m_result.report += text + "\n"; }
    void problem(const std::string& text) {
        line("  error: " + text);
        ++m_problems;
    }
    std::optional<std::string> file_path();
    bool read_record(const std::string& path);
    void check_home();
    void check_slot(int k);
    void go_home(Drives& drives) const;
    void check_program(const ProgramSlot& slot, Drives& drives);
    // A slot with a directory and no program: an interactive shell, or locked the notice.
    void no_program() {
        line(m_request.locked ? "  no program: the empty-slot notice (a locked menu opens no shell)"
                              : "  no program: an interactive shell");
    }
    void warn_of_the_text(const std::string& path);

    const CheckRequest& m_request;
    CheckResult m_result;
    ConfigRecord m_record;
    bool m_line_feeds = false;
    int m_problems = 0;
};

// The host path of the file to check, or nothing (the reason in the result's error line).
std::optional<std::string> Checker::file_path() {
    const std::string& dir = m_request.start_dir;
    if (!m_request.file.empty()) {
        if (m_request.file.front() == '/') return m_request.file;
        return host_path_in(dir, m_request.file);
    }
    Drives drives(m_request.fs, m_request.roots, dir);
    FileTarget target;
    try {
        target = drives.resolve_file(kConfigName);
    } catch (const JxError& error) {
        m_result.error = "no " + std::string(kConfigName) + " in " + shown_host(dir) + " (" +
                         std::string(error_text(error.number())) + ")";
        return std::nullopt;
    }
    if (!target.exists) {
        m_result.error = "no " + std::string(kConfigName) + " in " + shown_host(dir) +
                         " (any letter case; --check FILE checks another file)";
        return std::nullopt;
    }
    return target.path();
}

// Reads the 27 fields as the menu does; false (and the result said) when the file cannot be
// read, or ends early.
bool Checker::read_record(const std::string& path) {
    Drives drives(m_request.fs, m_request.roots, m_request.start_dir);
    FileLayer files(m_request.fs, drives);
    if (int err = files.open_host_input(path); err != 0) {
        // Only a regular file is read (the open refuses the others with ENXIO or EISDIR).
        m_result.error = "cannot read " + shown_host(path) + ": " +
                         (err == ENXIO ? "not a regular file" : std::strerror(err));
        return false;
    }
    m_line_feeds = files.reads_line_feed_ends();
    std::size_t read = 0;
    try {
        for (std::string* field : config_fields(m_record)) {
            *field = files.read_field();
            ++read;
        }
    } catch (const JxError& error) {
        files.close_files();
        if (error.number() != kInputPastEnd) {
            m_result.error =
                "cannot read " + shown_host(path) + ": " + std::string(error_text(error.number()));
            return false;
        }
        std::optional<std::string> text = text_of(m_request.fs, path);
        std::size_t lines = text ? lines_in(*text, m_line_feeds ? '\n' : '\r') : 0;
        problem("the file is short: " + std::to_string(lines) + " lines holding " +
                std::to_string(read) + " values, the menu needs " +
                std::to_string(kConfigFieldsRead) +
                (m_request.locked
                     ? " (the locked menu ends with error 62)"
                     : " (it would start the setup wizard, whose save replaces the file)"));
        return false;
    }
    files.close_files();
    return true;
}

// Changes to the home drive, its root and the home directory, as the return home does.
void Checker::go_home(Drives& drives) const {
    drives.change_drive(m_record.home_drive);
    drives.change_dir("\\");
    drives.change_dir(m_record.home_dir);
}

void Checker::check_home() {
    line("User name: " + shown(m_record.user_name));
    std::string drive =
        m_record.home_drive.empty() ? "(none: the current drive)" : shown(m_record.home_drive);
    if (!m_record.home_drive.empty()) {
        char letter = drive_letter(m_record.home_drive.front());
        std::optional<std::string> root;
        if (letter != 0) root = m_request.roots(letter);
        drive += root ? " (" + shown_host(*root) + ")" : "";
    }
    line("Home drive: " + drive);
    line("Home directory: " + shown(m_record.home_dir));
    Drives drives(m_request.fs, m_request.roots, m_request.start_dir);
    try {
        go_home(drives);
        line("  exists: " + shown_host(drives.current_dir()));
    } catch (const JxError& error) {
        problem("the home drive or directory: " + failure_of(error) +
                " (the menu ends at its first return home)");
    }
}

// The slot as the launch sees it: its directory changed to, its program looked for.
void Checker::check_slot(int k) {
    const ProgramSlot& slot = m_record.slot(k);
    std::string head = "Slot " + std::to_string(k) + ": ";
    if (slot.empty()) {
        line(head + (slot.program.empty()
                         ? "empty"
                         : "empty (program \"" + shown(slot.program) + "\" without a directory)"));
        return;
    }
    line(head + (slot.program.empty() ? "no program" : "program \"" + shown(slot.program) + "\"") +
         ", directory \"" + shown(slot.directory) + "\"");
    Drives drives(m_request.fs, m_request.roots, m_request.start_dir);
    try {
        go_home(drives);
    } catch (const JxError&) {
        // Said once, with the home directory; the slot is looked for from where it failed.
    }
    try {
        if (k != 1) drives.change_dir("\\");
        drives.change_dir(slot.directory);
    } catch (const JxError& error) {
        problem("directory: " + failure_of(error) +
                (k == 1 ? " (taken below the home directory)"
                        : " (taken below the root of the home drive)"));
        return;
    }
    line("  directory: " + shown_host(drives.current_dir()));
    if (slot.program.empty()) {
        no_program();
        return;
    }
    check_program(slot, drives);
}

// The first word of the program, looked for where the launch looks.
void Checker::check_program(const ProgramSlot& slot, Drives& drives) {
    const std::string dir = drives.current_dir();
    const std::string word(first_word(cp437_to_host(slot.program)));
    if (word.empty()) {
        no_program();
        return;
    }
    std::string found;
    if (word.find_first_of("/\\") != std::string::npos) {
        // A path, which the interpreter takes as it is.
        std::string path = word.front() == '/' ? word : host_path_in(dir, word);
        if (m_request.fs.is_executable(path)) found = path;
    } else {
        find_program(word, dir, m_request.path_value, drives.lookup(), &found);
    }
    if (found.empty()) {
        problem("program \"" + shown_host(word) +
                "\": not found in the slot's directory or on PATH");
        return;
    }
    line("  program: " + shown_host(found));
}

// Warnings of how the file is written, which do not stop the menu.
void Checker::warn_of_the_text(const std::string& path) {
    std::optional<std::string> text = text_of(m_request.fs, path);
    if (!text) return;
    if (m_line_feeds) {
        line(
            "warning: the lines end in line feeds alone; the menu reads them so, and a save "
            "writes CR LF");
    }
    if (std::size_t at = first_utf8_line(*text, m_line_feeds ? '\n' : '\r'); at != 0) {
        line("warning: line " + std::to_string(at) +
             " holds text that looks like UTF-8; the file is read as code page 437");
    }
}

CheckResult Checker::run() {
    std::optional<std::string> path = file_path();
    if (!path) {
        m_result.code = 1;
        return m_result;
    }
    line("File: " + shown_host(*path));
    if (read_record(*path)) {
        check_home();
        for (int k = 1; k <= ConfigRecord::kSlots; ++k) check_slot(k);
    }
    if (m_result.error.empty()) warn_of_the_text(*path);
    if (!m_result.error.empty()) {
        m_result.report.clear();
        m_result.code = 1;
        return m_result;
    }
    line(m_problems == 0 ? "All is well."
                         : std::to_string(m_problems) +
                               (m_problems == 1 ? " problem found." : " problems found."));
    m_result.code = m_problems == 0 ? 0 : 1;
    return m_result;
}

}  // namespace

CheckResult check_configuration(const CheckRequest& request) { return Checker(request).run(); }

}  // namespace jx
