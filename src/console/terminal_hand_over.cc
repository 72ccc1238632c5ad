// The hand-over of the real terminal to a child program and the taking back after it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/foreground.h"
#include "console/terminal_real.h"
#include "console/terminal_sequences.h"
#include "console/terminal_signals.h"

namespace jx {

// A program may leave the terminal's open file, which it shares with the system,
// non-blocking; the system's own reads and writes on it wait again. The flag belongs to the
// open file, so each file is looked at once, by one of its descriptors.
void RealTerminal::clear_non_blocking() const {
    for (int fd : m_own_files) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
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

void RealTerminal::hand_over(const Screen& screen, const CursorState& cursor, int beeps) {
    // A report still on its way is the system's: the child does not read it.
    await_report(-1);
    // The child starts with ASCII characters, plain colours and the cursor shown as an underline.
    std::string out;
    frame(screen, cursor, beeps, out);
    m_display.renderer().ensure_ascii_set(out);
    out += seq::kResetColours;
    out += seq::kUnderlineCursor;
    out += seq::kShowCursor;
    write_all(out);
    m_foreground_at_hand_over = tcgetpgrp(STDIN_FILENO) == getpgrp();
    tcsetattr(STDIN_FILENO, mode_change_when(m_found_mode), &m_found_mode);
    process_signals::ignore_interrupt();
}

// Asks for the cursor position with a device status report; the report is taken out of the
// input when it comes (`await_report`).
void RealTerminal::ask_cursor_position() {
    write_all(std::string(seq::kAskPosition));
    m_report_awaited = true;
    m_report_deadline = now_ms() + kReportTimeoutMs;
    m_report_bytes.clear();
    m_report = TakeBack{};
}

// Reads what the terminal sends while the cursor report is awaited, for up to `wait_ms` (-1:
// until the report's time is up), and takes the report out. The keys typed before and after
// it are decoded, in the order they came, once it has come or its time is up.
void RealTerminal::await_report(int wait_ms) {
    while (m_report_awaited) {
        const std::uint64_t now = now_ms();
        if (now >= m_report_deadline) {
            end_report_wait();
            return;
        }
        const int left = static_cast<int>(m_report_deadline - now);
        const bool bounded = wait_ms >= 0 && wait_ms < left;
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        const int got = poll(&fd, 1, bounded ? wait_ms : left);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) {
            if (bounded) return;  // still on its way
            continue;
        }
        if (got < 0 || (fd.revents & POLLIN) == 0) {
            end_report_wait();  // the terminal is gone: the next read sees it
            return;
        }
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            end_report_wait();  // an end of input stays for the next read to see
            return;
        }
        m_report_bytes.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0, end = 0;
        int row = 0, col = 0;
        if (find_position_report(m_report_bytes, start, end, row, col)) {
            m_report.position_known = true;
            m_report.row = std::min(row, Screen::kRows);
            m_report.col = std::min(col, Screen::kCols);
            m_report_bytes.erase(start, end - start);
            end_report_wait();
        }
    }
}

// Stops holding the input for the cursor report: what came meanwhile becomes keys.
void RealTerminal::end_report_wait() {
    m_report_awaited = false;
    if (!m_report_bytes.empty()) {
        std::vector<Key> keys;
        m_decoder.feed(m_report_bytes, now_ms(), keys);
        m_display.keep_early_keys(keys);
    }
    m_report_bytes.clear();
}

TakeBack RealTerminal::await_position() {
    await_report(-1);
    return m_report;
}

// Takes the keys typed while the child had the terminal: they wait in its input, mapped by
// the terminal's own mode, which turned Enter into a line feed (ICRNL) and a line feed into
// a carriage return (INLCR). That is undone, so that each key acts as it was typed; what is
// typed from now on arrives raw.
void RealTerminal::take_typed_ahead() {
    const tcflag_t mode = m_found_mode.c_iflag;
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
    if (!bytes.empty()) {
        std::vector<Key> keys;
        m_decoder.feed(bytes, now_ms(), keys);
        m_display.keep_early_keys(keys);
    }
}

// Makes the system's process group the terminal's foreground again, after a child that took
// it (an interactive shell) ended without giving it back.
void RealTerminal::reclaim_foreground() const {
    if (!m_foreground_at_hand_over || tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
    take_foreground_back();
}

TakeBack RealTerminal::reclaim() {
    clear_non_blocking();
    reclaim_foreground();
    process_signals::catch_interrupt();
    enter_raw();
    take_typed_ahead();
    TakeBack back;
    back.size_changed = m_display.take_back_size(window_size());
    if (back.size_changed) return back;
    ask_cursor_position();
    back.position_asked = true;
    return back;
}

}  // namespace jx
