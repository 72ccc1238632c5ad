// Measures the whole program in an 80x25 pseudo-terminal against a floor program that it
// builds itself (a C program drawing the same main menu in one write):
//
//   start   processor time and wall time to the first frame, interleaved runs of the floor
//           and of each program, with medians and quartiles; peak memory at the first frame
//           and at the menu; the wall time again while another process fills the disk cache
//   bytes   bytes of the title screen, of the first main menu, of a one-character echo and
//           of the menu drawn again after "x" Enter; memory over a long run of menu passes
//   pass    processor time, wake-ups and system calls per menu pass
//   key     processor time and system calls per echoed key at the menu's prompt, against a
//           floor program that echoes each byte it reads with one write, interleaved
//   launch  Enter on a slot whose program is `true` to the menu drawn again, against the
//           floor's launch (`sh -c /bin/true` forked and waited for, the menu drawn again)
//           and `sh -c ./true` started and waited for by the bench, interleaved
//   path    a launch whose program is found nowhere on a PATH of 100 directories
//   bigdir  a home directory and slot directory of 100,000 entries
//
//   jx_bench [--program PATH] [--compare PATH]... [--rounds N] [--passes N]
//            [--load-dir DIR] [SECTION]...
//
// Without sections it runs them all. --compare adds other builds of the program to the
// start-up runs (a static build, say). Goals missed are marked MISSED; the exit code is 0
// when everything could be measured, 2 when something could not.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "floor.h"
#include "support/config_file.h"
#include "support/pty_session.h"

using namespace jx::bench;
using jx::e2e::PtySession;
using jx::e2e::SessionOptions;
using jx::e2e::TempDir;

namespace {

struct Options {
    std::string program = jx::e2e::program_under_test();
    std::vector<std::string> compare;
    int rounds = 200;
    int passes = 10000;
    std::string load_dir;
    std::set<std::string> sections;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "jx_bench: %s\n", what.c_str());
    std::exit(2);
}

std::string absolute(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) fail("cannot find " + path);
    return resolved;
}

// A configuration file: home directory, programs and their directories (host paths, drive
// C being the root), written as the program writes it.
std::string config(const std::string& home, const std::vector<std::string>& programs,
                   const std::vector<std::string>& dirs) {
    auto drive_path = [](const std::string& path) {
        return path.empty() || path[0] != '/' ? path : path.substr(1);
    };
    jx::ConfigRecord record;
    record.user_name = "BENCH";
    record.home_drive = "C";
    record.home_dir = drive_path(home);
    for (std::size_t k = 0; k < record.slots.size(); ++k) {
        if (k < programs.size()) record.slots[k].program = programs[k];
        if (k < dirs.size()) record.slots[k].directory = drive_path(dirs[k]);
    }
    record.root_dir = "\\";
    return jx::test::config_bytes(record);
}

// The menu the start-up and byte figures use: ten named slots.
std::string menu_config(const std::string& home) {
    std::vector<std::string> programs = {"edit", "mail", "calc", "",      "wp", "games",
                                         "",     "",     "",     "tools", "",   "last"};
    std::vector<std::string> dirs;
    for (const std::string& p : programs) dirs.push_back(p.empty() ? "" : "/");
    return config(home, programs, dirs);
}

// The environment the programs run in (as the end-to-end sessions have it).
std::vector<std::string> base_environment() {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    return {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
            std::string("HOME=") + (home ? home : "/"), "TERM=xterm-256color", "LANG=C.UTF-8"};
}

bool cursor_at(const PtySession& s, int row, int col) {
    jx::e2e::ScreenCursor c = s.cursor();
    return c.visible && c.row == row && c.col == col;
}

bool title_waiting(const PtySession& s) {
    return s.text(24, 30, 2) == "? " && cursor_at(s, 24, 32);
}

// The menu's prompt with nothing typed, the cursor after it.
bool menu_waiting(const PtySession& s) {
    return s.text(3, 33, 15) == "JX List Program" && s.text(19, 38, 3) == "?  " &&
           cursor_at(s, 19, 40);
}

// A session started in `dir` and taken past the title screen to the main menu.
void to_menu(PtySession& s) {
    if (!s.wait_until([&] { return title_waiting(s); })) fail("the title screen did not appear");
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); })) fail("the main menu did not appear");
    s.wait_quiet(50);
}

SessionOptions session_options(const std::string& program, const std::string& dir,
                               std::vector<std::string> env = {}) {
    SessionOptions options;
    options.binary = program;
    options.working_dir = dir;
    options.environment = std::move(env);
    return options;
}

