// The program's entry point: reads the command line, builds the real platform and runs the
// screens.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/terminal_real.h"
#include "menu/options.h"
#include "menu/screens.h"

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

}  // namespace

// The program: the command line, then the screens on the real terminal and platform.
static int run_program(int argc, char** argv) {
    using namespace jx;
    open_standard_descriptors();
    auto parsed = parse_options(std::vector<std::string>(argv, argv + argc));
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        // The arguments are as the terminal typed them; --ascii tells it shows no more.
        bool ascii = false;
        for (int i = 1; i < argc; ++i) ascii = ascii || std::string_view(argv[i]) == "--ascii";
        TerminalText shown =
            terminal_text_for(locale_codeset(kConverters),
                              ascii ? CharsetMode::kAscii : CharsetMode::kAuto, kConverters);
        std::fprintf(stderr, "jxlist: %s\n",
                     shown_on_terminal(error->message, shown, TextOrigin::kTerminal).c_str());
        if (error->show_usage) std::fputs(usage_text(), stderr);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) return print_and_end(usage_text());
    if (options.version) {
        return print_and_end("jxlist " JXLIST_VERSION
                             "\nCopyright (c) 2026 The JX LIST developers\n"
                             "Released under the MIT licence.\n");
    }

    std::unique_ptr<RealTerminal> terminal;
    try {
        terminal = std::make_unique<RealTerminal>(
            options.ascii ? CharsetMode::kAscii : CharsetMode::kAuto, kConverters);
    } catch (const NotATerminal&) {
        std::fputs("jxlist: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    // A crash while a child runs ends the child's process group too.
    RealTerminal::set_crash_hook(end_running_child);
    auto fs = make_real_host_fs();
    auto children = make_real_child_runner();
    auto clock = make_real_wall_clock();
    Drives drives(*fs, linux_drive_roots(*fs), host_start_directory());
    FileLayer files(*fs, drives);
    Console console(*terminal);
    console.set_idle_work([&fs] { fs->finish_deferred(); });
    App app = make_app({.console = console,
                        .files = files,
                        .drives = drives,
                        .fs = *fs,
                        .children = *children,
                        .clock = *clock,
                        .locked = options.locked});
    int code = run_system(app);
    console.flush();
    terminal->restore(console.screen());
    if (app.end_error) write_error_line(STDERR_FILENO, *app.end_error, terminal->text_shown());
    return code;
}

int main(int argc, char** argv) {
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
