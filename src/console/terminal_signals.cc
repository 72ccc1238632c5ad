#include "console/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "console/terminal.h"
#include "console/terminal_sequences.h"

namespace jx::process_signals {

namespace {

// State the signal handlers need: they may only touch these.
struct termios g_saved_mode;
volatile sig_atomic_t g_mode_saved = 0;
volatile sig_atomic_t g_draws_dec = 0;  // the display switches to the DEC graphics set
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_got_interrupt = 0;
volatile sig_atomic_t g_got_hangup = 0;
volatile sig_atomic_t g_got_terminate = 0;
volatile sig_atomic_t g_got_resize = 0;
// A hang-up or SIGTERM came: the program is ending (stays set once the event is taken).
volatile sig_atomic_t g_ending = 0;
// Called first when the process crashes.
std::atomic<CrashHook> g_crash_hook{nullptr};
static_assert(std::atomic<CrashHook>::is_always_lock_free);

void write_text(std::string_view text) {
    ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
}

void restore_mode_now() {
    if (g_mode_saved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
        write_text(seq::kPlainState);
        if (g_draws_dec) write_text(seq::kAsciiSet);
    }
}

void on_signal(int signo) {
    int saved_errno = errno;
    switch (signo) {
        case SIGINT:
            g_got_interrupt = 1;
            break;
        case SIGHUP:
            g_got_hangup = 1;
            g_ending = 1;
            break;
        case SIGTERM:
            g_got_terminate = 1;
            g_ending = 1;
            break;
        case SIGWINCH:
            g_got_resize = 1;
            break;
        default:
            break;
    }
    if (g_signal_pipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

// A crash still leaves the terminal usable: run the crash hook (which ends the child that
// runs and takes the terminal back from it), restore the terminal, then die of the same
// signal.
void on_crash(int signo) {
    if (CrashHook hook = g_crash_hook.load()) hook();
    restore_mode_now();
    signal(signo, SIG_DFL);
    raise(signo);
}

void install_one(int signo, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signo, &action, nullptr);
}

// Every signal the program changes, and how. A child gets each of them back at its default
// (an ignored one would stay ignored across the exec).
enum class Use { kEvent, kIgnored, kCrash };
struct SignalUse {
    int signo;
    Use use;
};
constexpr SignalUse kSignalUses[] = {
    {SIGINT, Use::kEvent},
    {SIGHUP, Use::kEvent},
    {SIGTERM, Use::kEvent},
    {SIGWINCH, Use::kEvent},
    {SIGQUIT, Use::kIgnored},
    {SIGTSTP, Use::kIgnored},
    {SIGPIPE, Use::kIgnored},
    // A file-size limit is then a write's error (EFBIG), not the end of a save half made.
    {SIGXFSZ, Use::kIgnored},
    // Every other signal that would end the process restores the terminal first.
    {SIGSEGV, Use::kCrash},
    {SIGBUS, Use::kCrash},
    {SIGFPE, Use::kCrash},
    {SIGILL, Use::kCrash},
    {SIGABRT, Use::kCrash},
    {SIGTRAP, Use::kCrash},
    {SIGSYS, Use::kCrash},
    {SIGXCPU, Use::kCrash},
    {SIGUSR1, Use::kCrash},
    {SIGUSR2, Use::kCrash},
    {SIGALRM, Use::kCrash},
    {SIGVTALRM, Use::kCrash},
    {SIGPROF, Use::kCrash},
};

}  // namespace

void set_crash_hook(CrashHook hook) { g_crash_hook.store(hook); }

void install() {
    if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
    for (const SignalUse& signal : kSignalUses) {
        install_one(signal.signo, signal.use == Use::kEvent     ? on_signal
                                  : signal.use == Use::kIgnored ? SIG_IGN
                                                                : on_crash);
    }
}

std::vector<int> changed() {
    std::vector<int> signals;
    for (const SignalUse& signal : kSignalUses) signals.push_back(signal.signo);
    return signals;
}

// SIGQUIT is ignored all the time.
void ignore_interrupt() { install_one(SIGINT, SIG_IGN); }
void catch_interrupt() { install_one(SIGINT, on_signal); }

void remember_mode(const struct termios& mode, bool draws_dec) {
    g_draws_dec = draws_dec ? 1 : 0;
    g_saved_mode = mode;
    g_mode_saved = 1;
}

void forget_mode() { g_mode_saved = 0; }

unsigned take_events() {
    unsigned events = 0;
    if (g_got_interrupt) {
        g_got_interrupt = 0;
        events |= kEventInterrupt;
    }
    if (g_got_hangup) {
        g_got_hangup = 0;
        events |= kEventHangup;
    }
    if (g_got_terminate) {
        g_got_terminate = 0;
        events |= kEventTerminate;
    }
    if (g_got_resize) {
        g_got_resize = 0;
        events |= kEventResize;
    }
    return events;
}

bool events_pending() { return g_got_interrupt || g_got_hangup || g_got_terminate || g_got_resize; }
bool resize_pending() { return g_got_resize != 0; }
bool end_pending() { return g_got_hangup || g_got_terminate; }
void note_hang_up() { g_got_hangup = 1; }
bool ending() { return g_ending != 0; }

int wake_fd() { return g_signal_pipe[0]; }

void drain_wake() {
    if (g_signal_pipe[0] < 0) return;
    char drain[64];
    while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {
    }
}

}  // namespace jx::process_signals