// One menu pass typed as a user would: "x", and Enter once the x shows.
bool menu_pass(PtySession& s) {
    s.send("x");
    if (!s.wait_for_text(19, 40, "x")) return false;
    s.send("\r");
    return s.wait_until([&] { return menu_waiting(s); });
}

// Types a slot's number and waits for its echo.
void type_slot(PtySession& s, const std::string& slot) {
    s.send(slot);
    if (!s.wait_for_text(19, 40, slot)) fail("slot " + slot + " did not show");
}

// Enter on a typed slot, until the menu is drawn again.
void launch(PtySession& s) {
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); }, 20000)) fail("the menu did not come back");
}

// Enter at the floor's menu: its launch, until the menu is drawn again (a line end and the
// whole frame after the bytes so far).
void floor_launch(PtySession& f, std::size_t frame_bytes) {
    const std::uint64_t until = f.bytes_received() + 2 + frame_bytes;
    f.send("\r");
    if (!f.wait_until([&] { return f.bytes_received() >= until && menu_waiting(f); }, 20000)) {
        fail("the floor's menu did not come back");
    }
}

// Enter on a typed slot whose program fails: the line under it waits for a key, then the
// menu is drawn again.
void launch_failing(PtySession& s) {
    s.send("\r");
    auto line_shows = [&] {
        for (int row = 1; row <= 25; ++row) {
            if (s.row_text(row).find(" - press any key") != std::string::npos) return true;
        }
        return false;
    };
    if (!s.wait_until(line_shows, 20000)) fail("the failure line did not show");
    s.send(" ");
    if (!s.wait_until([&] { return menu_waiting(s); }, 20000)) fail("the menu did not come back");
}

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

std::string kb(long value) { return std::to_string(value) + " kB"; }

// ---- the floor ----

struct Floor {
    std::string binary;
    std::size_t frame_bytes = 0;
};

// Builds the floor from the main menu the program shows, and checks that it draws the same.
Floor build_floor(const Options& opt, const std::string& home, const std::string& work,
                  const std::string& name = "floor") {
    PtySession s(session_options(opt.program, home));
    to_menu(s);
    Floor floor;
    std::string frame = floor_frame(s);
    floor.frame_bytes = frame.size();
    auto binary = compile_c(floor_source(frame), work, name);
    if (!binary) fail("cannot compile the floor program (is cc installed?)");
    floor.binary = *binary;
    PtySession f(session_options(floor.binary, home));
    if (!f.wait_until([&] { return same_screen(s, f); })) {
        fail("the floor program does not draw the same main menu");
    }
    return floor;
}

// ---- start ----

struct StartSample {
    double cpu_ms = 0;
    double wall_ms = 0;
    double hwm_kb = 0;
};

// Starts `program` on a terminal of its own and measures it at its first frame.
StartSample first_frame(const std::string& program, const std::string& dir,
                        const std::vector<std::string>& env, const std::string& marker) {
    PtyProcess p({program}, dir, env);
    std::int64_t seen = p.wait_output(10000);
    if (seen < 0) fail(program + " drew nothing");
    if (!wait_asleep(p.pid(), 2000)) fail(program + " did not come to wait after its first frame");
    p.read_quiet(0);
    if (p.output().find(marker) == std::string::npos) p.read_quiet(50);
    if (p.output().find(marker) == std::string::npos) {
        fail(program + ": first frame incomplete (" + std::to_string(p.output().size()) +
             " bytes)");
    }
    StartSample sample;
    sample.cpu_ms = ms(cpu_ns(p.pid()));
    sample.wall_ms = ms(seen - p.started_ns());
    sample.hwm_kb = static_cast<double>(status_value(p.pid(), "VmHWM"));
    return sample;
}

// Dirties the page cache of a file in `dir` at about 100 MB/s (a 64 MB file written over
// and over), without syncing, while it runs.
class DiskLoad {
  public:
    explicit DiskLoad(const std::string& dir) : m_path(dir + "/disk-load.bin") {
        m_thread = std::thread([this] { run(); });
    }
    ~DiskLoad() {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.c_str());
    }

  private:
    void run() {
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        std::vector<char> block(1 << 20, 'x');
        for (long i = 0; !m_stop; ++i) {
            ssize_t ignored = ::pwrite(fd, block.data(), block.size(), (i % 64) << 20);
            (void)ignored;
            sleep_ms(10);
        }
        ::close(fd);
    }
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Contender {
    std::string name;
    std::string binary;
    std::string marker;  // bytes its first frame ends with
    std::vector<StartSample> samples;
};

