// The real terminal on a pseudo-terminal of its own, in a child process: keys typed while the
// window is too small for the screen (the notice shows) are dropped, whether the terminal is
// read or only waited on, and keys typed once the window has grown are taken as usual. After a
// child program, the cursor position the terminal is asked for is no key, whenever it comes.
#include "console/terminal_real.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace jx {
namespace {

// Sets the window size of the pseudo-terminal whose master side is `master`.
void set_size(int master, int rows, int cols) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &size);
}

// The master side of a new pseudo-terminal of `rows` x `cols`, and its slave's name; -1 when
// none could be had.
int open_pty(int rows, int cols, std::string& slave_name) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    slave_name = ptsname(master);
    set_size(master, rows, cols);
    return master;
}

// Ends a test's child process, if it has one, and reaps it.
void end_child(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// What the child saw in one call.
struct Report {
    unsigned events = 0;
    int keys = 0;
    int first_key = 0;
};

enum class Way { kRead, kWait };

// Takes input the chosen way until something comes: what came, as a report.
Report take(RealTerminal& term, Way way) {
    Report report;
    std::vector<Key> keys;
    if (way == Way::kRead) {
        report.events = term.read_input(-1, keys);
    } else {
        bool ready = false;
        report.events = term.wait_input(-1, ready);
        if (ready) report.events |= term.read_input(0, keys);
    }
    report.keys = static_cast<int>(keys.size());
    if (!keys.empty()) report.first_key = keys.front().ch;
    return report;
}

// The child: the pseudo-terminal's slave as its controlling terminal, standard input and
// output; a real terminal on it, then two reports of what the chosen way took.
[[noreturn]] void run_child(const char* slave_name, int report_fd, int go_fd, Way way) {
    setsid();
    int slave = open(slave_name, O_RDWR);
    if (slave < 0 || dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0) _exit(2);
    RealTerminal term;
    char byte = 'R';
    if (write(report_fd, &byte, 1) != 1 || read(go_fd, &byte, 1) != 1) _exit(3);
    for (int i = 0; i < 2; ++i) {
        Report report = take(term, way);
        if (write(report_fd, &report, sizeof report) != sizeof report) _exit(4);
    }
    _exit(0);
}

class SmallTerminalKeys : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        m_master = open_pty(20, 60, m_slave_name);
        ASSERT_GE(m_master, 0);
        m_slave = open(m_slave_name.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(m_slave, 0);
        int report[2], go[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(go), 0);
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            close(m_master);
            close(m_slave);
            run_child(m_slave_name.c_str(), report[1], go[0], GetParam());
        }
        close(report[1]);
        close(go[0]);
        m_report = report[0];
        m_go = go[1];
    }

    void TearDown() override {
        end_child(m_pid);
        for (int fd : {m_master, m_slave, m_report, m_go}) {
            if (fd >= 0) close(fd);
        }
    }

    void resize(int rows, int cols) { set_size(m_master, rows, cols); }

    void type(std::string_view bytes) {
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits, up to a deadline, until the terminal holds `count` bytes not yet read.
    bool unread_bytes_become(int count) {
        for (int tries = 0; tries < 5000; ++tries) {
            int unread = -1;
            if (ioctl(m_slave, FIONREAD, &unread) == 0 && unread == count) return true;
            usleep(1000);
        }
        return false;
    }

    // Reads `size` bytes of the child's reports, up to a deadline.
    bool receive(void* data, std::size_t size) {
        auto* bytes = static_cast<char*>(data);
        std::size_t got = 0;
        while (got < size) {
            struct pollfd fd = {m_report, POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0) return false;
            ssize_t n = read(m_report, bytes + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    int m_report = -1;
    int m_go = -1;
    pid_t m_pid = -1;
    std::string m_slave_name;
};

TEST_P(SmallTerminalKeys, AreDroppedUntilTheWindowGrows) {
    char ready = 0;
    ASSERT_TRUE(receive(&ready, 1));
    // Typed at 60x20 before the terminal is read: they wait in it until then.
    ASSERT_NO_FATAL_FAILURE(type("\rT\r"));
    ASSERT_TRUE(unread_bytes_become(3));
    ASSERT_EQ(write(m_go, "G", 1), 1);
    ASSERT_TRUE(unread_bytes_become(0));  // taken by the terminal, and dropped

    resize(25, 80);
    Report first;
    ASSERT_TRUE(receive(&first, sizeof first));
    EXPECT_EQ(first.events, static_cast<unsigned>(kEventResize));
    EXPECT_EQ(first.keys, 0) << "first key " << first.first_key;

    ASSERT_NO_FATAL_FAILURE(type("x"));
    Report second;
    ASSERT_TRUE(receive(&second, sizeof second));
    EXPECT_EQ(second.events, 0u);
    EXPECT_EQ(second.keys, 1);
    EXPECT_EQ(second.first_key, 'x');
}

INSTANTIATE_TEST_SUITE_P(ReadOrWait, SmallTerminalKeys, ::testing::Values(Way::kRead, Way::kWait),
                         [](const ::testing::TestParamInfo<Way>& param) {
                             return param.param == Way::kRead ? "Read" : "Wait";
                         });

// ---- the take-back ----

// What comes after a child program: the menu (the screen cleared, the child's cursor position
// not needed) or a line printed where the child left the cursor; or a look for keys at once,
// after a child that ran until a line was typed.
enum class After { kMenu, kLineAtTheCursor, kKeysTypedMeanwhile };

// What the terminal's owner saw after the take-back: the print position and the keys.
struct TakeBackReport {
    int row = 0;
    int col = 0;
    int keys = 0;
    std::uint8_t ch[4] = {};
    std::uint8_t scan[4] = {};
};

// The child: a real terminal on the slave, handed over and taken back as around a program;
// then the menu drawn, or the print position settled; then the keys that come.
[[noreturn]] void run_take_back(const char* slave_name, int report_fd, After after) {
    setsid();
    int slave = open(slave_name, O_RDWR);
    if (slave < 0 || dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0) _exit(2);
    RealTerminal term;
    Screen screen;
    term.hand_over(screen, CursorState{}, 0);
    if (after == After::kKeysTypedMeanwhile) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 5000) != 1) _exit(5);
    }
    term.take_back(screen);
    std::vector<Key> keys;
    if (after == After::kKeysTypedMeanwhile) {
        term.read_input(0, keys);
    } else if (after == After::kMenu) {
        term.drop_position();
        screen.clear();
        screen.print_text("MENU");
        term.present(screen, CursorState{}, 0);
    } else {
        term.settle_position(screen);
    }
    TakeBackReport report;
    report.row = screen.row();
    report.col = screen.col();
    while (after != After::kKeysTypedMeanwhile && keys.size() < 2) {
        const std::size_t before = keys.size();
        term.read_input(2000, keys);
        if (keys.size() == before) break;
    }
    if (after != After::kKeysTypedMeanwhile) term.read_input(100, keys);  // a key too many shows
    report.keys = static_cast<int>(keys.size());
    for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
        report.ch[i] = keys[i].ch;
        report.scan[i] = keys[i].scan;
    }
    if (write(report_fd, &report, sizeof report) != sizeof report) _exit(4);
    _exit(0);
}

