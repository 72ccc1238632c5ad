#include "console/terminal_real.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errors.h"
#include "console/locale_charset.h"
#include "console/terminal_sequences.h"
#include "console/terminal_signals.h"

namespace jx {

namespace {

// Waits until the terminal takes output again, after a write that would have blocked (a
// program that shares the terminal left it non-blocking); false when the terminal is gone
// (a hang-up) or the program is ending.
bool wait_until_writable() {
    for (;;) {
        if (process_signals::ending()) return false;
        const int wake = process_signals::wake_fd();
        struct pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {wake, POLLIN, 0}};
        int got = poll(fds, wake >= 0 ? 2 : 1, -1);
        if (got < 0 && errno != EINTR) return false;
        if (got <= 0) continue;
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
        if ((fds[0].revents & POLLOUT) != 0) return true;
        // A signal: its flag stays set for the input's next look, the pipe is emptied.
        process_signals::drain_wake();
    }
}

// Does `fd` share standard input's open file, and so its non-blocking flag? Told by turning
// the flag over on standard input and looking at `fd`'s; standard input is left as it was.
bool shares_input_file(int fd) {
    const int in = fcntl(STDIN_FILENO, F_GETFL);
    const int other = fcntl(fd, F_GETFL);
    if (in < 0 || other < 0 || ((in ^ other) & O_NONBLOCK) != 0) return false;
    if (fcntl(STDIN_FILENO, F_SETFL, in ^ O_NONBLOCK) != 0) return false;
    const int turned = fcntl(fd, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, in);
    return turned >= 0 && ((turned ^ other) & O_NONBLOCK) != 0;
}

}  // namespace

// How to set the terminal's mode `to`, the mode it is in being the one it was found in or
// raw mode. The bytes written before went into the terminal's queue already converted by the
// mode they were written in, and the input keeps what was typed either way, so the change
// waits for the queue to be sent only when it changes the line itself (character size,
// parity, speed).
int RealTerminal::mode_change_when(const struct termios& to) const {
    const bool same_line = to.c_cflag == m_found_mode.c_cflag &&
                           cfgetispeed(&to) == cfgetispeed(&m_found_mode) &&
                           cfgetospeed(&to) == cfgetospeed(&m_found_mode);
    return same_line ? TCSANOW : TCSADRAIN;
}

RealTerminal::RealTerminal(CharsetMode mode, Converters converters) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw NotATerminal();
    const std::string codeset = locale_codeset(converters);
    m_display.use_charset(codeset, mode, converters);
    m_decoder.set_charset(KeyCharset::for_codeset(codeset, converters));
    if (tcgetattr(STDIN_FILENO, &m_found_mode) != 0) throw NotATerminal();
    m_own_files.push_back(STDIN_FILENO);
    if (!shares_input_file(STDOUT_FILENO)) m_own_files.push_back(STDOUT_FILENO);
    if (isatty(STDERR_FILENO) && !shares_input_file(STDERR_FILENO)) {
        m_own_files.push_back(STDERR_FILENO);
    }
    process_signals::remember_mode(m_found_mode, m_display.renderer().glyphs().uses_dec());
    process_signals::install();
    enter_raw();
    query_size();
}

RealTerminal::~RealTerminal() {
    if (!m_restored) {
        await_report(-1);
        std::string out(seq::kPlainState);
        if (m_display.renderer().glyphs().uses_dec()) out += seq::kAsciiSet;
        write_all(out);
        tcsetattr(STDIN_FILENO, TCSADRAIN, &m_found_mode);
    }
    process_signals::forget_mode();
}

// Raw mode: no echo, no line editing, no signal keys, no flow control, no output
// processing, reads that return what is there.
void RealTerminal::enter_raw() {
    struct termios raw = m_found_mode;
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

// The terminal's size, or 80x25 when it tells none.
TerminalSize RealTerminal::window_size() const {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return TerminalSize{size.ws_row, size.ws_col};
    }
    return TerminalSize{};
}

void RealTerminal::query_size() { m_display.set_size(window_size()); }

void RealTerminal::write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_writable()) return;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (process_signals::end_pending()) return;  // ending: do not wait on a stall
            continue;
        }
        if (n <= 0) return;  // the terminal is gone; a hang-up will end the program
        done += static_cast<std::size_t>(n);
    }
    m_bytes_written += bytes.size();
}

// The bytes that bring the display in line with `screen` and `cursor`, with `beeps` beeps.
void RealTerminal::frame(const Screen& screen, const CursorState& cursor, int beeps,
                         std::string& out) {
    m_display.frame(screen, cursor, beeps, now_ms(), out);
}

