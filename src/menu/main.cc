// The program's entry point: builds the real platform and runs the screens.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/terminal_real.h"
#include "menu/screens.h"

int main(int argc, char** argv) {
    using namespace jx;
    open_standard_descriptors();
    // Stop-gap until the option parser: --ascii anywhere draws in plain ASCII.
    CharsetMode charset = CharsetMode::kAuto;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ascii") == 0) charset = CharsetMode::kAscii;
    }
    std::unique_ptr<RealTerminal> terminal;
    try {
        terminal = std::make_unique<RealTerminal>(charset);
    } catch (const NotATerminal&) {
        std::fputs("jxlist: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    auto fs = make_real_host_fs();
    auto children = make_real_child_runner();
    auto clock = make_real_wall_clock();
    Drives drives(*fs, linux_drive_roots(*fs), host_start_directory());
    FileLayer files(*fs, drives);
    Console console(*terminal);
    App app = make_app({.console = console, .files = files, .drives = drives, .fs = *fs,
                        .children = *children, .clock = *clock});
    int code = run_system(app);
    console.flush();
    terminal->restore(console.screen());
    if (app.end_error) write_error_line(STDERR_FILENO, *app.end_error);
    return code;
}