// `rounds` rounds, each starting every contender once, in an order that turns every round.
void interleave(std::vector<Contender>& contenders, int rounds, const std::string& dir,
                const std::vector<std::string>& env) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
            c.samples.push_back(first_frame(c.binary, dir, env, c.marker));
        }
    }
}

Spread spread_by(const std::vector<StartSample>& samples, double StartSample::*field) {
    std::vector<double> values;
    for (const StartSample& s : samples) values.push_back(s.*field);
    return spread_of(values);
}

void start_section(Report& report, const Options& opt, const Floor& floor,
                   const std::string& home) {
    report.section("start-up: the first frame (title screen; the floor draws the main menu)");
    const std::vector<std::string> env = base_environment();
    std::vector<Contender> contenders = {{"floor", floor.binary, "\x1b[?25h", {}},
                                         {"program", opt.program, "\x1b[?25h", {}}};
    for (std::size_t k = 0; k < opt.compare.size(); ++k) {
        contenders.push_back({"compare " + std::to_string(k + 1), opt.compare[k], "\x1b[?25h", {}});
    }
    // A few runs first, so that every binary is in the page cache.
    for (Contender& c : contenders) first_frame(c.binary, home, env, c.marker);
    interleave(contenders, opt.rounds, home, env);

    report.note(std::to_string(opt.rounds) + " interleaved runs each; median [quartiles]");
    const Spread floor_cpu = spread_by(contenders[0].samples, &StartSample::cpu_ms);
    const Spread floor_wall = spread_by(contenders[0].samples, &StartSample::wall_ms);
    for (const Contender& c : contenders) {
        Spread cpu = spread_by(c.samples, &StartSample::cpu_ms);
        Spread wall = spread_by(c.samples, &StartSample::wall_ms);
        Spread hwm = spread_by(c.samples, &StartSample::hwm_kb);
        bool is_floor = &c == &contenders[0];
        std::string label = c.name + (is_floor ? "" : " (" + c.binary + ")");
        report.note(label);
        double cpu_ratio = cpu.median / floor_cpu.median;
        double wall_ratio = wall.median / floor_wall.median;
        report.row("  CPU to the first frame, ms",
                   show(cpu, 3) + (is_floor ? "" : "  " + fixed(cpu_ratio, 2) + "x"),
                   is_floor ? "" : "<= 1.3x floor",
                   is_floor ? std::nullopt : std::optional(cpu_ratio <= 1.3));
        report.row("  wall time to the first frame, ms",
                   show(wall, 3) + (is_floor ? "" : "  " + fixed(wall_ratio, 2) + "x") + "  max " +
                       fixed(wall.max, 1),
                   is_floor ? "" : "<= 1.5x floor",
                   is_floor ? std::nullopt : std::optional(wall_ratio <= 1.5));
        report.row("  peak memory at the first frame (VmHWM)", kb(static_cast<long>(hwm.median)),
                   is_floor ? "" : "<= 1536 kB",
                   is_floor ? std::nullopt : std::optional(hwm.median <= 1536));
    }

    for (std::size_t k = 1; k < contenders.size(); ++k) {
        PtySession s(session_options(contenders[k].binary, home));
        to_menu(s);
        long hwm = status_value(s.pid(), "VmHWM");
        report.row("peak memory at the menu (VmHWM), " + contenders[k].name, kb(hwm), "<= 1536 kB",
                   hwm <= 1536);
    }

    // The same start under a load of dirty data waiting to be written out.
    const std::string load_dir = opt.load_dir.empty() ? home : opt.load_dir;
    struct stat load_info, home_info;
    bool same_fs = ::stat(load_dir.c_str(), &load_info) == 0 &&
                   ::stat(home.c_str(), &home_info) == 0 && load_info.st_dev == home_info.st_dev;
    std::vector<Contender> loaded;
    for (const Contender& c : contenders) loaded.push_back({c.name, c.binary, c.marker, {}});
    {
        DiskLoad load(load_dir);
        sleep_ms(500);
        interleave(loaded, std::max(opt.rounds / 5, 5), home, env);
    }
    report.note("under disk load: ~100 MB/s of unsynced writes in " + load_dir +
                (same_fs ? " (the program's file system)" : " (another file system)"));
    const Spread loaded_floor = spread_by(loaded[0].samples, &StartSample::wall_ms);
    for (const Contender& c : loaded) {
        Spread wall = spread_by(c.samples, &StartSample::wall_ms);
        bool is_floor = &c == &loaded[0];
        double ratio = wall.median / loaded_floor.median;
        report.row("  wall time to the first frame, ms, " + c.name,
                   show(wall, 3) + (is_floor ? "" : "  " + fixed(ratio, 2) + "x") + "  max " +
                       fixed(wall.max, 1),
                   is_floor ? "" : "<= 1.5x floor",
                   is_floor ? std::nullopt : std::optional(ratio <= 1.5));
    }
}

