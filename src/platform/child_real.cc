// Starting child programs on the host: vfork and exec with a clean signal state and no
// inherited descriptors, exec failures reported back through a close-on-exec pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/foreground.h"
#include "platform/child.h"
#include "platform/command.h"
#include "platform/host_fs.h"

namespace jx {

namespace {

// The process group of the child that runs now, 0 when none; read by signal handlers.
volatile sig_atomic_t g_running_group = 0;
// Did the child's group get the terminal's foreground?
volatile sig_atomic_t g_group_has_terminal = 0;

// The file `program` names: itself when it holds a slash, otherwise the first executable
// of that name along PATH, whose relative entries are taken from `dir`. Empty when there
// is none.
std::string find_program(const std::string& program, const std::string& path_value,
                         const std::string& dir) {
    if (program.find('/') != std::string::npos) return program;
    return search_path(path_value, dir, [&](const std::string& host_dir) {
        std::string candidate = host_path_in(host_dir, program);
        return ::access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
    });
}

// The highest descriptor number worth marking in the child when close_range is missing.
// Async-signal-safe.
int descriptor_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return static_cast<int>(limit.rlim_cur);
}

// What the child is started with, made ready before the vfork.
struct ChildSetUp {
    const char* path;
    char* const* argv;
    const char* dir;
    int report_fd;
    // The signals the system catches or ignores, which the child gets back at their defaults.
    const int* signals;
    std::size_t signal_count;
    bool take_terminal;
};

// In the child after vfork: only async-signal-safe calls, and no memory of the parent
// written but the stack below the parent's (and errno, which the parent does not look at
// once a child ran). Never returns. The child leads a process group of its own, which gets
// the terminal's foreground when the system had it (every signal is still blocked here,
// SIGTTOU too).
[[noreturn]] void exec_child(const ChildSetUp& set_up) {
    ::setpgid(0, 0);
    if (set_up.take_terminal) ::tcsetpgrp(STDIN_FILENO, ::getpid());

    // Every signal the system changed back to its default action, none blocked. A caught
    // signal would go back to its default with the exec anyway, but no handler of the system
    // may run here once the mask is cleared, and an ignored one would stay ignored. The
    // others are as the system found them.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < set_up.signal_count; ++i) {
        ::sigaction(set_up.signals[i], &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Nothing but standard input, output and error crosses the exec; the report pipe
    // closes with it, which tells the parent the exec worked.
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
#endif
    {
        const int fd_limit = descriptor_limit();
        for (int fd = 3; fd < fd_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    int err = 0;
    if (::chdir(set_up.dir) != 0) {
        err = errno;
    } else {
        ::execve(set_up.path, set_up.argv, environ);
        err = errno;
    }
    while (::write(set_up.report_fd, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Starts the child, which runs `exec_child`: its pid, or -1 with errno telling why. The
// child borrows this process's memory until it has started the program (or failed to), so
// nothing is copied for it. Kept apart so that nothing of the caller lives across the vfork.
[[gnu::noinline]] pid_t start_child(const ChildSetUp& set_up) {
    pid_t pid = ::vfork();
    if (pid == 0) exec_child(set_up);
    return pid;
}

// How long a child that was hung up because the system is ending may take to go before the
// system stops waiting for it.
constexpr int kGraceMs = 200;

std::int64_t monotonic_ms() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Catching SIGCHLD wakes the wait when the child ends or stops. The handler is installed
// once, with the first child runner, and stays: SIGCHLD comes only from the system's own
// children, and calls it interrupts go on (SA_RESTART) or are asked again.
void on_child_signal(int /*signo*/) {}

void catch_child_signal() {
    struct sigaction action {};
    action.sa_handler = on_child_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &action, nullptr);
}

// The signal masks of a launch. The child is started with every signal blocked, so that no
// handler of the system runs in it before it has reset them. It is waited for with SIGCHLD,
// SIGHUP and SIGTERM blocked but while the wait sleeps (SIGHUP and SIGTERM only where they
// were not blocked before), so that none of them comes between a look at the child and the
// sleep, and with SIGTTOU blocked, so that the system may take the terminal's foreground
// back. The mask before is restored afterwards.
class WaitSignals {
  public:
    WaitSignals() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_saved_mask);
        m_wait_mask = m_saved_mask;
        for (int signo : {SIGCHLD, SIGHUP, SIGTERM, SIGTTOU}) sigaddset(&m_wait_mask, signo);
        m_sleep_mask = m_saved_mask;
        sigdelset(&m_sleep_mask, SIGCHLD);
    }
    ~WaitSignals() { ::pthread_sigmask(SIG_SETMASK, &m_saved_mask, nullptr); }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    // The child has started (or could not be): from every signal blocked to the wait's mask.
    void started() const { ::pthread_sigmask(SIG_SETMASK, &m_wait_mask, nullptr); }

    // Sleeps until a signal is caught, `terminal` (when its descriptor is not -1) hangs up,
    // or `timeout_ms` passes (-1: no limit). A terminal that hung up is watched no more.
    void sleep(struct pollfd& terminal, int timeout_ms) const {
        struct timespec limit {
            timeout_ms / 1000, (timeout_ms % 1000) * 1000000L
        };
        if (::ppoll(&terminal, 1, timeout_ms < 0 ? nullptr : &limit, &m_sleep_mask) > 0 &&
            terminal.revents != 0) {
            terminal.fd = -1;
        }
    }

  private:
    sigset_t m_saved_mask{};
    sigset_t m_wait_mask{};
    sigset_t m_sleep_mask{};
};

// Takes the child's end if it has come: true, with `end` telling how it ended (or nothing
// when there is no child left to wait for). A child stopped by the terminal's suspend key
// has nobody to resume it (the system offers no job control), so its group is continued at
// once.
bool reap(pid_t pid, ChildEnd& end) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (got < 0) {
        if (errno == EINTR) return false;
        end = {};  // ECHILD: nothing left to wait for, and no end to tell
        return true;
    }
    if (got == 0) return false;
    if (WIFSTOPPED(status)) {
        ::kill(-pid, SIGCONT);
        return false;
    }
    if (WIFSIGNALED(status)) {
        end = {ChildEnd::How::kSignalled, WTERMSIG(status)};
    } else {
        end = {ChildEnd::How::kExited, WEXITSTATUS(status)};
    }
    return true;
}

// The system is ending: the child's group is hung up and given a moment to go. One that
// takes longer is left to end by itself; it counts as ended by the hang-up.
ChildEnd end_child(pid_t pid, const WaitSignals& signals) {
    end_running_child();
    struct pollfd nothing = {-1, 0, 0};
    const std::int64_t deadline = monotonic_ms() + kGraceMs;
    ChildEnd end{ChildEnd::How::kSignalled, SIGHUP};
    for (;;) {
        if (reap(pid, end)) return end;
        const std::int64_t left = deadline - monotonic_ms();
        if (left <= 0) return {ChildEnd::How::kSignalled, SIGHUP};
        signals.sleep(nothing, static_cast<int>(left));
    }
}

// Waits for the child to end and tells how it did, or until `must_end` holds, looked at
// whenever a signal arrives or the terminal hangs up.
ChildEnd wait_for(pid_t pid, bool on_terminal, const std::function<bool()>& must_end,
                  const WaitSignals& signals) {
    struct pollfd terminal = {on_terminal ? STDIN_FILENO : -1, 0, 0};
    ChildEnd end;
    for (;;) {
        if (reap(pid, end)) return end;
        if (must_end && must_end()) return end_child(pid, signals);
        signals.sleep(terminal, -1);
    }
}

class RealChildRunner : public ChildRunner {
  public:
    RealChildRunner(std::function<bool()> must_end, const std::vector<int>& changed_signals)
        : m_must_end(std::move(must_end)), m_own_group(::getpgrp()) {
        for (int signo : changed_signals) {
            if (signo != SIGKILL && signo != SIGSTOP && signo != SIGCHLD) {
                m_reset_signals.push_back(signo);
            }
        }
        m_reset_signals.push_back(SIGCHLD);
        catch_child_signal();
    }

    ChildEnd run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir) override {
        std::string path = find_program(program, environment("PATH"), dir);
        if (path.empty()) raise_error(kIllegalFunctionCall, program);

        std::vector<std::string> words;
        words.push_back(program);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            const int err = errno;
            const ErrorSubject* subject = ErrorSubject::innermost();
            raise_error(err == EMFILE || err == ENFILE ? kTooManyFiles
                        : err == ENOMEM                ? kOutOfMemory
                                                       : kIllegalFunctionCall,
                        subject != nullptr ? subject->host_text() : program, err);
        }

        // The child gets the terminal when the system holds its foreground. Standard input
        // is a terminal when it has a foreground group; asked only when it has none.
        const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
        const bool take_terminal = foreground >= 0 && foreground == m_own_group;
        const bool on_terminal = foreground >= 0 || ::isatty(STDIN_FILENO) != 0;

        const ChildSetUp set_up = {.path = path.c_str(),
                                   .argv = argv.data(),
                                   .dir = dir.c_str(),
                                   .report_fd = report[1],
                                   .signals = m_reset_signals.data(),
                                   .signal_count = m_reset_signals.size(),
                                   .take_terminal = take_terminal};
        std::optional<WaitSignals> signals(std::in_place);
        pid_t pid = start_child(set_up);
        int fork_error = errno;
        if (pid > 0) {
            // Done on both sides, so that the group is there whichever runs first; with
            // every signal blocked, SIGTTOU cannot stop the system here.
            ::setpgid(pid, pid);
            if (take_terminal) ::tcsetpgrp(STDIN_FILENO, pid);
            g_group_has_terminal = take_terminal;
            g_running_group = pid;
            signals->started();
        }
        ::close(report[1]);

        if (pid < 0) {
            signals.reset();
            ::close(report[0]);
            raise_error(
                fork_error == ENOMEM || fork_error == EAGAIN ? kOutOfMemory : kIllegalFunctionCall,
                program, fork_error);
        }

        int exec_error = 0;
        ssize_t got = 0;
        do {
            got = ::read(report[0], &exec_error, sizeof exec_error);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        const ChildEnd end = wait_for(pid, on_terminal, m_must_end, *signals);
        // The terminal first: a crash in between still finds the group and takes it back.
        // SIGTTOU is blocked still.
        if (g_group_has_terminal) ::tcsetpgrp(STDIN_FILENO, m_own_group);
        g_running_group = 0;
        g_group_has_terminal = 0;
        signals.reset();
        if (got == static_cast<ssize_t>(sizeof exec_error)) {
            raise_error(exec_error == ENOMEM ? kOutOfMemory : kIllegalFunctionCall, program,
                        exec_error);
        }
        return end;
    }

    std::string environment(const std::string& name) override {
        const char* value = std::getenv(name.c_str());
        return value == nullptr ? std::string() : std::string(value);
    }

  private:
    std::function<bool()> m_must_end;
    pid_t m_own_group;  // the system's process group, which never changes
    std::vector<int> m_reset_signals;
};

}  // namespace

void end_running_child() {
    const pid_t group = g_running_group;
    if (group <= 0) return;
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);
    if (g_group_has_terminal) take_foreground_back();
}

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself, the ones below being open.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0) return;
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

std::unique_ptr<ChildRunner> make_real_child_runner(std::function<bool()> must_end,
                                                    const std::vector<int>& changed_signals) {
    return std::make_unique<RealChildRunner>(std::move(must_end), changed_signals);
}

}  // namespace jx
