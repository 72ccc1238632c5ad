// The real terminal on a pseudo-terminal of its own, in a child process: keys typed while the
// window is too small for the screen (the notice shows) are dropped, whether the terminal is
// read or only waited on, and keys typed once the window has grown are taken as usual.
#include "console/terminal_real.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace jx {
namespace {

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
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(grantpt(m_master), 0);
        ASSERT_EQ(unlockpt(m_master), 0);
        m_slave_name = ptsname(m_master);
        resize(20, 60);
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
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_master, m_slave, m_report, m_go}) {
            if (fd >= 0) close(fd);
        }
    }

    void resize(int rows, int cols) {
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(m_master, TIOCSWINSZ, &size);
    }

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

}  // namespace
}  // namespace jx
