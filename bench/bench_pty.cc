// Measures the whole program in an 80x25 pseudo-terminal: the bytes of the first title
// screen against a plain repaint of the same cells, the bytes of main-menu redraws, and the
// memory it holds at the start and after a long run through the menu.
//
//   jx_bench [PROGRAM] [PASSES]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/config_file.h"
#include "support/pty_session.h"

using namespace jx::e2e;

namespace {

// A kB figure ("VmHWM", "VmRSS") of /proc/PID/status, -1 when it cannot be read.
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// The SGR a plain repaint sends for a cell's colours.
std::string sgr_for(const ScreenCell& cell) {
    int fg = cell.fg < 0 ? 7 : cell.fg;
    int bg = cell.bg < 0 ? 0 : cell.bg;
    std::string out = "\x1b[0;" + std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" +
                      std::to_string(40 + (bg & 7));
    if (cell.blink) out += ";5";
    return out + "m";
}

// Bytes of a straightforward repaint of every cell: a cursor move to the start of each row,
// each cell's glyph, and a full SGR whenever a cell's colours differ from the last cell's.
std::size_t plain_repaint_bytes(const PtySession& session) {
    std::string out;
    std::string last_sgr;
    for (int row = 1; row <= session.rows(); ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        for (int col = 1; col <= session.cols(); ++col) {
            ScreenCell cell = session.cell(row, col);
            std::string sgr = sgr_for(cell);
            if (sgr != last_sgr) out += sgr;
            last_sgr = sgr;
            out += cell.text;
        }
    }
    return out.size();
}

bool cursor_at(const PtySession& s, int row, int col) {
    ScreenCursor c = s.cursor();
    return c.visible && c.row == row && c.col == col;
}

// The menu's prompt with nothing typed, the cursor after it.
bool menu_waiting(const PtySession& s) {
    return s.text(3, 33, 15) == "JX List Program" && s.text(19, 38, 3) == "?  " &&
           cursor_at(s, 19, 40);
}

void row(const char* what, long value, const char* unit, const std::string& target, bool met) {
    std::printf("%-44s %10ld %-6s %-14s %s\n", what, value, unit, target.c_str(),
                target.empty() ? "" : (met ? "ok" : "MISSED"));
}

void fail(const char* what) {
    std::fprintf(stderr, "jx_bench: %s\n", what);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    SessionOptions options;
    if (argc > 1) options.binary = argv[1];
    const int passes = argc > 2 ? std::atoi(argv[2]) : 10000;
    TempDir dir;
    const std::vector<std::string> programs = {"edit", "mail", "calc", "",      "wp", "games",
                                               "",     "",     "",     "tools", "",   "last"};
    dir.write_file("JXLIST.CFG", jx::test::config_bytes(session_config(dir.path(), programs)));
    options.working_dir = dir.path();
    PtySession s(options);

    if (!s.wait_until([&] { return s.text(24, 30, 2) == "? " && cursor_at(s, 24, 32); })) {
        fail("the title screen did not appear");
    }
    s.wait_quiet(100);
    const long title = static_cast<long>(s.bytes_received());
    const long plain = static_cast<long>(plain_repaint_bytes(s));

    std::uint64_t mark = s.bytes_received();
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); })) fail("the main menu did not appear");
    s.wait_quiet(100);
    const long menu_first = static_cast<long>(s.bytes_received() - mark);
    const long plain_menu = static_cast<long>(plain_repaint_bytes(s));

    // One menu pass typed slowly: the echo of "x", then the redraw after Enter.
    mark = s.bytes_received();
    s.send("x");
    if (!s.wait_for_text(19, 40, "x")) fail("the typed x did not show");
    s.wait_quiet(100);
    const long echo = static_cast<long>(s.bytes_received() - mark);
    mark = s.bytes_received();
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); })) fail("the menu did not come back");
    s.wait_quiet(100);
    const long redraw = static_cast<long>(s.bytes_received() - mark);

    // A key that changes nothing (F1 is ignored at a prompt): the display is brought up to
    // date once more with nothing to change.
    mark = s.bytes_received();
    s.send("\x1bOP");
    s.wait_quiet(150);
    const long unchanged = static_cast<long>(s.bytes_received() - mark);

    const long hwm_start = status_kb(s.pid(), "VmHWM");
    const long rss_start = status_kb(s.pid(), "VmRSS");

    // The long run: batches of "x" Enter, each ended by a "z" that shows once every pass of
    // the batch is done and is then rubbed out.
    const int batch = 500;
    long rss_early = -1;
    int done = 0;
    mark = s.bytes_received();
    while (done < passes) {
        int n = std::min(batch, passes - done);
        std::string keys;
        for (int i = 0; i < n; ++i) keys += "x\r";
        s.send(keys + "z");
        if (!s.wait_for_text(19, 40, "z", 60000)) fail("a batch of menu passes did not finish");
        s.send("\x7f");
        if (!s.wait_until([&] { return menu_waiting(s); })) fail("the z was not rubbed out");
        done += n;
        if (rss_early < 0 && done >= passes / 10) rss_early = status_kb(s.pid(), "VmRSS");
    }
    const long per_pass = done > 0 ? static_cast<long>((s.bytes_received() - mark) / done) : 0;
    const long hwm_end = status_kb(s.pid(), "VmHWM");
    const long rss_end = status_kb(s.pid(), "VmRSS");
    s.send_signal(SIGTERM);
    s.wait_exit();

    std::printf("%-44s %10s %-6s %-14s %s\n", "measure", "value", "unit", "target", "");
    row("first title screen, program", title, "bytes", "", true);
    row("first title screen, plain repaint of cells", plain, "bytes", "", true);
    std::printf("%-44s %9.1f%% %-6s\n", "  program / plain",
                100.0 * static_cast<double>(title) / static_cast<double>(plain), "");
    row("first main menu, program", menu_first, "bytes", "", true);
    row("first main menu, plain repaint of cells", plain_menu, "bytes", "", true);
    row("echo of a typed x", echo, "bytes", "", true);
    row("main-menu redraw after x Enter", redraw, "bytes", "<= 100", redraw <= 100);
    row("update that changes nothing (F1)", unchanged, "bytes", "", true);
    row("menu pass in the long run, average", per_pass, "bytes", "", true);
    row("peak memory after start (VmHWM)", hwm_start, "kB", "< 4096", hwm_start < 4096);
    row("resident after start (VmRSS)", rss_start, "kB", "", true);
    std::string early = "resident after " + std::to_string(passes / 10) + " passes";
    std::string late = "resident after " + std::to_string(done) + " passes";
    row(early.c_str(), rss_early, "kB", "", true);
    row(late.c_str(), rss_end, "kB", "no growth", rss_end <= rss_early);
    row("peak memory at the end (VmHWM)", hwm_end, "kB", "< 4096", hwm_end < 4096);
    int failures = (redraw > 100) + (hwm_start >= 4096) + (rss_end > rss_early) + (hwm_end >= 4096);
    return failures == 0 ? 0 : 1;
}
