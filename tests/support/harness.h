// A whole system on the headless terminal, for screen tests: a temporary directory tree as
// the drives, scripted keys on a virtual clock, a scripted child runner and a fixed clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "menu/screens.h"
#include "menu/system.h"
#include "support/config_file.h"
#include "support/headless_terminal.h"
#include "support/test_support.h"

namespace jx::test {

/// A child program start as the fake runner saw it.
struct ChildRun {
    std::string program;
    std::vector<std::string> args;
    std::string dir;  ///< host directory it ran in
};

/// A scripted child runner: it records every run, "prints" its output on the terminal and
/// ends as it is told.
class FakeChildRunner : public ChildRunner {
  public:
    ChildEnd run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir) override;
    std::string environment(const std::string& name) override;

    std::vector<ChildRun> runs;
    std::map<std::string, std::string> env;
    /// What every run prints from where the terminal's cursor stands, in the terminal's
    /// own white on black ("\n" starts a new line, scrolling on row 24); the take-back then
    /// reports the cursor where the output ended.
    std::string output;
    /// How every run ends (exit status 0 unless told otherwise).
    ChildEnd end;
    /// Called for every run (after it is recorded and has printed): may throw JxError,
    /// change files, set the take-back...
    std::function<void(const ChildRun&)> on_run;

    /// Where the output goes: the screen the terminal shows (the console's model, which a
    /// child's output stays in until the system writes over it) and the terminal's take-back.
    Screen* screen = nullptr;
    HeadlessTerminal* terminal = nullptr;
};

class FakeWallClock : public WallClock {
  public:
    ClockReading now() override { return reading; }
    ClockReading reading{2026, 12, 22, 13, 5, 9, 20};
};

/// Drive C is `root()`; the home directory is C:\JXLIST, current at the start.
class Harness {
    // First, so that it goes last: the system's files in it are closed by then.
    TempDir m_tmp;

  public:
    Harness();

    /// Host path of drive C's root.
    std::string root() const { return m_tmp.path() + "/c"; }
    /// Host path of the home directory C:\JXLIST.
    std::string home() const { return root() + "/JXLIST"; }
    /// Writes `bytes` as a file below drive C's root ("JXLIST/JXLIST.CFG").
    void write(const std::string& relative, const std::string& bytes) const;
    /// The bytes of a file below drive C's root.
    std::string read(const std::string& relative) const;
    void make_dir(const std::string& relative) const;
    /// Makes drive `letter` (not C) exist: a directory beside drive C's root that holds the
    /// file ".drive". Returns the drive's host root.
    std::string make_drive(char letter) const;
    /// Writes JXLIST.CFG in the home directory as the program writes `record`.
    void write_config(const ConfigRecord& record) const;
    /// Writes JXLIST.CFG in the home directory with exactly these lines.
    void write_raw_config(const std::vector<std::string>& lines) const;
    /// The bytes of JXLIST.CFG in the home directory (empty when missing).
    std::string read_config_file() const;

    /// Runs the system from the start-up until it ends (its exit code) or waits for a key
    /// the script does not have (-1; the screen is then as the user saw it).
    int run();
    /// Runs from another screen than the start-up (the error trap armed).
    int run_from(Next next);

    /// The screen as last presented to the user: text rows, then colour rows.
    std::string text() const;
    std::string colours() const;
    /// Row `row` (1-25) of the presented screen, trailing blanks removed.
    std::string row_text(int row) const;
    /// Compares the presented screen with tests/screen/golden/NAME.txt; with
    /// JX_UPDATE_GOLDEN=1 in the environment it writes the file instead.
    void expect_golden(const std::string& name) const;

    HeadlessTerminal term;
    std::unique_ptr<HostFs> fs;
    FakeChildRunner children;
    FakeWallClock clock;
    /// The system, built on the parts above as the program builds it on the real ones.
    std::unique_ptr<System> system;
    /// The system's own parts, for the tests' direct calls.
    Drives* drives = nullptr;
    FileLayer* files = nullptr;
    Console* console = nullptr;
    App* app = nullptr;
};

/// A configuration of user ANN with home C:\\JXLIST (or `home_dir` on drive C), the root
/// directory \\ and these slots.
ConfigRecord config_with(const std::map<int, ProgramSlot>& slots,
                         const std::string& home_dir = "\\JXLIST");
/// Does the presented screen show the main menu?
bool shows_menu(const Harness& h);
/// Row `row` (1-25) of the presented screen's colours.
std::string colour_row(const Harness& h, int row);

}  // namespace jx::test
