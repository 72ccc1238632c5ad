/*
 * Builds a whole system over a temporary directory tree and a headless terminal, runs it, and lets
 * a test look at the result. The constructor makes drive C and the home directory first, builds
 * the system on the harness's own terminal, child runner and clock, and last ties the child runner
 * to the console's screen. A test then writes files and scripts keys, calls run() or run_from(),
 * and reads text(), colours() or a golden comparison. Those show the screen last presented, so
 * what a fake child prints into the console's screen appears in them after the next present.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/screen_dump.h"

namespace jx::test {

ChildEnd FakeChildRunner::run(const std::string& program, const std::vector<std::string>& args,
                              const std::string& dir) {
    // Recorded first, so that the run is on the list even when on_run throws.
    runs.push_back({program, args, dir});
    if (!output.empty() && screen != nullptr && terminal != nullptr) {
        // The child prints in its own colours and the system's attribute is put back after it; the
        // cursor stays where the output ended, as the take-back must report it.
        const std::uint8_t attr = screen->attr();
        screen->set_attr(make_attr(7, 0));
        for (char c : output) screen->print_char(static_cast<std::uint8_t>(c));
        screen->set_attr(attr);
        terminal->next_take_back = {
            .position_known = true, .row = screen->row(), .col = screen->col()};
    }
    // Comes after the take-back is set, so a callback can replace it or change how the run ends.
    if (on_run) on_run(runs.back());
    return end;
}

std::string FakeChildRunner::environment(const std::string& name) {
    auto found = env.find(name);
    // An unset variable and one set to nothing look alike to the caller.
    return found == env.end() ? std::string() : found->second;
}

namespace {

// Another drive than C is a directory beside drive C's root, named by its letter in lower
// case, that holds this file.
constexpr char kDriveMarker[] = "/.drive";

std::string drive_name(char letter) {
    return std::string(1, static_cast<char>(letter - 'A' + 'a'));
}

}  // namespace

Harness::Harness() {
    m_tmp.make_dir("c/JXLIST");
    fs = make_real_host_fs();
    std::string c_root = root();
    std::string base = m_tmp.path();
    // The lambda below keeps this reference; fs is declared before system and so is destroyed
    // after it.
    HostFs& host = *fs;
    // Drives are looked for through the file system the system under test uses.
    DriveRoots roots = [c_root, base, &host](char letter) -> std::optional<std::string> {
        if (letter == 'C') return c_root;
        std::string other = base + "/" + drive_name(letter);
        EntryKind kind;
        // The marker file decides, not the directory; it is looked for at each call, so
        // make_drive() also works on a system already built.
        if (host.kind_of(other + kDriveMarker, kind) != 0) return std::nullopt;
        return other;
    };
    system = std::make_unique<System>(PlatformParts{.terminal = term,
                                                    .fs = *fs,
                                                    .children = children,
                                                    .clock = clock,
                                                    .roots = roots,
                                                    .start_dir = home()});
    drives = &system->drives();
    files = &system->files();
    console = &system->console();
    app = &system->app();
    // Without these two pointers a run is recorded but its output is not printed.
    children.screen = &console->screen();
    children.terminal = &term;
}

void Harness::write(const std::string& relative, const std::string& bytes) const {
    m_tmp.write_file("c/" + relative, bytes);
}

std::string Harness::read(const std::string& relative) const {
    return m_tmp.read_file("c/" + relative);
}

void Harness::make_dir(const std::string& relative) const { m_tmp.make_dir("c/" + relative); }

std::string Harness::make_drive(char letter) const {
    m_tmp.write_file(drive_name(letter) + kDriveMarker, "");
    return m_tmp.path() + "/" + drive_name(letter);
}

void Harness::write_config(const ConfigRecord& record) const {
    write("JXLIST/JXLIST.CFG", config_bytes(record));
}

void Harness::write_raw_config(const std::vector<std::string>& lines) const {
    write("JXLIST/JXLIST.CFG", raw_config_bytes(lines));
}

std::string Harness::read_config_file() const { return read("JXLIST/JXLIST.CFG"); }

int Harness::run() { return run_from(Next{ScreenId::kStartUp}); }

int Harness::run_from(Next next) {
    try {
        if (next.id == ScreenId::kStartUp) return run_system(*app);
        // Armed by hand because this way in does not pass through the start-up.
        app->trap_armed = true;
        return run_system_from(*app, next);
    } catch (const ScriptExhausted&) {
        // The exception has unwound the run, but the system and the terminal stay as they were for
        // the test to look at.
        return -1;
    }
}

std::string Harness::text() const { return screen_text(term.shown()); }
std::string Harness::colours() const { return screen_colours(term.shown()); }

std::string Harness::row_text(int row) const {
    std::istringstream lines(text());
    std::string line;
    // Row 3 takes three reads and the last one stays in `line`; row 0 reads nothing and gives an
    // empty string.
    for (int i = 0; i < row; ++i) std::getline(lines, line);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void Harness::expect_golden(const std::string& name) const {
    std::string path = std::string(JX_GOLDEN_DIR) + "/" + name + ".txt";
    std::string actual = text() + colours();
    const char* update = std::getenv("JX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // A failed ASSERT leaves this function, not the calling test.
    ASSERT_TRUE(in.good()) << "missing golden screen " << path
                           << " (run with JX_UPDATE_GOLDEN=1 to write it)";
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "golden screen " << name;
}

ConfigRecord config_with(const std::map<int, ProgramSlot>& slots, const std::string& home_dir) {
    return config_record({.user_name = "ANN",
                          .home_drive = "C",
                          .home_dir = home_dir,
                          .slots = slots,
                          .root_dir = "\\"});
}

bool shows_menu(const Harness& h) { return h.text().find("Your Selection") != std::string::npos; }

std::string colour_row(const Harness& h, int row) {
    // A row is 80 colour characters and a newline, so row 3 starts at offset 81 * 2 = 162.
    return h.colours().substr(81 * static_cast<std::size_t>(row - 1), 80);
}

}  // namespace jx::test
