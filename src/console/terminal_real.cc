#include "console/terminal_real.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/errors.h"
#include "console/locale_charset.h"

namespace jx {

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
// Did the system's process group hold the terminal's foreground when a child got it?
bool g_foreground_at_hand_over = false;
// Called first when the process crashes.
std::atomic<RealTerminal::CrashHook> g_crash_hook{nullptr};
static_assert(std::atomic<RealTerminal::CrashHook>::is_always_lock_free);

constexpr char kPlainState[] = "\x1b[0m\x1b[r\x1b[0 q\x1b[?25h";
constexpr char kAsciiSet[] = "\x1b(B";

void restore_mode_now() {
    if (g_mode_saved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
        ssize_t ignored = write(STDOUT_FILENO, kPlainState, sizeof kPlainState - 1);
        if (g_draws_dec) ignored = write(STDOUT_FILENO, kAsciiSet, sizeof kAsciiSet - 1);
        (void)ignored;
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
    if (RealTerminal::CrashHook hook = g_crash_hook.load()) hook();
    restore_mode_now();
    signal(signo, SIG_DFL);
    raise(signo);
}

// Is one of the keys from `first` on Q or q, the notice's quit key?
bool asks_to_quit(const std::vector<Key>& keys, std::size_t first) {
    for (std::size_t i = first; i < keys.size(); ++i) {
        if (keys[i] == Key::character('Q') || keys[i] == Key::character('q')) return true;
    }
    return false;
}

void install(int signo, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signo, &action, nullptr);
}

// Makes the system's process group the terminal's foreground again, after a child that took
// it (an interactive shell) ended without giving it back. Blocking SIGTTOU lets a process
// outside the foreground do that.
void reclaim_foreground() {
    if (!g_foreground_at_hand_over || tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// Waits until the terminal takes output again, after a write that would have blocked (a
// program that shares the terminal left it non-blocking); false when the terminal is gone
// (a hang-up) or the program is ending.
bool wait_until_writable() {
    for (;;) {
        if (g_ending) return false;
        struct pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {g_signal_pipe[0], POLLIN, 0}};
        int got = poll(fds, g_signal_pipe[0] >= 0 ? 2 : 1, -1);
        if (got < 0 && errno != EINTR) return false;
        if (got <= 0) continue;
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
        if ((fds[0].revents & POLLOUT) != 0) return true;
        // A signal: its flag stays set for the input's next look, the pipe is emptied.
        char drain[64];
        while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {
        }
    }
}

// A program may leave the terminal's open file, which it shares with the system,
// non-blocking; the system's own reads and writes on it wait again.
void clear_non_blocking() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fd == STDERR_FILENO && !isatty(fd)) continue;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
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

void install_handlers() {
    for (const SignalUse& signal : kSignalUses) {
        install(signal.signo, signal.use == Use::kEvent     ? on_signal
                              : signal.use == Use::kIgnored ? SIG_IGN
                                                            : on_crash);
    }
}

// How to set the terminal's mode `to`, the mode it is in being the one it was found in or
// raw mode. The bytes written before went into the terminal's queue already converted by the
// mode they were written in, and the input keeps what was typed either way, so the change
// waits for the queue to be sent only when it changes the line itself (character size,
// parity, speed).
int mode_change_when(const struct termios& to) {
    const bool same_line = to.c_cflag == g_saved_mode.c_cflag &&
                           cfgetispeed(&to) == cfgetispeed(&g_saved_mode) &&
                           cfgetospeed(&to) == cfgetospeed(&g_saved_mode);
    return same_line ? TCSANOW : TCSADRAIN;
}

}  // namespace

std::vector<int> RealTerminal::changed_signals() {
    std::vector<int> signals;
    for (const SignalUse& signal : kSignalUses) signals.push_back(signal.signo);
    return signals;
}

RealTerminal::RealTerminal(CharsetMode mode, Converters converters) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw NotATerminal();
    const std::string codeset = locale_codeset(converters);
    m_renderer.set_glyphs(GlyphTable::for_terminal(codeset, mode, converters));
    m_text_shown = terminal_text_for(codeset, mode, converters);
    m_decoder.set_charset(KeyCharset::for_codeset(codeset, converters));
    g_draws_dec = m_renderer.glyphs().uses_dec() ? 1 : 0;
    if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) throw NotATerminal();
    g_mode_saved = 1;
    if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
    install_handlers();
    enter_raw();
    query_size();
}

void RealTerminal::set_crash_hook(CrashHook hook) { g_crash_hook.store(hook); }

RealTerminal::~RealTerminal() {
    if (!m_restored) {
        write_all(g_draws_dec ? std::string(kPlainState) + kAsciiSet : kPlainState);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_mode);
    }
    g_mode_saved = 0;
}

// Raw mode: no echo, no line editing, no signal keys, no flow control, no output
// processing, reads that return what is there.
void RealTerminal::enter_raw() {
    struct termios raw = g_saved_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, mode_change_when(raw), &raw);
}

