// The whole program in a pseudo-terminal: it is started on the slave side, everything it
// writes is fed to a libvterm screen, and the tests read cells, colours and the cursor back
// from that screen, send keys and signals, resize the terminal and collect the exit status.
// Every wait is bounded by a real-time deadline.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "support/test_support.h"

struct VTerm;
struct VTermScreen;

namespace jx::e2e {

/// How a session is started.
struct SessionOptions {
    std::string binary;       ///< empty: the program under test
    std::string argv0;        ///< empty: the binary's path ("-jxlist": login)
    std::string working_dir;  ///< empty: the test's own; of any length
    /// The working directory is removed once the program is in it, before it starts.
    bool working_dir_removed = false;
    std::vector<std::string> environment;  ///< "NAME=value" added to the base environment
    std::vector<std::string> arguments;    ///< command-line arguments after the program's name
    /// The emulated terminal reads the program's output as Latin-1 (ISO-8859-1), not UTF-8.
    bool latin1_terminal = false;
    int rows = 25;
    int cols = 80;
    /// Not empty: the program's standard error goes to this file instead of the terminal.
    std::string stderr_path;
    /// Descriptors (of 0, 1, 2) that are closed when the program starts.
    std::vector<int> closed_descriptors;
    /// Resource limits (RLIMIT_NOFILE, RLIMIT_AS...) the program starts under.
    std::vector<std::pair<int, rlim_t>> limits;
    /// Run as the unprivileged user nobody when the tests run as root, so that file
    /// permissions hold. A session run as another user starts `program_for_other_users`.
    bool unprivileged = false;
    /// Start the program as a job-control shell does: the terminal's session is led by a
    /// process of the test's own, which puts the program in a process group of its own in
    /// the foreground and stays until the session ends, as a shell would (by default the
    /// program leads the session itself, and the kernel hangs up its foreground when it ends).
    bool under_shell = false;
    int uid = -1;  ///< the user the program runs as (no supplementary groups); -1: the test's
    int gid = -1;  ///< the group the program runs as; -1: the test's
};

/// The user id that `SessionOptions::unprivileged` runs the program as (the current one
/// when that is not root).
uid_t unprivileged_uid();

/// The Wine prefix the Windows program runs in: WINEPREFIX's, else `default_prefix`.
std::string wine_prefix(const std::string& default_prefix);
/// The options that start the Windows program `exe` through `wine` in `working_dir`, in
/// `prefix`, with Wine's own messages off.
SessionOptions wine_session(const std::string& wine, const std::string& exe,
                            const std::string& working_dir, const std::string& prefix);
gid_t unprivileged_gid();

/// One cell of the emulated screen.
struct ScreenCell {
    std::string text;  ///< the glyph as UTF-8; a never-written or erased cell is " "
    int fg = -1;       ///< indexed foreground colour, -1 for the default or a direct colour
    int bg = -1;       ///< indexed background colour, -1 for the default or a direct colour
    bool bold = false;
    bool blink = false;

    bool operator==(const ScreenCell&) const = default;
};

/// Two screens (cells in the same order) look the same: the colour of a blank does not show.
bool screens_look_same(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b);

/// The emulated cursor, 1-based.
struct ScreenCursor {
    int row = 1;
    int col = 1;
    bool visible = true;
    int shape = 1;  ///< 1 block, 2 underline, 3 bar (libvterm's cursor shapes)
};

/// How the program ended.
struct ExitStatus {
    bool ended = false;   ///< false: still running at the deadline
    bool exited = false;  ///< ended through exit() (else killed by `signal`)
    int code = -1;
    int signal = 0;
};

/// The libvterm index of a PC foreground colour (0-15): the eight PC colours in PC order are
/// ANSI black, blue, green, cyan, red, magenta, yellow, white; 8-15 the bright versions.
int vterm_index_of_pc_colour(int pc);

/// A row of 80 cells as `PtySession::row_text` gives it, with each text (UTF-8) placed from
/// its column and blanks elsewhere.
std::string place(const std::vector<std::pair<int, std::string>>& texts);

/// Where `bytes` move the cursor to row `row` or below (CSI H, f or d), or set a scroll
/// region reaching it, as the sequence itself (printable); empty when they never do.
std::string addresses_row(const std::string& bytes, int row);

/// The path of the program under test (the jxlist of this build tree).
const char* program_under_test();

/// The program under test where every user may start it (the build tree may lie where only
/// its owner can go): a copy in a directory of mode 0755 under /tmp, made at the first call
/// and removed when the tests end. Sessions run as another user start this one.
const char* program_for_other_users();

/// A temporary directory, removed with its contents when destroyed.
using jx::test::TempDir;

/// Mounts a tmpfs with `options` ("size=64k") on `dir`, seen only by this process and the
/// programs it starts from now on (a mount namespace of its own); false where that is not
/// allowed. The caller unmounts it.
bool mount_private_tmpfs(const std::string& dir, const char* options);

/// Fills the file system that holds `dir` with a file `dir`/FILLER until it is full.
void fill_file_system(const std::string& dir);

/// A configuration for a session: user TESTER on drive C in `home_dir`, these program names
/// from slot 1 on, each one named in the root directory, which is also the root directory.
ConfigRecord session_config(const std::string& home_dir, const std::vector<std::string>& programs);

class PtySession {
  public:
    /// Starts the program in a new pseudo-terminal of `options.rows` x `options.cols`.
    explicit PtySession(SessionOptions options);
    /// Kills the program if it still runs and closes the terminal.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    /// Writes `bytes` to the terminal as typed keys.
    void send(std::string_view bytes);
    /// Reads what the program writes until `done` holds or `timeout_ms` has passed; true when
    /// `done` holds.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
    /// Waits until the screen shows `utf8` from (`row`, `col`).
    bool wait_for_text(int row, int col, std::string_view utf8, int timeout_ms = 5000);
    /// Reads output until none has come for `quiet_ms` (or `timeout_ms` has passed).
    bool wait_quiet(int quiet_ms, int timeout_ms = 5000);

