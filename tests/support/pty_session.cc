/*
 * Runs the program under test on a pseudo-terminal while the test plays its user: keys go into the
 * master side, and output read from it goes through feed() into a libvterm emulator whose cells
 * the test examines. The constructor forks the program directly or below a small shell that
 * reports its id and wait status through a pipe. No thread reads in the background, so output
 * moves on only while a method that reads is running. check_exit() keeps the status once it is
 * known, and the destructor goes by it when it kills and reaps. run_without_terminal() is the
 * counterpart with pipes for chosen ends.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/cp437.h"

#ifndef JXLIST_BINARY
#error "JXLIST_BINARY must name the program under test"
#endif

namespace jx::e2e {

namespace {

// Milliseconds on a monotonic clock.
std::int64_t now_ms() {
    // Deadlines are reckoned from this clock, so setting the system's time neither shortens nor
    // stretches a wait.
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The indexed colour of a libvterm colour, -1 for the default or a direct colour.
int index_of(const VTermColor& colour, bool is_foreground) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    // The default mark is separate from the kind of colour, so an indexed colour can still be the
    // default; without this test it would pass for one the program chose.
    if (is_foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    return colour.indexed.idx;
}

// The environment of a started program: a fixed base with `extra` added or replacing.
std::vector<std::string> environment_for(const SessionOptions& options) {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    std::vector<std::string> env = {
        std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
        std::string("HOME=") + (home ? home : "/"),
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
    };
    for (const std::string& entry : options.environment) {
        // The name is the part before '=': "TERM=vt100" removes the base's TERM entry and is then
        // added. Of two extra entries with the same name the later one stays.
        std::string name = entry.substr(0, entry.find('='));
        auto same = [&](const std::string& e) { return e.substr(0, e.find('=')) == name; };
        env.erase(std::remove_if(env.begin(), env.end(), same), env.end());
        env.push_back(entry);
    }
    return env;
}

// Does a session run the program as another user or group than the test's own?
bool runs_as_another_user(const SessionOptions& options) {
    // `unprivileged` counts for root only, as a test run by another user has no root rights to
    // drop. A negative uid or gid means that none was asked for.
    return (options.unprivileged && geteuid() == 0) ||
           (options.uid >= 0 && static_cast<uid_t>(options.uid) != geteuid()) ||
           (options.gid >= 0 && static_cast<gid_t>(options.gid) != getegid());
}

// The program a session starts.
std::string binary_of(const SessionOptions& options) {
    if (!options.binary.empty()) return options.binary;
    return runs_as_another_user(options) ? program_for_other_users() : JXLIST_BINARY;
}

// Goes to the directory `dir`, one component after the other when its path is longer than
// the host takes in one call; false when it cannot.
bool change_to(const std::string& dir) {
    // PATH_MAX counts the closing null, so a path of exactly that length already needs the walk
    // below.
    if (dir.size() < PATH_MAX) return chdir(dir.c_str()) == 0;
    if (dir.front() == '/' && chdir("/") != 0) return false;
    std::size_t at = 0;
    while (at < dir.size()) {
        std::size_t end = dir.find('/', at);
        if (end == std::string::npos) end = dir.size();
        // Each step starts from the directory reached so far. The empty parts that a leading or
        // doubled slash leaves are skipped; a failure leaves the process partway, which is why the
        // caller exits.
        if (end > at && chdir(dir.substr(at, end - at).c_str()) != 0) return false;
        at = end + 1;
    }
    return true;
}

// argv of a started program: argv[0], then the arguments.
std::vector<std::string> argv_for(const SessionOptions& options) {
    // Only the name the program sees changes with argv0; the file that is started still comes from
    // binary_of().
    std::vector<std::string> args = {options.argv0.empty() ? binary_of(options) : options.argv0};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    return args;
}

// Pointers for execve into strings that outlive the call.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    // The pointers lead into the strings themselves, so the vector must not be changed or moved
    // before execve has used them.
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In a forked child, before the program starts: standard error elsewhere, descriptors
// closed, limits set, privileges dropped, as the options ask.
void apply_options(const SessionOptions& options) {
    if (!options.stderr_path.empty()) {
        int fd = open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // _exit leaves out the exit handlers and stream buffers copied from the test process. The
        // codes from 120 to 127 tell which kind of step failed before the program started.
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(124);
        // When open() itself returned descriptor 2, dup2 did nothing and closing it would lose the
        // new standard error.
        if (fd != STDERR_FILENO) close(fd);
    }
    // Closed after the redirection, so that standard error can be among them.
    for (int fd : options.closed_descriptors) close(fd);
    for (const auto& [resource, value] : options.limits) {
        // The soft and the hard limit are set alike. This comes before root is given up, since
        // raising a hard limit needs privileges.
        struct rlimit limit {
            value, value
        };
        if (setrlimit(resource, &limit) != 0) _exit(123);
    }
    if (options.unprivileged && geteuid() == 0) {
        // Groups go first and the user last: after setuid the process would no longer have the
        // right to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(unprivileged_gid()) != 0 ||
            setuid(unprivileged_uid()) != 0) {
            _exit(122);
        }
    }
}

// In a forked child: take the user and group asked for, go to the working directory and
// start the program; never returns.
[[noreturn]] void exec_program(const SessionOptions& options, const char* program,
                               char* const* argv, char* const* envp) {
    // A signal mask outlives execve, and the shell's child inherits SIGTTOU blocked, so it is
    // cleared for the program to start with nothing blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0)) _exit(124);
    if (options.uid >= 0 && setuid(options.uid) != 0) _exit(124);
    const std::string& dir = options.working_dir;
    // Done after the change of user, so the directory's permissions are tested against the user
    // the program runs as.
    if (!dir.empty() && !change_to(dir)) _exit(126);
    // The program then starts in a directory that no longer exists. The path is used again from
    // inside it, so it has to be absolute, and the directory must be empty.
    if (options.working_dir_removed && rmdir(dir.c_str()) != 0) _exit(126);
    // execve takes a path and does not search PATH; it returns only when it fails.
    execve(program, argv, envp);
    _exit(127);
}

// In a forked child: a job-control shell in miniature. It leads the terminal's session,
// starts the program in a process group of its own in the foreground, reports the
// program's id and then its wait status on `report`, and stays until it is killed.
[[noreturn]] void run_shell(const SessionOptions& options, int slave, int report,
                            const char* program_path, char* const* argv, char* const* envp) {
    // Makes this process the leader of a new session with the slave as its controlling terminal
    // and its standard input, output and error.
    if (login_tty(slave) != 0) _exit(125);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);  // a shell in the background may still hand over
    pid_t program = fork();
    if (program < 0) _exit(121);
    if (program == 0) {
        // Parent and child both set the group and the foreground, because either may run first;
        // whichever is later finds it done. The program must be in the foreground before it reads
        // the terminal.
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        apply_options(options);
        exec_program(options, program_path, argv, envp);
    }
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    // The pipe carries two fixed-size values in this order: the id, which the constructor waits
    // for, and later the wait status, which check_exit() polls. Each is small enough for the pipe
    // to take it in one piece.
    if (write(report, &program, sizeof program) != sizeof program) _exit(120);
    int status = 0;
    // Without WUNTRACED a program that is merely stopped does not end this wait.
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (write(report, &status, sizeof status) != sizeof status) _exit(120);
    // If the session leader ended, the terminal would hang up and the test would lose the state it
    // wants to look at.
    for (;;) pause();
}

// Turns a wait status into an ExitStatus.
ExitStatus status_of(int wait_status) {
    ExitStatus status;
    status.ended = true;
    // After exit(3), `exited` is set and `code` is 3; after SIGKILL, `signal` is 9 and `exited`
    // keeps its initial value.
    if (WIFEXITED(wait_status)) {
        status.exited = true;
        status.code = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        status.signal = WTERMSIG(wait_status);
    }
    return status;
}

// Adds to the flags already set; 0 adds none. Status flags belong to the open file, not to one
// descriptor, so O_NONBLOCK on the slave would reach the program as well.
void set_flags(int fd, int fd_flags, int status_flags) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags);
}

bool same_mode(const struct termios& a, const struct termios& b) {
    // Compared field by field, as a memcmp of the whole structure could also compare padding. Line
    // speeds are not looked at.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

// The libvterm callbacks of a session.
struct VtermHooks {
    // The emulator's answers, such as a cursor position the program asked for, go back through the
    // master and reach the program as if typed.
    static void output(const char* bytes, std::size_t length, void* user) {
        auto* self = static_cast<PtySession*>(user);
        while (length > 0) {
            ssize_t n = write(self->m_master, bytes, length);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return;
            // A write may take only part of the answer, so the rest is sent on the next turn.
            bytes += n;
            length -= static_cast<std::size_t>(n);
        }
    }
    static int termprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<PtySession*>(user);
        // Visibility and shape are not part of a screen cell; they are caught here as they change
        // and kept for cursor().
        if (prop == VTERM_PROP_CURSORVISIBLE) self->m_cursor_visible = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->m_cursor_shape = value->number;
        return 1;
    }
};

namespace {

// The entries go by position, and the fourth is the one for terminal properties. libvterm keeps a
// pointer to the table, so it must last as long as the sessions do.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &VtermHooks::termprop, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

bool mount_private_tmpfs(const std::string& dir, const char* options) {
    // The calling process itself moves to a new mount namespace, which needs privileges.
    if (unshare(CLONE_NEWNS) != 0) return false;
    // Mounts have to be made private before the next step, or the new tmpfs could spread to the
    // namespace the process came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("jxtest", dir.c_str(), "tmpfs", 0, options) == 0;
}

void fill_file_system(const std::string& dir) {
    int fd = open((dir + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    // Goes on until a write fails or stores nothing, so `dir` should lie on a small file system
    // such as the tmpfs above.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

// These go by the effective user at the time of the call, so apply_options() has to ask for both
// while it is still root. Without root they are the test's own ids.
uid_t unprivileged_uid() { return geteuid() == 0 ? 65534 : geteuid(); }
gid_t unprivileged_gid() { return geteuid() == 0 ? 65534 : getegid(); }

const char* program_under_test() { return JXLIST_BINARY; }

namespace {

// The copy of the program that every user may start, and the directory that holds it; the
// process that made them removes them at its end (a forked child that exits does not).
class CopyForEveryUser {
  public:
    CopyForEveryUser() {
        std::string dir = "/tmp/jxlist-e2e-XXXXXX";
        // mkdtemp writes the chosen name over the X's, hence the string that can be changed and
        // the copy to m_dir afterwards.
        if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_dir = dir;
        m_program = m_dir + "/jxlist";
        namespace fs = std::filesystem;
        fs::copy_file(JXLIST_BINARY, m_program);
        // mkdtemp makes a directory only its owner can enter, so the directory needs opening as
        // well as the program.
        if (chmod(m_dir.c_str(), 0755) != 0 || chmod(m_program.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot open " + m_dir + " to every user");
        }
    }
    ~CopyForEveryUser() {
        if (getpid() != m_maker) return;
        std::error_code ignored;
        // The form with an error code is used so that a failed removal does not throw from a
        // destructor.
        std::filesystem::remove_all(m_dir, ignored);
    }
    CopyForEveryUser(const CopyForEveryUser&) = delete;
    CopyForEveryUser& operator=(const CopyForEveryUser&) = delete;

    const std::string& program() const { return m_program; }

  private:
    pid_t m_maker = getpid();
    std::string m_dir;
    std::string m_program;
};

}  // namespace

const char* program_for_other_users() {
    // Made at the first call and kept to the end of the process, as is the returned pointer. The
    // first call has to come before a fork, or the child would count as the maker.
    static const CopyForEveryUser copy;
    return copy.program().c_str();
}

std::string place(const std::vector<std::pair<int, std::string>>& texts) {
    std::vector<std::string> cells(80, " ");
    for (const auto& [col, text] : texts) {
        int c = col - 1;
        for (std::size_t i = 0; i < text.size(); ++c) {
            // A cell takes a whole UTF-8 character: its first byte and the bytes of the form
            // 10xxxxxx after it. An "é" at column 3 puts two bytes in cells[2], and the next
            // character goes to cells[3]. Columns count from 1, and a text must end by column 80.
            std::size_t n = 1;
            while (i + n < text.size() &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
                ++n;
            }
            cells[c] = text.substr(i, n);
            i += n;
        }
    }
    std::string row;
    for (const std::string& cell : cells) row += cell;
    return row;
}

std::string addresses_row(const std::string& bytes, int row) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        // One parameter of 0 is there from the start, so "ESC[H" reads as 0 and "ESC[;5H" as 0 and
        // 5.
        std::vector<int> params{0};
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
            if (bytes[end] == ';') {
                params.push_back(0);
            } else {
                params.back() = params.back() * 10 + (bytes[end] - '0');
            }
            ++end;
        }
        // The bytes end inside this sequence, so it has no final letter to judge.
        if (end >= bytes.size()) break;
        const char final = bytes[end];
        // In these three the first parameter is the row; in a scroll region the second is the
        // bottom row. For row 25, "ESC[25;1H" and "ESC[1;25r" are both returned, while
        // "ESC[24;80H" is passed over. A private sequence such as "ESC[?25h" stops at '?' and does
        // not match.
        const bool moves = final == 'H' || final == 'f' || final == 'd';
        const bool region = final == 'r' && params.size() == 2;
        if ((moves && params[0] >= row) || (region && params[1] >= row)) {
            std::string shown;
            for (std::size_t i = at; i <= end; ++i) {
                shown += bytes[i] == '\x1b' ? std::string("ESC") : std::string(1, bytes[i]);
            }
            return shown;
        }
    }
    return "";
}

// Maps a PC foreground colour to the ANSI colour index it is drawn with.
int vterm_index_of_pc_colour(int pc) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The table exchanges the lowest and the third bit of the colour, and the bright bit is
    // carried over: 1 becomes 4, and 9 becomes 4 + 8 = 12.
    return kAnsi[pc & 7] + (pc & 8);
}

ConfigRecord session_config(const std::string& home_dir, const std::vector<std::string>& programs) {
    ConfigRecord record;
    record.user_name = "TESTER";
    record.home_drive = "C";
    record.home_dir = home_dir;
    for (int k = 1; k <= static_cast<int>(programs.size()); ++k) {
        // Slots count from 1 and the vector from 0. An empty name still uses up its number, so
        // {"", "EDIT"} leaves slot 1 blank and fills slot 2.
        const std::string& program = programs[static_cast<std::size_t>(k - 1)];
        record.slot(k) = {.directory = program.empty() ? "" : "\\", .program = program};
    }
    record.root_dir = "\\";
    return record;
}

// Opens the terminal, sets up the emulator and forks the program onto the slave side.
PtySession::PtySession(SessionOptions options)
    : m_latin1(options.latin1_terminal), m_rows(options.rows), m_cols(options.cols) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(m_rows);
    size.ws_col = static_cast<unsigned short>(m_cols);
    if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Without blocking, read_output() can read until nothing is left. Close-on-exec keeps the
    // program from holding the master, which would make hang_up() have no effect.
    set_flags(m_master, FD_CLOEXEC, O_NONBLOCK);
    // The test keeps its own slave descriptor, so the terminal's mode can still be read after the
    // program has ended.
    set_flags(m_slave, FD_CLOEXEC, 0);
    tcgetattr(m_slave, &m_initial_mode);

    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    // libvterm keeps `this` for its callbacks, so the session must stay at its address.
    vterm_output_set_callback(m_vt, &VtermHooks::output, this);
    m_screen = vterm_obtain_screen(m_vt);
    vterm_screen_set_callbacks(m_screen, &kScreenCallbacks, this);
    vterm_screen_reset(m_screen, 1);

    // Prepared before the fork, so that the child has little to do before execve and a copy for
    // other users is made by the test process.
    const std::string binary = binary_of(options);
    std::vector<std::string> args = argv_for(options);
    std::vector<std::string> env = environment_for(options);
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    if (!options.under_shell) {
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            if (login_tty(m_slave) != 0) _exit(125);
            apply_options(options);
            exec_program(options, binary.c_str(), argv.data(), envp.data());
        }
        // Without a shell both ids are the same. With one, m_pid is the shell, which is reaped,
        // and m_program is its child, which gets the signals.
        m_program = m_pid;
        return;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        close(m_master);  // a shell holds the terminal's slave side only
        run_shell(options, m_slave, report[1], binary.c_str(), argv.data(), envp.data());
    }
    // With the test's write end closed, the read below finds the end of the pipe if the shell
    // dies, instead of waiting forever.
    close(report[1]);
    m_shell_report = report[0];
    if (read(m_shell_report, &m_program, sizeof m_program) != sizeof m_program) {
        throw std::runtime_error("the shell did not start the program");
    }
    // The id was waited for; from here on the pipe is polled for the status.
    set_flags(m_shell_report, 0, O_NONBLOCK);
}

// Did the program end? Notes its status when it did.
bool PtySession::check_exit() {
    // A process can be reaped once only, so the first answer is kept.
    if (m_status.ended) return true;
    int wait_status = 0;
    if (m_shell_report >= 0) {
        // While the program runs the pipe is empty and the read fails at once, which means not
        // ended yet.
        if (read(m_shell_report, &wait_status, sizeof wait_status) != sizeof wait_status) {
            return false;
        }
    } else if (waitpid(m_pid, &wait_status, WNOHANG) != m_pid) {
        return false;
    }
    m_status = status_of(wait_status);
    return true;
}

PtySession::~PtySession() {
    if (m_program > 0 && !m_status.ended) kill(m_program, SIGKILL);
    // The shell is killed even after the program has ended, as it waits until then. A direct child
    // already reaped is left alone, since its id may belong to another process by now.
    if (m_pid > 0 && (m_shell_report >= 0 || !m_status.ended)) {
        kill(m_pid, SIGKILL);
        int ignored = 0;
        waitpid(m_pid, &ignored, 0);
    }
    if (m_shell_report >= 0) close(m_shell_report);
    if (m_vt) vterm_free(m_vt);
    if (m_master >= 0) close(m_master);
    if (m_slave >= 0) close(m_slave);
}

// Feeds the program's output to the emulator; libvterm reads UTF-8, so a Latin-1 terminal's
// bytes of 128 and more are given to it as the code points they are in Latin-1.
void PtySession::feed(const char* bytes, std::size_t length) {
    // Kept as the program wrote it, before any conversion, so that tests can search the control
    // sequences.
    m_output.append(bytes, length);
    if (!m_latin1) {
        vterm_input_write(m_vt, bytes, length);
        return;
    }
    std::string utf8;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            utf8 += bytes[i];
        } else {
            // The byte E9 becomes the two bytes C3 A9.
            jx::append_utf8(utf8, byte);
        }
    }
    vterm_input_write(m_vt, utf8.data(), utf8.size());
}

// Waits up to `timeout_ms` for output and reads all there is; true when some came.
bool PtySession::read_output(int timeout_ms) {
    struct pollfd fd = {m_master, POLLIN, 0};
    // A negative time would make poll wait without limit, so it is raised to 0.
    int ready = poll(&fd, 1, std::max(timeout_ms, 0));
    if (ready <= 0) return false;
    bool got = false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<std::size_t>(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Either all waiting output is taken or the terminal is closed; `got` tells the caller
        // only whether something came.
        break;
    }
    return got;
}

void PtySession::send(std::string_view bytes) {
    // After five seconds the rest is dropped without a report, so a stuck program shows up in the
    // wait that follows.
    const std::int64_t deadline = now_ms() + 5000;
    while (!bytes.empty() && now_ms() < deadline) {
        ssize_t n = write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        } else {
            read_output(5);  // the program is behind: let it read, and take what it wrote
        }
    }
}

bool PtySession::wait_until(const std::function<bool()>& done, int timeout_ms) {
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (done()) return true;
        std::int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        // Waits in slices of at most 50 ms, so that the end of a silent program is noticed soon
        // and not at the deadline. The condition is tested before the time, so a timeout of 0
        // still gives it one try.
        if (!read_output(static_cast<int>(std::min<std::int64_t>(left, 50))) && !m_status.ended) {
            if (check_exit()) {
                // What the program wrote just before its end may still be in the terminal, so it
                // is read before the last test of the condition.
                while (read_output(0)) {
                }
                return done();
            }
        }
    }
}

bool PtySession::wait_for_text(int row, int col, std::string_view utf8, int timeout_ms) {
    return wait_until(
        [&] {
            std::string shown;
            // Cells are joined until they hold as many bytes as the wanted text, since a cell can
            // hold several: "é" is one cell but two bytes.
            for (int c = col; c <= m_cols && shown.size() < utf8.size(); ++c) {
                shown += cell(row, c).text;
            }
            return shown == utf8;
        },
        timeout_ms);
}

bool PtySession::wait_quiet(int quiet_ms, int timeout_ms) {
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        std::int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        // Each output starts the quiet time afresh, so a program that keeps drawing runs into the
        // deadline and gives false.
        if (!read_output(static_cast<int>(std::min<std::int64_t>(left, quiet_ms)))) return true;
    }
}

ScreenCell PtySession::cell(int row, int col) const {
    VTermScreenCell vc{};
    ScreenCell out;
    // Rows and columns count from 1; a place outside the screen gives a default cell instead of a
    // call to libvterm.
    if (row < 1 || row > m_rows || col < 1 || col > m_cols) return out;
    vterm_screen_get_cell(m_screen, VTermPos{row - 1, col - 1}, &vc);
    // A cell may hold a base character with combining marks; a zero ends the list.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
        jx::append_utf8(out.text, vc.chars[i]);
    }
    if (out.text.empty()) out.text.push_back(' ');  // (= " " trips a false GCC -Wrestrict)
    out.fg = index_of(vc.fg, true);
    out.bg = index_of(vc.bg, false);
    out.bold = vc.attrs.bold != 0;
    out.blink = vc.attrs.blink != 0;
    return out;
}

std::string PtySession::text(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length && c <= m_cols; ++c) out += cell(row, c).text;
    return out;
}

std::string PtySession::row_text(int row) const { return text(row, 1, m_cols); }

std::string PtySession::screen_text() const {
    std::string screen;
    // The bar shows where a row ends, so trailing blanks can be seen in a failure message.
    for (int row = 1; row <= m_rows; ++row) screen += row_text(row) + "|\n";
    return screen;
}

std::vector<ScreenCell> PtySession::snapshot() const {
    std::vector<ScreenCell> cells;
    for (int row = 1; row <= m_rows; ++row) {
        for (int col = 1; col <= m_cols; ++col) cells.push_back(cell(row, col));
    }
    return cells;
}

ScreenCursor PtySession::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
    return ScreenCursor{pos.row + 1, pos.col + 1, m_cursor_visible, m_cursor_shape};
}

std::pair<int, int> PtySession::pen_colours() const {
    VTermState* state = vterm_obtain_state(m_vt);
    VTermValue fg{}, bg{};
    // The pen holds the colours a character written next would get, which no cell on the screen
    // need show yet.
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    return {index_of(fg.color, true), index_of(bg.color, false)};
}

// Resizes the emulator first, so that what the program draws for the new size lands right.
void PtySession::resize(int rows, int cols) {
    // Output drawn for the old size is fed in while the emulator still has that size.
    while (read_output(0)) {
    }
    m_rows = rows;
    m_cols = cols;
    vterm_set_size(m_vt, rows, cols);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Comes last because it sends SIGWINCH to the foreground program, which may redraw at once.
    ioctl(m_master, TIOCSWINSZ, &size);
}

void PtySession::send_signal(int signo) { kill(m_program, signo); }

void PtySession::hang_up() {
    if (m_master < 0) return;
    close(m_master);
    // poll passes over a descriptor of -1, so wait_exit() still works after a hang-up, and the
    // destructor does not close it again.
    m_master = -1;
}

ExitStatus PtySession::wait_exit(int timeout_ms) {
    const std::int64_t deadline = now_ms() + timeout_ms;
    while (!m_status.ended && now_ms() < deadline) {
        // Reading goes on during the wait, as a program blocked on a full terminal could not end.
        // When time runs out, the returned status has `ended` unset.
        read_output(10);
        check_exit();
    }
    while (read_output(0)) {
    }
    return m_status;
}

struct termios PtySession::current_mode() const {
    struct termios mode {};
    tcgetattr(m_slave, &mode);
    return mode;
}

// Forks the program with pipes in place of the terminal ends that are not to be one.
PlainRun run_without_terminal(const SessionOptions& options, bool stdin_is_terminal,
                              bool stdout_is_terminal, int timeout_ms) {
    PlainRun run;
    // They stay at -1 when neither end is a terminal; poll then skips the master and the modes are
    // not compared.
    int master = -1, slave = -1;
    struct termios before {};
    if (stdin_is_terminal || stdout_is_terminal) {
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(options.rows);
        size.ws_col = static_cast<unsigned short>(options.cols);
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        set_flags(master, FD_CLOEXEC, O_NONBLOCK);
        set_flags(slave, FD_CLOEXEC, 0);
        tcgetattr(slave, &before);
    }
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string binary = binary_of(options);
    std::vector<std::string> args = argv_for(options);
    std::vector<std::string> env = environment_for(options);
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (slave >= 0) {
            // Only a session leader without a terminal can take one, so the new session comes
            // before TIOCSCTTY.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        }
        // The copies made by dup2 stay open over execve, while the pipe ends they come from close
        // there.
        dup2(stdin_is_terminal ? slave : in_pipe[0], STDIN_FILENO);
        dup2(stdout_is_terminal ? slave : out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        exec_program(options, binary.c_str(), argv.data(), envp.data());
    }
    close(in_pipe[0]);
    close(in_pipe[1]);  // standard input, when a pipe, is at its end at once
    // While the test held these write ends, the reads below would not find the end of the output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    set_flags(out_pipe[0], 0, O_NONBLOCK);
    set_flags(err_pipe[0], 0, O_NONBLOCK);

    const std::int64_t deadline = now_ms() + timeout_ms;
    bool out_open = true, err_open = true;
    // The end of the program alone is not enough: output may still be in the pipes, so both must
    // also be at their end.
    while (now_ms() < deadline && (out_open || err_open || !run.status.ended)) {
        struct pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                                {err_open ? err_pipe[0] : -1, POLLIN, 0},
                                {master, POLLIN, 0}};
        poll(fds, 3, 10);
        char buffer[4096];
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // What comes from the master is read and dropped, so that the program does not block
            // on a full terminal.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0 && i == 0) run.out.append(buffer, static_cast<std::size_t>(n));
            if (n > 0 && i == 1) run.err.append(buffer, static_cast<std::size_t>(n));
            // poll has reported this descriptor, so a read without data is taken as its end.
            if (n <= 0 && i == 0) out_open = false;
            if (n <= 0 && i == 1) err_open = false;
        }
        int wait_status = 0;
        if (!run.status.ended && waitpid(pid, &wait_status, WNOHANG) == pid) {
            run.status = status_of(wait_status);
        }
    }
    // Time ran out: the program is killed and reaped, but `ended` stays unset so that the test can
    // tell.
    if (!run.status.ended) {
        kill(pid, SIGKILL);
        int ignored = 0;
        waitpid(pid, &ignored, 0);
    }
    if (slave >= 0) {
        struct termios after {};
        tcgetattr(slave, &after);
        run.mode_unchanged = same_mode(before, after);
        close(slave);
        close(master);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
}

bool screens_look_same(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The foreground of a blank does not show, so two blanks in colours 7 and 4 are alike
        // while two letters are not. Background, bold and blink count for blanks too.
        if (a[i].text != b[i].text || a[i].bg != b[i].bg || a[i].blink != b[i].blink ||
            a[i].bold != b[i].bold || (a[i].text != " " && a[i].fg != b[i].fg)) {
            return false;
        }
    }
    return true;
}

std::string wine_prefix(const std::string& default_prefix) {
    const char* prefix = std::getenv("WINEPREFIX");
    // A variable that is set but empty counts as not set.
    return prefix != nullptr && *prefix != '\0' ? prefix : default_prefix;
}

SessionOptions wine_session(const std::string& wine, const std::string& exe,
                            const std::string& working_dir, const std::string& prefix) {
    SessionOptions options;
    // Started by execve without a PATH search, so `wine` has to be a path.
    options.binary = wine;
    options.arguments = {exe};
    options.working_dir = working_dir;
    // The prefix is passed on here because the base environment does not carry WINEPREFIX over
    // from the test. The second entry turns Wine's debug messages off, which would otherwise mix
    // with the screen.
    options.environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
    return options;
}

}  // namespace jx::e2e
