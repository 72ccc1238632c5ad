// The hand-over of the real terminal to a child program and the taking back after it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "base/foreground.h"
#include "console/terminal_real.h"
#include "console/terminal_sequences.h"
#include "console/terminal_signals.h"

namespace jx {

namespace {

// A program may leave the terminal's open file, which it shares with the system,
// non-blocking; the system's own reads and writes on it wait again.
void clear_non_blocking() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fd == STDERR_FILENO && !isatty(fd)) continue;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

}  // namespace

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

void RealTerminal::hand_over() {
    // The child starts with ASCII characters, plain colours and the cursor shown as an underline.
    std::string out;
    m_renderer.ensure_ascii_set(out);
    out += seq::kResetColours;
    out += seq::kUnderlineCursor;
    out += seq::kShowCursor;
    write_all(out);
    m_foreground_at_hand_over = tcgetpgrp(STDIN_FILENO) == getpgrp();
    tcsetattr(STDIN_FILENO, mode_change_when(m_found_mode), &m_found_mode);
    process_signals::ignore_interrupt();
}

// Reads the cursor position with a device status report, keeping any keys typed
// meanwhile for later.
bool RealTerminal::read_cursor_position(int& row, int& col) {
    write_all(std::string(seq::kAskPosition));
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
    if (!bytes.empty()) m_decoder.feed(bytes, now_ms(), m_early_keys);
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
    int rows = m_rows, cols = m_cols;
    query_size();
    back.size_changed = rows != m_rows || cols != m_cols;
    if (back.size_changed) {
        m_renderer.forget_terminal();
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

}  // namespace jx
