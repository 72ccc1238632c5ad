// Start-up and a key's echo of jxlist.exe under Wine beside the Linux program, both in an
// 80x25 pseudo-terminal read back by libvterm, the runs of the two interleaved:
//
//   start  from the start of the process (`wine jxlist.exe`, or jxlist) to the title screen
//          drawn (its last line and the prompt shown)
//   echo   at the main menu's prompt, from a character written to the terminal to the
//          character shown in the prompt's field
//
//   jx_bench_wine [--rounds N]
//
// The Wine prefix is WINEPREFIX, else `wineprefix` in the build folder (made when missing);
// its wineserver is started once and kept for the runs (a warm server), then ended. Medians
// and quartiles in milliseconds. Not part of the test command: twenty rounds take a minute.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::bench {
namespace {

using e2e::PtySession;
using e2e::SessionOptions;

struct Figures {
    std::vector<double> start_ms;
    std::vector<double> echo_ms;
};

bool title_shown(const PtySession& s) {
    return s.text(23, 32, 17) == "Enter to continue" && s.text(24, 30, 2) == "? ";
}
bool menu_shown(const PtySession& s) {
    return s.text(3, 33, 15) == "JX List Program" && s.text(19, 38, 2) == "? " &&
           s.cell(19, 40).text == " ";
}

// One round of one program: the start-up and one echo; false when a screen never came.
bool measure(const SessionOptions& options, Figures& figures) {
    const std::int64_t started = now_ns();
    PtySession session(options);
    if (!session.wait_until([&] { return title_shown(session); }, 20000)) return false;
    figures.start_ms.push_back(static_cast<double>(now_ns() - started) / 1e6);
    session.wait_quiet(300);
    session.send("\r");
    if (!session.wait_until([&] { return menu_shown(session); })) return false;
    session.wait_quiet(200);
    const std::int64_t sent = now_ns();
    session.send("x");
    if (!session.wait_until([&] { return session.cell(19, 40).text == "x"; }, 5000)) return false;
    figures.echo_ms.push_back(static_cast<double>(now_ns() - sent) / 1e6);
    return true;
}

}  // namespace
}  // namespace jx::bench

int main(int argc, char** argv) {
    using namespace jx;
    using namespace jx::bench;
    int rounds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: jx_bench_wine [--rounds N]\n");
            return 2;
        }
    }
    const std::string prefix = e2e::wine_prefix(JX_WIN_PREFIX);
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    if (!std::filesystem::exists(prefix + "/system.reg") &&
        run_program({JX_WINE, "wineboot", "-i"}) != 0) {
        std::fprintf(stderr, "jx_bench_wine: wineboot failed in %s\n", prefix.c_str());
        return 2;
    }
    const bool started_server = run_program({"wineserver", "-p"}) == 0;

    test::TempDir dir;
    std::string home = dir.path();
    for (char& c : home) {
        if (c == '/') c = '\\';
    }
    dir.write_file("JXLIST.CFG", test::config_bytes(test::config_record(
                                     {.user_name = "ANN", .home_drive = "Z", .home_dir = home})));
    test::TempDir linux_dir;
    linux_dir.write_file(
        "JXLIST.CFG", test::config_bytes(test::config_record(
                          {.user_name = "ANN", .home_drive = "C", .home_dir = linux_dir.path()})));

    const SessionOptions wine = e2e::wine_session(JX_WINE, JX_WIN_EXE, dir.path(), prefix);
    SessionOptions native;
    native.working_dir = linux_dir.path();

    Figures wine_figures;
    Figures linux_figures;
    // One start of each first, not counted: the server's and the disk cache's first use.
    Figures ignored;
    bool ok = measure(wine, ignored) && measure(native, ignored);
    for (int round = 0; ok && round < rounds; ++round) {
        ok = measure(wine, wine_figures) && measure(native, linux_figures);
    }
    if (started_server) run_program({"wineserver", "-k"});
    if (!ok) {
        std::fprintf(stderr, "jx_bench_wine: a screen never came\n");
        return 2;
    }
    std::printf("%d rounds, milliseconds: median [quartiles]\n", rounds);
    std::printf("%-28s %-24s %s\n", "", "jxlist.exe under Wine", "jxlist on Linux");
    std::printf("%-28s %-24s %s\n", "start-up to the first frame",
                show(spread_of(wine_figures.start_ms), 1).c_str(),
                show(spread_of(linux_figures.start_ms), 1).c_str());
    std::printf("%-28s %-24s %s\n", "a key's echo",
                show(spread_of(wine_figures.echo_ms), 2).c_str(),
                show(spread_of(linux_figures.echo_ms), 2).c_str());
    return 0;
}