    /// The cell at (`row`, `col`), 1-based.
    ScreenCell cell(int row, int col) const;
    /// The glyphs of `length` cells from (`row`, `col`).
    std::string text(int row, int col, int length) const;
    /// The glyphs of a whole row.
    std::string row_text(int row) const;
    /// Every row's text, each ended by "|" and a line end: the screen for a failure message.
    std::string screen_text() const;
    /// Every cell, row by row.
    std::vector<ScreenCell> snapshot() const;
    /// The emulated cursor.
    ScreenCursor cursor() const;
    /// The foreground and background the emulated terminal would draw new text in
    /// (-1: the default).
    std::pair<int, int> pen_colours() const;
    /// Rows and columns of the emulated screen.
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    /// Bytes the program has written so far.
    std::uint64_t bytes_received() const { return m_output.size(); }
    /// Everything the program has written.
    const std::string& output() const { return m_output; }

    /// Changes the terminal's size (the kernel sends the program SIGWINCH).
    void resize(int rows, int cols);
    /// Sends the program a signal.
    void send_signal(int signo);
    /// Closes the terminal's master side, as a dropped connection does: the kernel hangs the
    /// terminal up. Nothing is read or sent any more; the exit status can still be waited for.
    void hang_up();
    /// The program's process id.
    pid_t pid() const { return m_program; }
    /// Waits for the program to end, reading its last output.
    ExitStatus wait_exit(int timeout_ms = 5000);

    /// The terminal's mode as the program found it.
    const struct termios& initial_mode() const { return m_initial_mode; }
    /// The terminal's mode now.
    struct termios current_mode() const;

  private:
    /// Waits up to `timeout_ms` for the program's output and feeds all there is to the
    /// emulator; true when some came.
    bool read_output(int timeout_ms);
    void feed(const char* bytes, std::size_t length);
    bool check_exit();
    friend struct VtermHooks;

    bool m_latin1 = false;
    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_master = -1;
    int m_slave = -1;         // kept open so the terminal's mode can be read after the program ends
    pid_t m_pid = -1;         // the child of the test: the program, or the shell standing in
    pid_t m_program = -1;     // the program
    int m_shell_report = -1;  // under a shell: where the shell reports the program's end
    ExitStatus m_status;
    bool m_cursor_visible = true;
    int m_cursor_shape = 1;
    int m_rows;
    int m_cols;
    std::string m_output;
    struct termios m_initial_mode {};
};

/// How a run without a full terminal went.
struct PlainRun {
    ExitStatus status;
    std::string out;             ///< standard output, when it was a pipe
    std::string err;             ///< standard error
    bool mode_unchanged = true;  ///< the terminal end (if any) kept its mode
};

/// Runs the program with standard input and/or output not a terminal (a pipe with nothing
/// to read, or a pipe that collects the output); the other end is a pseudo-terminal.
PlainRun run_without_terminal(const SessionOptions& options, bool stdin_is_terminal,
                              bool stdout_is_terminal, int timeout_ms = 5000);

}  // namespace jx::e2e
