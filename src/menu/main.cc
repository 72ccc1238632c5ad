// The program's entry point: reads the command line, builds the real platform and runs the
// screens.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "console/locale_charset.h"
#include "console/terminal_real.h"
#include "menu/check.h"
#include "menu/options.h"
#include "menu/screens.h"
#include "menu/system.h"
#include "platform/command.h"
#include "platform/drives.h"
#ifdef _WIN32
#include "platform/child.h"
#include "platform/win_text.h"
#endif

#ifndef JXLIST_VERSION
#error "JXLIST_VERSION must give the program's version (the build passes it in)"
#endif

namespace {

// A statically linked program carries its own character sets and loads no converter module.
#ifdef JX_STATIC_LINK
constexpr jx::Converters kConverters = jx::Converters::kBuiltInOnly;
#else
constexpr jx::Converters kConverters = jx::Converters::kSystem;
#endif

// Writes `text` to `stream`; false when it could not be written (a full disk, a closed pipe).
bool put(const char* text, std::FILE* stream) {
    std::fputs(text, stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

// --help and --version: their text on standard output, exit code 0, or 1 when it is lost.
int print_and_end(const char* text) {
    if (put(text, stdout)) return 0;
    std::fputs("jxlist: cannot write to standard output\n", stderr);
    return 1;
}

#ifndef _WIN32
// Does $SHELL name this program: the same file as the one running (links followed), or any
// file called jxlist? Then a program that runs $SHELL -c would start the menu again.
bool shell_names_this_program(const char* shell) {
    if (shell == nullptr || *shell == '\0') return false;
    const std::string_view path(shell);
    if (path.substr(path.rfind('/') + 1) == "jxlist") return true;
    struct stat named {};
    struct stat running {};
    return ::stat(shell, &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
           named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

// -c COMMAND [ARG...]: /bin/sh takes the process over, so that the command's exit status
// and signals are the shell's own. Returns only when it cannot be started (126 or 127, as a
// shell does).
int run_shell_command(const std::vector<std::string>& command) {
    std::vector<std::string> words = {"sh", "-c"};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string shell(jx::kDefaultInterpreter);
    ::execv(shell.c_str(), argv.data());
    const int err = errno;
    std::fprintf(stderr, "jxlist: cannot run %s: %s\n", shell.c_str(), std::strerror(err));
    return err == ENOENT ? 127 : 126;
}
#else
// -c COMMAND [ARG...]: the words as one line for the command interpreter (COMSPEC, else
// cmd.exe) with /C, in the current directory; its exit code is the program's.
int run_shell_command(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
    try {
        auto children = jx::make_real_child_runner();
        std::string interpreter = children->environment("COMSPEC");
        if (interpreter.empty()) interpreter = jx::kDefaultInterpreter;
        const jx::ChildEnd end = children->run(interpreter, {std::string(jx::kLineSwitch), line},
                                               jx::host_start_directory());
        return end.number;
    } catch (const jx::JxError& error) {
        std::fprintf(stderr, "jxlist: cannot run the command interpreter: %s\n",
                     std::string(jx::error_text(error.number())).c_str());
        return 127;
    }
}
#endif

// The directory the program started in; nothing once the line that tells why there is none
// (removed, a name too long) is on standard error.
std::optional<std::string> start_directory(const jx::TerminalText& shown) {
    try {
        return jx::host_start_directory();
    } catch (const jx::JxError& error) {
        jx::write_error_line(STDERR_FILENO, error, shown);
        return std::nullopt;
    }
}

// --check [FILE]: the report on standard output, a file that cannot be read on standard
// error; 0 or 1.
int run_check(const jx::Options& options, const jx::TerminalText& shown) {
    using namespace jx;
    const std::optional<std::string> start_dir = start_directory(shown);
    if (!start_dir) return 1;
    auto fs = make_real_host_fs();
    const char* path = std::getenv("PATH");
    CheckResult result = check_configuration({.fs = *fs,
                                              .roots = host_drive_roots(*fs),
                                              .start_dir = *start_dir,
                                              .file = options.check_file,
                                              .path_value = path != nullptr ? path : "",
                                              .shown = shown,
                                              .locked = options.locked});
    if (!result.error.empty()) std::fprintf(stderr, "jxlist: %s\n", result.error.c_str());
    if (!result.report.empty() && !put(result.report.c_str(), stdout)) {
        std::fputs("jxlist: cannot write to standard output\n", stderr);
        return 1;
    }
    return result.code;
}

}  // namespace

// The program: the command line, then the screens on the real terminal and platform.
static int run_program(int argc, char** argv) {
    using namespace jx;
    open_standard_descriptors();
    auto parsed = parse_options(std::vector<std::string>(argv, argv + argc));
    // The arguments are as the terminal typed them; --ascii tells it shows no more.
    bool ascii = false;
    for (int i = 1; i < argc; ++i) ascii = ascii || std::string_view(argv[i]) == "--ascii";
    const TerminalText shown = terminal_text_for(
        locale_codeset(kConverters), ascii ? CharsetMode::kAscii : CharsetMode::kAuto, kConverters);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "jxlist: %s\n",
                     shown_on_terminal(error->message, shown, TextOrigin::kTerminal).c_str());
        if (error->show_usage) std::fputs(usage_line(), stderr);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) return print_and_end(usage_text());
    if (options.version) {
        return print_and_end("jxlist " JXLIST_VERSION
                             "\nCopyright (c) 2026 The JX LIST developers\n"
                             "Released under the MIT licence.\n");
    }
    if (options.check) return run_check(options, shown);
#ifndef _WIN32
    // Started as the login shell, the programs it starts would start it again for $SHELL -c.
    if (!options.locked && shell_names_this_program(std::getenv("SHELL"))) {
        ::setenv("SHELL", std::string(kDefaultInterpreter).c_str(), 1);
    }
#endif
    if (options.command) return run_shell_command(*options.command);

    // Before the terminal is taken: without a start directory nothing is shown or written.
    const std::optional<std::string> start_dir = start_directory(shown);
    if (!start_dir) return 1;
    std::unique_ptr<RealTerminal> terminal;
    try {
        terminal = std::make_unique<RealTerminal>(
            options.ascii ? CharsetMode::kAscii : CharsetMode::kAuto, kConverters);
    } catch (const NotATerminal&) {
        std::fputs("jxlist: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    auto fs = make_real_host_fs();
    // A hang-up or SIGTERM while a child runs ends the child and the wait for it.
    auto children = make_real_child_runner([&terminal] { return terminal->must_end(); },
                                           RealTerminal::changed_signals());
    auto clock = make_real_wall_clock();
    System system({.terminal = *terminal,
                   .fs = *fs,
                   .children = *children,
                   .clock = *clock,
                   .roots = host_drive_roots(*fs),
                   .start_dir = *start_dir,
                   .set_crash_hook = &RealTerminal::set_crash_hook,
                   .locked = options.locked});
    App& app = system.app();
    Console& console = system.console();
    int code = run_system(app);
    console.flush();
    terminal->restore(console.screen());
    if (app.end_error) write_error_line(STDERR_FILENO, *app.end_error, terminal->text_shown());
    return code;
}

static int run_main(int argc, char** argv) {
    // Out of memory before the screens could take it (building the terminal or the platform)
    // ends as the error trap ends it; anything else that escapes as an error no trap takes.
    // The terminal, if it was taken, is restored on the way here.
    const auto report = [](int number, int code) {
        std::fprintf(stderr, "jxlist: error %d: %s\n", number,
                     std::string(jx::error_text(number)).c_str());
        return code;
    };
    try {
        return run_program(argc, argv);
    } catch (const std::bad_alloc&) {
        return report(jx::kOutOfMemory, 1);
    } catch (...) {
        return report(jx::kInternalError, 255);
    }
}

#ifdef _WIN32
// The command line in UTF-16, as Windows keeps it, taken as UTF-8 like every other text of
// the program (the console's output is UTF-8 too); an argument that is no UTF-16 text is a
// wrong command line.
int wmain(int argc, wchar_t** wide_argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view wide(wide_argv[i]);
        std::optional<std::string> arg = jx::utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
        if (!arg) {
            std::fputs("jxlist: an argument is no valid text\n", stderr);
            return 2;
        }
        args.push_back(std::move(*arg));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run_main(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run_main(argc, argv); }
#endif