class TakeBackTest : public ::testing::TestWithParam<After> {
  protected:
    void SetUp() override {
        std::string slave_name;
        m_master = open_pty(25, 80, slave_name);
        ASSERT_GE(m_master, 0);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            close(m_master);
            run_take_back(slave_name.c_str(), report[1], GetParam());
        }
        close(report[1]);
        m_report = report[0];
    }

    void TearDown() override {
        end_child(m_pid);
        for (int fd : {m_master, m_report}) {
            if (fd >= 0) close(fd);
        }
    }

    // Reads what the terminal's owner writes until `text` has come, for up to `timeout_ms`.
    bool output_shows(std::string_view text, int timeout_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (m_output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            struct pollfd fd = {m_master, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void type(std::string_view bytes) {
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    bool receive(TakeBackReport& report) {
        struct pollfd fd = {m_report, POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0) return false;
        return read(m_report, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    }

    int m_master = -1;
    int m_report = -1;
    pid_t m_pid = -1;
    std::string m_output;
};

// The terminal answers late, after a key, and in two pieces, with the report that reads as
// Shift+F3 (ESC [ 1 ; 2 R): the menu is out before the answer, the report is no key, the keys
// typed before and after it come in order, and a line printed at the print position goes
// where the report says the cursor is.
using CursorReport = TakeBackTest;
using CursorReportTypedAhead = TakeBackTest;

TEST_P(CursorReport, IsNoKeyAndHoldsUpNoFrameThatDoesNotNeedIt) {
    ASSERT_TRUE(output_shows("\x1b[6n", 5000));
    if (GetParam() == After::kMenu) {
        // Well under the report's time-out of 300 ms: the menu does not wait for it.
        EXPECT_TRUE(output_shows("MENU", 200)) << "the menu waited for the cursor report";
    }
    ASSERT_NO_FATAL_FAILURE(type("x"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NO_FATAL_FAILURE(type("\x1b[1;"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NO_FATAL_FAILURE(type("2Ry"));

    TakeBackReport report;
    ASSERT_TRUE(receive(report));
    ASSERT_EQ(report.keys, 2) << "second key " << int{report.ch[1]} << "/" << int{report.scan[1]};
    EXPECT_EQ(report.ch[0], 'x');
    EXPECT_EQ(report.ch[1], 'y');
    if (GetParam() == After::kLineAtTheCursor) {
        EXPECT_EQ(report.row, 1);
        EXPECT_EQ(report.col, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(MenuOrLine, CursorReport,
                         ::testing::Values(After::kMenu, After::kLineAtTheCursor),
                         [](const ::testing::TestParamInfo<After>& param) {
                             return param.param == After::kMenu ? "Menu" : "LineAtTheCursor";
                         });

// Keys typed while the child ran come at the first look, however late the report is.
TEST_P(CursorReportTypedAhead, KeysTypedWhileTheChildRanDoNotWaitForTheReport) {
    ASSERT_NO_FATAL_FAILURE(type("t\r"));  // the child's own mode: a line ends its wait
    TakeBackReport report;
    ASSERT_TRUE(receive(report));  // the report is never answered
    ASSERT_EQ(report.keys, 2);
    EXPECT_EQ(report.ch[0], 't');
    EXPECT_EQ(report.ch[1], '\r');
}

INSTANTIATE_TEST_SUITE_P(Child, CursorReportTypedAhead,
                         ::testing::Values(After::kKeysTypedMeanwhile));

}  // namespace
}  // namespace jx