// ---- bytes ----

// Bytes of a straightforward repaint of every cell: a cursor move to the start of each row,
// each cell's glyph, and a full colour code whenever a cell's colours differ from the last.
std::size_t plain_repaint_bytes(const PtySession& session) {
    std::string out, last_sgr;
    for (int row = 1; row <= session.rows(); ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        for (int col = 1; col <= session.cols(); ++col) {
            jx::e2e::ScreenCell cell = session.cell(row, col);
            int fg = cell.fg < 0 ? 7 : cell.fg;
            int bg = cell.bg < 0 ? 0 : cell.bg;
            std::string sgr = "\x1b[0;" + std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" +
                              std::to_string(40 + (bg & 7)) + (cell.blink ? ";5m" : "m");
            if (sgr != last_sgr) out += sgr;
            last_sgr = sgr;
            out += cell.text;
        }
    }
    return out.size();
}

void bytes_section(Report& report, const Options& opt, const Floor& floor,
                   const std::string& home) {
    report.section("bytes sent and memory over a long run");
    PtySession s(session_options(opt.program, home));
    if (!s.wait_until([&] { return title_waiting(s); })) fail("the title screen did not appear");
    s.wait_quiet(100);
    const long title = static_cast<long>(s.bytes_received());
    report.row("first title screen", std::to_string(title) + " B (plain repaint " +
                                         std::to_string(plain_repaint_bytes(s)) + ")");

    std::uint64_t mark = s.bytes_received();
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); })) fail("the main menu did not appear");
    s.wait_quiet(100);
    const long menu = static_cast<long>(s.bytes_received() - mark);
    report.row("first main menu",
               std::to_string(menu) + " B (floor " + std::to_string(floor.frame_bytes) + ")",
               "<= 624 B", menu <= 624);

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
    report.row("menu drawn again after \"x\" Enter, echo included",
               std::to_string(echo + redraw) + " B (" + std::to_string(redraw) + " after Enter)",
               "<= 32 B", echo + redraw <= 32);
    report.row("echo of one character", std::to_string(echo) + " B", "<= 3 B", echo <= 3);

    // A key that changes nothing (F1 is ignored at a prompt).
    mark = s.bytes_received();
    s.send("\x1bOP");
    s.wait_quiet(150);
    report.row("a key that changes nothing (F1)", std::to_string(s.bytes_received() - mark) + " B");

    const long hwm_start = status_value(s.pid(), "VmHWM");
    // The long run: batches of "x" Enter, each ended by a "z" that shows once every pass of
    // the batch is done and is then rubbed out.
    const int batch = 500;
    long rss_early = -1;
    int done = 0;
    mark = s.bytes_received();
    while (done < opt.passes) {
        int n = std::min(batch, opt.passes - done);
        std::string keys;
        for (int i = 0; i < n; ++i) keys += "x\r";
        s.send(keys + "z");
        if (!s.wait_for_text(19, 40, "z", 60000)) fail("a batch of menu passes did not finish");
        s.send("\x7f");
        if (!s.wait_until([&] { return menu_waiting(s); })) fail("the z was not rubbed out");
        done += n;
        if (rss_early < 0 && done >= opt.passes / 10) rss_early = status_value(s.pid(), "VmRSS");
    }
    const long per_pass = done > 0 ? static_cast<long>((s.bytes_received() - mark) / done) : 0;
    const long rss_end = status_value(s.pid(), "VmRSS");
    const long hwm_end = status_value(s.pid(), "VmHWM");
    report.row("menu pass typed ahead, average", std::to_string(per_pass) + " B");
    report.row("resident after " + std::to_string(opt.passes / 10) + " / " + std::to_string(done) +
                   " passes",
               kb(rss_early) + " / " + kb(rss_end), "no growth", rss_end <= rss_early);
    report.row("peak memory at the menu / after the long run", kb(hwm_start) + " / " + kb(hwm_end),
               "<= 1536 kB", hwm_end <= 1536);
}