void RealTerminal::query_size() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        m_rows = size.ws_row;
        m_cols = size.ws_col;
    } else {
        m_rows = Screen::kRows;
        m_cols = Screen::kCols;
    }
    m_size_known = true;
    m_renderer.set_size(m_rows, m_cols);
}

void RealTerminal::write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_writable()) return;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (g_got_hangup || g_got_terminate) return;  // ending: do not wait on a stall
            continue;
        }
        if (n <= 0) return;  // the terminal is gone; a hang-up will end the program
        done += static_cast<std::size_t>(n);
    }
    m_bytes_written += bytes.size();
}

void RealTerminal::present(const Screen& screen, const CursorState& cursor, int beeps) {
    std::string out;
    m_renderer.render(screen, cursor, out);
    // A burst of refused keys sounds one beep, not a string of them: the characters dropped
    // while it was read included.
    if ((beeps > 0 || m_beep_pending) && starts_burst()) out += '\a';
    m_beep_pending = false;
    if (!out.empty()) write_all(out);
}

std::uint64_t RealTerminal::now_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// The events the signal handlers have noted since the last call.
unsigned RealTerminal::take_signal_events() {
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
        query_size();
        events |= kEventResize;
    }
    return events;
}

bool RealTerminal::must_end() {
    if (g_got_hangup || g_got_terminate) return true;
    struct pollfd fd = {STDIN_FILENO, 0, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        g_got_hangup = 1;
    }
    return g_got_hangup != 0;
}

// Waits up to `wait_ms` for terminal input or a signal; `input` tells whether input is
// there. False when the terminal cannot be waited on any more.
bool RealTerminal::poll_input(int wait_ms, bool& input) {
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    int got = poll(fds, g_signal_pipe[0] >= 0 ? 2 : 1, wait_ms);
    if (got < 0 && errno != EINTR) return false;
    if (got > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(g_signal_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    input = got > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return true;
}

// Does the terminal show the notice that it is too small? A resize already signalled
// counts at once (the event itself is still reported), so that keys read after the window
// grew go by its new size.
bool RealTerminal::notice_shows() {
    if (g_got_resize) query_size();
    return m_renderer.too_small();
}

// Keys typed while the notice shows are dropped, those kept from a wait for a cursor report
// or typed while a child ran too: no key acts on a screen the user cannot see. Only Q,
// typed once the notice is on the terminal, acts: it ends the program as Q at the main menu
// does, through the way out every end takes (the terminal restored by its owner).
unsigned RealTerminal::read_input(int timeout_ms, std::vector<Key>& keys) {
    std::size_t first = keys.size();
    if (!m_early_keys.empty()) {
        if (!notice_shows()) {
            keys.insert(keys.end(), m_early_keys.begin(), m_early_keys.end());
            timeout_ms = 0;
        }
        m_early_keys.clear();
    }
    const std::uint64_t start = now_ms();
    for (;;) {
        unsigned events = take_signal_events();
        if (events != 0 || keys.size() > first) return events;

        int wait = timeout_ms;
        if (timeout_ms >= 0) {
            std::uint64_t spent = now_ms() - start;
            wait = spent >= static_cast<std::uint64_t>(timeout_ms)
                       ? 0
                       : timeout_ms - static_cast<int>(spent);
        }
        int expiry = m_decoder.ms_until_expiry(now_ms());
        if (expiry >= 0 && (wait < 0 || expiry < wait)) wait = expiry;

        bool input = false;
        if (m_beep_pending) {
            // Characters dropped from the input beep once all that came with them is read.
            if (!poll_input(0, input)) return kEventHangup;
            if (!input && wait != 0) sound_pending_beep();
        }
        if (!input && !poll_input(wait, input)) return kEventHangup;
        // Keys go by the size when their bytes are read: typed while the notice shows, they
        // are dropped.
        const bool hidden = notice_shows();
        if (input) {
            char buffer[4096];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return kEventHangup;
            if (n > 0) {
                int dropped = m_decoder.dropped();
                m_decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ms(),
                               keys);
                if (m_decoder.dropped() != dropped) m_beep_pending = true;
            }
        }
        m_decoder.expire(now_ms(), keys);
        if (hidden) {
            const bool quit = m_renderer.notice_shown() && asks_to_quit(keys, first);
            keys.resize(first);
            if (quit) throw ProgramExit{1};
        }
        if (keys.size() > first) continue;  // report the keys (and any signal) at once
        if (timeout_ms >= 0 && now_ms() - start >= static_cast<std::uint64_t>(timeout_ms)) {
            if (g_got_interrupt || g_got_hangup || g_got_terminate || g_got_resize) continue;
            return 0;
        }
    }
}

// Sounds the beep of characters dropped from the input, which no frame has sounded yet.
void RealTerminal::sound_pending_beep() {
    m_beep_pending = false;
    if (starts_burst()) write_all("\a");
}

// Does a refusal now start a burst of its own? Input comes in pieces (a paste is read as
// the terminal hands it on), so refusals closer together than kBurstGapMs are one burst,
// which sounded its beep at its start.
bool RealTerminal::starts_burst() {
    const std::uint64_t now = now_ms();
    const bool starts = !m_refused_before || now - m_last_refusal_ms >= kBurstGapMs;
    m_refused_before = true;
    m_last_refusal_ms = now;
    return starts;
}

// Pushes character keys back into the terminal's input with TIOCSTI, which many kernels
// refuse; what cannot be pushed back is dropped.
void RealTerminal::give_back(const std::vector<Key>& keys) {
    std::string bytes;
    for (Key key : keys) {
        if (key.is_extended()) continue;
        if (key.ch == chr::kBackspace) {
            bytes += static_cast<char>(chr::kDelete);
        } else {
            bytes += m_decoder.charset().encode(key.ch);  // what the locale has for it
        }
    }
    for (char byte : bytes) {
        if (ioctl(STDIN_FILENO, TIOCSTI, &byte) != 0) return;
    }
}

unsigned RealTerminal::wait_input(int timeout_ms, bool& ready) {
    if (notice_shows()) {
        // What is typed now is read and dropped and ends no wait. Keys come back only when
        // the window grew meanwhile; they stay for whatever reads next.
        std::vector<Key> typed;
        unsigned events = read_input(timeout_ms, typed);
        m_early_keys.insert(m_early_keys.end(), typed.begin(), typed.end());
        ready = !typed.empty();
        return events;
    }
    ready = !m_early_keys.empty() || m_decoder.ms_until_expiry(now_ms()) >= 0;
    if (ready) return 0;
    const std::uint64_t start = now_ms();
    for (;;) {
        unsigned events = take_signal_events();
        if (events != 0) return events;
        int wait = timeout_ms;
        if (timeout_ms >= 0) {
            std::uint64_t spent = now_ms() - start;
            if (spent >= static_cast<std::uint64_t>(timeout_ms)) return 0;
            wait = timeout_ms - static_cast<int>(spent);
        }
        if (!poll_input(wait, ready)) return kEventHangup;
        if (ready && !notice_shows()) return 0;
        ready = false;  // the window shrank: the resize is reported next, then keys dropped
    }
}

void RealTerminal::hand_over() {
    // The child starts with ASCII characters, plain colours and the cursor shown as an underline.
    std::string out;
    m_renderer.ensure_ascii_set(out);
    out += "\x1b[0m\x1b[4 q\x1b[?25h";
    write_all(out);
    g_foreground_at_hand_over = tcgetpgrp(STDIN_FILENO) == getpgrp();
    tcsetattr(STDIN_FILENO, mode_change_when(g_saved_mode), &g_saved_mode);
    // SIGQUIT is ignored all the time.
    install(SIGINT, SIG_IGN);
}

// Reads the cursor position with a device status report, keeping any keys typed
// meanwhile for later.
bool RealTerminal::read_cursor_position(int& row, int& col) {
    write_all("\x1b[6n");
    std::string reply;
    const std::uint64_t deadline = now_ms() + 300;
    while (now_ms() < deadline) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        int wait = static_cast<int>(deadline - now_ms());
        if (poll(&fd, 1, wait) <= 0) break;
        char buffer[256];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0, end = 0;
        if (find_position_report(reply, start, end, row, col)) {
            m_decoder.feed(reply.substr(0, start) + reply.substr(end), now_ms(), m_early_keys);
            return true;
        }
    }
    m_decoder.feed(reply, now_ms(), m_early_keys);
    return false;
}