void RealTerminal::present(const Screen& screen, const CursorState& cursor, int beeps) {
    std::string out;
    frame(screen, cursor, beeps, out);
    if (!out.empty()) write_all(out);
}

std::uint64_t RealTerminal::now_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// The events the signal handlers have noted since the last call; a resize asks the
// terminal's new size.
unsigned RealTerminal::take_signal_events() {
    const unsigned events = process_signals::take_events();
    if ((events & kEventResize) != 0) query_size();
    return events;
}

bool RealTerminal::must_end() {
    if (process_signals::end_pending()) return true;
    struct pollfd fd = {STDIN_FILENO, 0, 0};
    if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        process_signals::note_hang_up();
        return true;
    }
    return false;
}

// Waits up to `wait_ms` for terminal input or a signal; `input` tells whether input is
// there. False when the terminal cannot be waited on any more.
bool RealTerminal::poll_input(int wait_ms, bool& input) {
    const int wake = process_signals::wake_fd();
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    int got = poll(fds, wake >= 0 ? 2 : 1, wait_ms);
    if (got < 0 && errno != EINTR) return false;
    if (got > 0 && (fds[1].revents & POLLIN)) process_signals::drain_wake();
    input = got > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return true;
}

// Does the terminal show the notice that it is too small? A resize already signalled
// counts at once (the event itself is still reported), so that keys read after the window
// grew go by its new size.
bool RealTerminal::notice_shows() {
    if (process_signals::resize_pending()) query_size();
    return m_display.too_small();
}

// Keys typed while the notice shows are dropped, those kept from a wait for a cursor report
// or typed while a child ran too: no key acts on a screen the user cannot see. Only Q,
// typed once the notice is on the terminal, acts: it ends the program as Q at the main menu
// does, through the way out every end takes (the terminal restored by its owner).
unsigned RealTerminal::read_input(int timeout_ms, std::vector<Key>& keys) {
    std::size_t first = keys.size();
    if (m_report_awaited) {
        // The keys typed before the report was asked for (while a child ran) come at once,
        // those typed after it once the report is out of the way.
        const std::uint64_t asked = now_ms();
        await_report(m_display.has_early_keys() ? 0 : timeout_ms);
        if (m_report_awaited) {
            m_display.hand_on_early_keys(keys, [this] { return notice_shows(); });
            return take_signal_events();
        }
        const auto spent = static_cast<int>(now_ms() - asked);
        if (timeout_ms > 0) timeout_ms = std::max(0, timeout_ms - spent);
    }
    if (m_display.hand_on_early_keys(keys, [this] { return notice_shows(); })) timeout_ms = 0;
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
        if (m_display.beep_pending()) {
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
                if (m_decoder.dropped() != dropped) m_display.note_dropped();
            }
        }
        m_decoder.expire(now_ms(), keys);
        if (hidden) m_display.drop_hidden_keys(keys, first);
        if (keys.size() > first) continue;  // report the keys (and any signal) at once
        if (timeout_ms >= 0 && now_ms() - start >= static_cast<std::uint64_t>(timeout_ms)) {
            if (process_signals::events_pending()) continue;
            return 0;
        }
    }
}

// Sounds the beep of characters dropped from the input, which no frame has sounded yet.
void RealTerminal::sound_pending_beep() {
    if (m_display.beep_sounds(0, now_ms())) write_all("\a");
}

unsigned RealTerminal::wait_input(int timeout_ms, bool& ready) {
    if (m_report_awaited && !m_display.has_early_keys()) {
        // The report is no input to wake for: it is read and taken out first.
        const std::uint64_t asked = now_ms();
        await_report(timeout_ms);
        if (m_report_awaited) {
            ready = false;
            return take_signal_events();
        }
        const auto spent = static_cast<int>(now_ms() - asked);
        if (timeout_ms > 0) timeout_ms = std::max(0, timeout_ms - spent);
    }
    if (notice_shows()) {
        return m_display.wait_while_hidden(
            ready, [&](std::vector<Key>& typed) { return read_input(timeout_ms, typed); });
    }
    ready = m_display.has_early_keys() || m_decoder.ms_until_expiry(now_ms()) >= 0;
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

void RealTerminal::restore(const Screen& screen) {
    if (m_restored) return;
    std::string out;
    // The cursor is left after what a child printed last, and its report goes to nobody else.
    await_report(-1);
    if (position_pending()) {
        Screen settled = screen;
        settle_position(settled);
        m_display.renderer().finish(settled, out);
    } else {
        m_display.renderer().finish(screen, out);
    }
    write_all(out);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &m_found_mode);
    m_restored = true;
}

}  // namespace jx