// ---- pass ----

void pass_section(Report& report, const Options& opt, const std::string& home,
                  const std::string& work) {
    report.section("a menu pass: \"x\" Enter typed and the menu drawn again");
    PtySession s(session_options(opt.program, home));
    to_menu(s);
    for (int i = 0; i < 20; ++i) {
        if (!menu_pass(s)) fail("a menu pass did not finish");
    }
    const int passes = 500;
    std::int64_t cpu_before = cpu_ns(s.pid());
    long woken_before = context_switches(s.pid());
    for (int i = 0; i < passes; ++i) {
        if (!menu_pass(s)) fail("a menu pass did not finish");
    }
    double cpu = ms(cpu_ns(s.pid()) - cpu_before) / passes;
    double woken = static_cast<double>(context_switches(s.pid()) - woken_before) / passes;
    report.row("CPU per menu pass (" + std::to_string(passes) + " passes)", fixed(cpu, 3) + " ms",
               "<= 0.1 ms", cpu <= 0.1);
    report.row("wake-ups per menu pass", fixed(woken, 1));

    const int traced = 100;
    Tracer tracer(s.pid(), work + "/pass.strace");
    if (!tracer.attached()) {
        report.row("system calls per menu pass", "strace could not attach");
        return;
    }
    for (int i = 0; i < traced; ++i) {
        if (!menu_pass(s)) fail("a traced menu pass did not finish");
    }
    SyscallCounts counts = tracer.stop();
    report.row("system calls per menu pass (" + std::to_string(traced) + " traced)",
               counts.describe(traced));
}

// ---- key ----

// The prompt's first cell shows `ch` (a blank: nothing typed) with the cursor after it or on
// it.
bool echoed(const PtySession& s, const std::string& ch) {
    const int col = ch == " " ? 40 : 41;
    return s.text(19, 40, 1) == ch && cursor_at(s, 19, col);
}

// Types `keys` keys one at a time at the prompt, each waiting for its echo: an x, then
// Backspace rubbing it out.
void type_echoed(PtySession& s, int keys) {
    for (int i = 0; i < keys; ++i) {
        const bool rub_out = i % 2 == 1;
        s.send(rub_out ? "\x7f" : "x");
        if (!s.wait_until([&] { return echoed(s, rub_out ? " " : "x"); })) {
            fail("a typed key did not show");
        }
    }
}

void key_section(Report& report, const Options& opt, const std::string& home,
                 const std::string& work) {
    report.section("a typed key: its echo at the menu's prompt, against a floor that echoes");
    PtySession s(session_options(opt.program, home));
    to_menu(s);
    auto binary = compile_c(echo_floor_source(floor_frame(s)), work, "echo-floor");
    if (!binary) fail("cannot compile the echoing floor program (is cc installed?)");
    PtySession f(session_options(*binary, home));
    if (!f.wait_until([&] { return same_screen(s, f); })) {
        fail("the echoing floor program does not draw the same main menu");
    }
    PtySession* sessions[2] = {&f, &s};
    for (PtySession* session : sessions) type_echoed(*session, 200);

    // Rounds of keys typed into each in turn, the order turning every round.
    const int rounds = std::max(opt.rounds / 4, 10);
    const int keys = 100;
    std::vector<double> per_key[2];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (k + round) % 2;
            PtySession& session = *sessions[which];
            std::int64_t cpu0 = cpu_ns(session.pid());
            type_echoed(session, keys);
            per_key[which].push_back(ms(cpu_ns(session.pid()) - cpu0) / keys);
        }
    }
    const Spread floor_cpu = spread_of(per_key[0]);
    const Spread program_cpu = spread_of(per_key[1]);
    const double ratio = program_cpu.median / floor_cpu.median;
    report.note(std::to_string(rounds) + " interleaved rounds of " + std::to_string(keys) +
                " keys (x, Backspace) each; ms per key, median [quartiles]");
    report.row("CPU per echoed key, floor", show(floor_cpu, 4));
    report.row("CPU per echoed key, program", show(program_cpu, 4) + "  " + fixed(ratio, 2) + "x",
               "<= 1.20x floor", ratio <= 1.20);

    const int traced = 100;
    for (int which = 0; which < 2; ++which) {
        Tracer tracer(sessions[which]->pid(),
                      work + (which == 0 ? "/key-floor.strace" : "/key.strace"));
        if (!tracer.attached()) {
            report.row("system calls per key", "strace could not attach");
            return;
        }
        type_echoed(*sessions[which], traced);
        report.row(std::string("system calls per key, ") + (which == 0 ? "floor" : "program"),
                   tracer.stop().describe(traced));
    }
}