// Takes the keys typed while the child had the terminal: they wait in its input, mapped by
// the terminal's own mode, which turned Enter into a line feed (ICRNL) and a line feed into
// a carriage return (INLCR). That is undone, so that each key acts as it was typed; what is
// typed from now on arrives raw.
void RealTerminal::take_typed_ahead() {
    const tcflag_t mode = g_saved_mode.c_iflag;
    std::string bytes;
    for (;;) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
        char buffer[4096];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;  // an end of input stays for the next read to see
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    for (char& c : bytes) {
        if (c == '\n' && (mode & ICRNL) != 0) {
            c = '\r';
        } else if (c == '\r' && (mode & INLCR) != 0) {
            c = '\n';
        }
    }
    if (!bytes.empty()) m_decoder.feed(bytes, now_ms(), m_early_keys);
}

TakeBack RealTerminal::take_back() {
    clear_non_blocking();
    reclaim_foreground();
    install(SIGINT, on_signal);
    enter_raw();
    take_typed_ahead();
    TakeBack back;
    int rows = m_rows, cols = m_cols;
    query_size();
    back.size_changed = rows != m_rows || cols != m_cols;
    if (back.size_changed) {
        m_renderer.invalidate();
        return back;
    }
    m_renderer.forget_cells();
    int row = 0, col = 0;
    if (read_cursor_position(row, col)) {
        back.position_known = true;
        back.row = std::min(row, Screen::kRows);
        back.col = std::min(col, Screen::kCols);
    }
    return back;
}

void RealTerminal::restore(const Screen& screen) {
    if (m_restored) return;
    std::string out;
    m_renderer.finish(screen, out);
    write_all(out);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_mode);
    m_restored = true;
}

}  // namespace jx