// ---- launch ----

// Lets the directories just made settle, as a user's program directories are: the launcher
// remembers what a directory held only once its times of change are two seconds old, and
// reads one changed more recently again at each lookup.
void let_directories_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

// A copy of /bin/true named `true` in `dir`.
void put_true(const std::string& dir) {
    std::filesystem::copy_file("/bin/true", dir + "/true",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dir + "/true", std::filesystem::perms(0755));
}

void launch_section(Report& report, const Options& opt, const std::string& work) {
    report.section("launch: Enter on a slot whose program is `true` to the menu drawn again");
    TempDir home, slot;
    put_true(slot.path());
    home.write_file("JXLIST.CFG", config(home.path(), {"", "", "", "", "", "TRUE"},
                                         {"", "", "", "", "", slot.path()}));
    let_directories_settle();
    PtySession s(session_options(opt.program, home.path()));
    to_menu(s);
    for (int i = 0; i < 3; ++i) {
        type_slot(s, "6");
        launch(s);
    }
    if (s.output().find("not found") != std::string::npos) fail("the slot's `true` was not found");
    // The floor draws the same menu and launches on Enter.
    const Floor floor = build_floor(opt, home.path(), work, "launch-floor");
    PtySession f(session_options(floor.binary, home.path()));
    if (!f.wait_until([&] { return menu_waiting(f); })) fail("the floor's menu did not appear");
    for (int i = 0; i < 3; ++i) floor_launch(f, floor.frame_bytes);

    const int rounds = std::max(opt.rounds / 2, 10);
    std::vector<double> launches, launch_cpu, floor_launches, floor_cpu, dot_true, plain_true;
    for (int round = 0; round < rounds; ++round) {
        type_slot(s, "6");
        std::int64_t cpu0 = cpu_ns(s.pid());
        std::int64_t t0 = now_ns();
        launch(s);
        launches.push_back(ms(now_ns() - t0));
        launch_cpu.push_back(ms(cpu_ns(s.pid()) - cpu0));
        cpu0 = cpu_ns(f.pid());
        t0 = now_ns();
        floor_launch(f, floor.frame_bytes);
        floor_launches.push_back(ms(now_ns() - t0));
        floor_cpu.push_back(ms(cpu_ns(f.pid()) - cpu0));
        t0 = now_ns();
        if (run_program({"/bin/sh", "-c", "./true"}, slot.path()) != 0) fail("sh -c ./true failed");
        dot_true.push_back(ms(now_ns() - t0));
        t0 = now_ns();
        if (run_program({"/bin/sh", "-c", "true"}, slot.path()) != 0) fail("sh -c true failed");
        plain_true.push_back(ms(now_ns() - t0));
    }
    Spread launched = spread_of(launches), dot = spread_of(dot_true), plain = spread_of(plain_true);
    Spread floored = spread_of(floor_launches);
    double ratio = launched.median / dot.median;
    double floor_ratio = launched.median / floored.median;
    report.note(std::to_string(rounds) + " interleaved rounds; ms, median [quartiles]");
    report.row("Enter to the menu drawn again", show(launched, 2) + "  " + fixed(ratio, 2) + "x",
               "<= 1.2x sh -c ./true", ratio <= 1.2);
    report.row("  against the floor's launch", fixed(floor_ratio, 2) + "x", "<= 1.10x floor",
               floor_ratio <= 1.10);
    report.row("floor: Enter to the menu drawn again", show(floored, 2));
    report.row("sh -c ./true, started and waited for", show(dot, 2));
    report.row("sh -c true, started and waited for", show(plain, 2));
    report.row("launcher's own CPU per launch", show(spread_of(launch_cpu), 3) + " ms");
    report.row("floor's own CPU per launch", show(spread_of(floor_cpu), 3) + " ms");

    Tracer tracer(s.pid(), work + "/launch.strace");
    if (!tracer.attached()) return;
    const int traced = 10;
    for (int i = 0; i < traced; ++i) {
        type_slot(s, "6");
        launch(s);
    }
    report.row("launcher's system calls per launch (and its child's before exec)",
               tracer.stop().describe(traced));
}

// ---- path ----

struct PathFigures {
    double cpu_ms = 0;
    SyscallCounts calls;
    int traced = 0;
};

// Launches of a program found nowhere with `dirs` as the PATH.
PathFigures path_launches(const Options& opt, const std::vector<std::string>& dirs,
                          const std::string& work, const std::string& tag) {
    TempDir home;
    home.write_file("JXLIST.CFG", config(home.path(), {"", "", "", "", "", "", "NOSUCHPROGRAM"},
                                         {"", "", "", "", "", "", home.path()}));
    let_directories_settle();
    std::string path;
    for (const std::string& dir : dirs) path += (path.empty() ? "" : ":") + dir;
    PtySession s(session_options(opt.program, home.path(), {"PATH=" + path}));
    to_menu(s);
    type_slot(s, "7");
    launch_failing(s);
    if (s.output().find("not found") == std::string::npos)
        fail("the shell did not report the program");
    const int launches = 20;
    std::int64_t cpu0 = cpu_ns(s.pid());
    for (int i = 0; i < launches; ++i) {
        type_slot(s, "7");
        launch_failing(s);
    }
    PathFigures figures;
    figures.cpu_ms = ms(cpu_ns(s.pid()) - cpu0) / launches;
    Tracer tracer(s.pid(), work + "/path-" + tag + ".strace");
    if (tracer.attached()) {
        figures.traced = 5;
        for (int i = 0; i < figures.traced; ++i) {
            type_slot(s, "7");
            launch_failing(s);
        }
        figures.calls = tracer.stop();
    }
    return figures;
}

void path_section(Report& report, const Options& opt, const std::string& work) {
    report.section("a launch whose program is found nowhere on a PATH of 100 directories");
    TempDir dirs;
    std::vector<std::string> path100;
    for (int k = 0; k < 100; ++k) path100.push_back(dirs.make_dir("d" + std::to_string(k)));
    PathFigures one = path_launches(opt, {path100[0]}, work, "1");
    PathFigures hundred = path_launches(opt, path100, work, "100");
    double per_dir_us = (hundred.cpu_ms - one.cpu_ms) * 1000.0 / 99.0;
    report.row("launcher's CPU per launch, PATH of 1 / 100 directories",
               fixed(one.cpu_ms, 3) + " / " + fixed(hundred.cpu_ms, 3) + " ms");
    report.row("  per directory of PATH", fixed(per_dir_us, 1) + " us");
    if (hundred.traced > 0) {
        report.row("  system calls per launch, PATH of 1", one.calls.describe(one.traced, 4));
        report.row("  system calls per launch, PATH of 100",
                   hundred.calls.describe(hundred.traced, 4));
        // The waits for input are left out: how often the loop waits for the key that
        // dismisses the failure line depends on timing, not on PATH.
        auto working = [](const PathFigures& f) {
            long calls = f.calls.total;
            for (const char* wait : {"poll", "ppoll", "select", "pselect6", "epoll_wait"}) {
                auto it = f.calls.by_name.find(wait);
                if (it != f.calls.by_name.end()) calls -= it->second;
            }
            return static_cast<double>(calls) / f.traced;
        };
        double per_dir = (working(hundred) - working(one)) / 99.0;
        report.row("  system calls per directory of PATH, waits left out", fixed(per_dir, 2),
                   "<= 1 (one stat)", per_dir <= 1.0 + 1e-9);
    }
}

// ---- bigdir ----

void bigdir_section(Report& report, const Options& opt, const std::string& work) {
    report.section("a home directory and slot directory of 100,000 entries");
    TempDir big;
    const int entries = 100000;
    for (int k = 0; k < entries; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/File%06d.txt", k);
        int fd = ::open((big.path() + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fail("cannot create the large directory");
        ::close(fd);
    }
    put_true(big.path());
    big.write_file("JXLIST.CFG", config(big.path(), {"", "", "", "", "", "TRUE"},
                                        {"", "", "", "", "", big.path()}));
    const int passes = 10;
    // The same menu in a directory of three entries, for comparison.
    TempDir small;
    put_true(small.path());
    small.write_file("JXLIST.CFG", config(small.path(), {"", "", "", "", "", "TRUE"},
                                          {"", "", "", "", "", small.path()}));
    let_directories_settle();
    long small_hwm = 0;
    {
        PtySession t(session_options(opt.program, small.path()));
        to_menu(t);
        for (int i = 0; i < passes; ++i) menu_pass(t);
        type_slot(t, "6");
        launch(t);
        small_hwm = status_value(t.pid(), "VmHWM");
    }

    PtySession s(session_options(opt.program, big.path()));
    if (!s.wait_until([&] { return title_waiting(s); })) fail("the title screen did not appear");
    std::int64_t t0 = now_ns();
    s.send("\r");
    if (!s.wait_until([&] { return menu_waiting(s); })) fail("the main menu did not appear");
    report.row("title screen Enter to the menu", fixed(ms(now_ns() - t0), 1) + " ms");
    s.wait_quiet(50);
    std::int64_t cpu0 = cpu_ns(s.pid());
    for (int i = 0; i < passes; ++i) {
        if (!menu_pass(s)) fail("a menu pass did not finish");
    }
    double per_pass = ms(cpu_ns(s.pid()) - cpu0) / passes;
    report.row("CPU per menu pass", fixed(per_pass, 2) + " ms", "<= 1 ms", per_pass <= 1.0);

    // The first launch reads the directory for the program's name in another case; the
    // launches after it find what it held remembered.
    type_slot(s, "6");
    cpu0 = cpu_ns(s.pid());
    t0 = now_ns();
    launch(s);
    report.row(
        "first launch of its `true`: wall, launcher's CPU",
        fixed(ms(now_ns() - t0), 1) + " ms, " + fixed(ms(cpu_ns(s.pid()) - cpu0), 1) + " ms");
    const int launches = 5;
    std::vector<double> walls;
    cpu0 = cpu_ns(s.pid());
    for (int i = 0; i < launches; ++i) {
        type_slot(s, "6");
        t0 = now_ns();
        launch(s);
        walls.push_back(ms(now_ns() - t0));
    }
    if (s.output().find("not found") != std::string::npos) fail("the slot's `true` was not found");
    double cpu = ms(cpu_ns(s.pid()) - cpu0) / launches;
    report.row("per launch after it: wall, launcher's CPU",
               fixed(spread_of(walls).median, 1) + " ms, " + fixed(cpu, 1) + " ms", "<= 1 ms CPU",
               cpu <= 1.0);
    long hwm = status_value(s.pid(), "VmHWM");
    report.row("peak memory (VmHWM), against 3 entries", kb(hwm) + " / " + kb(small_hwm),
               "independent of size", hwm <= small_hwm + 128);
    Tracer tracer(s.pid(), work + "/bigdir.strace");
    if (tracer.attached()) {
        if (!menu_pass(s)) fail("a traced menu pass did not finish");
        report.row("system calls of one menu pass", tracer.stop().describe(1, 4));
    }
}

Options parse(int argc, char** argv) {
    Options opt;
    const std::set<std::string> known = {"start",  "bytes", "pass",  "key",
                                         "launch", "path",  "bigdir"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--program") {
            opt.program = value();
        } else if (arg == "--compare") {
            opt.compare.push_back(absolute(value()));
        } else if (arg == "--rounds") {
            opt.rounds = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--passes") {
            opt.passes = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--load-dir") {
            opt.load_dir = absolute(value());
        } else if (known.count(arg) != 0) {
            opt.sections.insert(arg);
        } else {
            fail("unknown argument " + arg +
                 " (sections: start bytes pass key launch path bigdir)");
        }
    }
    opt.program = absolute(opt.program);
    if (opt.sections.empty()) opt.sections = known;
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    TempDir work, home;
    home.write_file("JXLIST.CFG", menu_config(home.path()));
    Report report;
    std::printf("%-52s %-40s %-20s\n", "measure", "value", "goal");
    auto wants = [&](const char* section) { return opt.sections.count(section) != 0; };
    Floor floor;
    if (wants("start") || wants("bytes")) floor = build_floor(opt, home.path(), work.path());
    if (wants("start")) start_section(report, opt, floor, home.path());
    if (wants("bytes")) bytes_section(report, opt, floor, home.path());
    if (wants("pass")) pass_section(report, opt, home.path(), work.path());
    if (wants("key")) key_section(report, opt, home.path(), work.path());
    if (wants("launch")) launch_section(report, opt, work.path());
    if (wants("path")) path_section(report, opt, work.path());
    if (wants("bigdir")) bigdir_section(report, opt, work.path());
    std::printf("\n%d goal%s missed\n", report.missed(), report.missed() == 1 ? "" : "s");
    return 0;
}
