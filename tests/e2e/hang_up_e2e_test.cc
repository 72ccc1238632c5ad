// End to end: a hang-up (the terminal closed, or SIGHUP) or SIGTERM while a started program
// runs ends the program, the started program's whole process group with it, at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using jx::test::process_gone;

// The processes of process group `group` that have not ended (zombies do not count).
std::vector<pid_t> group_members(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        const std::size_t paren = text.rfind(')');
        if (paren == std::string::npos) continue;
        // After the command: state, parent, process group.
        char state = 0;
        int parent = 0, pgrp = 0;
        if (std::sscanf(text.c_str() + paren + 1, " %c %d %d", &state, &parent, &pgrp) != 3) {
            continue;
        }
        if (pgrp == group && state != 'Z') members.push_back(std::stoi(name));
    }
    return members;
}

// The command of process `pid`, "" when there is none.
std::string command_of(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class HangUp : public ::testing::Test {
  public:
    HangUp() { std::filesystem::create_directory(dir.path() + "/prog"); }
    ~HangUp() override {
        // Nothing a failed test left behind runs on.
        if (group > 0) ::kill(-group, SIGKILL);
    }

    // Slot 6 runs `script` (a shell script) from the directory prog.
    void write_slot_6(const std::string& script) {
        const std::string path = dir.write_file("prog/run.sh", "#!/bin/sh\n" + script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        config = test::config_bytes(test::config_record(
            {.user_name = "ANN",
             .home_drive = "C",
             .home_dir = dir.path(),
             .slots = {{6, {.directory = dir.path() + "/prog", .program = "run.sh"}}},
             .root_dir = "\\"}));
        dir.write_file("JXLIST.CFG", config);
    }

    void start(bool under_shell, std::vector<std::string> environment = {}) {
        SessionOptions options;
        options.environment = std::move(environment);
        options.working_dir = dir.path();
        options.stderr_path = err_dir.path() + "/stderr";
        options.under_shell = under_shell;
        session = std::make_unique<PtySession>(options);
    }

    bool shows(const std::string& text) const {
        for (int row = 1; row <= session->rows(); ++row) {
            if (session->row_text(row).find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string dump() const { return session->screen_text(); }

    // From the title to the main menu, then slot 6 started; its process group once a process
    // of it runs `command`, as its script wrote it down.
    void launch_slot_6(const std::string& command) {
        ASSERT_TRUE(session->wait_until([&] { return shows("Enter to continue"); })) << dump();
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return shows("Your Selection"); })) << dump();
        session->send("6\r");
        ASSERT_TRUE(session->wait_until([&] {
            const std::string text = dir.read_file("prog/group");
            if (text.empty()) return false;
            group = std::stoi(text);
            for (pid_t member : group_members(group)) {
                if (command_of(member) == command) return true;
            }
            return false;
        })) << dump();
    }

    // Waits up to `timeout_ms` for every process of the group to go.
    bool group_goes(int timeout_ms) const {
        const std::int64_t deadline = now_ms() + timeout_ms;
        while (!group_members(group).empty()) {
            if (now_ms() >= deadline) return false;
            ::usleep(10000);
        }
        return true;
    }

    TempDir dir;
    TempDir err_dir;
    std::string config;
    std::unique_ptr<PtySession> session;
    pid_t group = 0;
};

// The script records its process group (its own pid: the interpreter that runs it leads
// it) and every pid of it as it goes.
const char kLoopOnSleep[] =
    "echo $$ >> pids\n"
    "cut -d' ' -f5 /proc/$$/stat > group.new && mv group.new group\n"
    "while :; do sleep 1 & echo $! >> pids; wait $!; done\n";

TEST_F(HangUp, ClosedTerminalWhileAProgramRunsEndsItWith129AndItsGroupWithIt) {
    write_slot_6(kLoopOnSleep);
    start(false);
    ASSERT_NO_FATAL_FAILURE(launch_slot_6("sleep"));
    const pid_t interpreter = group;

    const std::int64_t start = now_ms();
    session->hang_up();
    ExitStatus status = session->wait_exit(2000);
    ASSERT_TRUE(status.ended) << "still running 2 s after the hang-up";
    EXPECT_LT(now_ms() - start, 1500);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 129);
    EXPECT_TRUE(group_goes(500)) << "the started program's group outlives the system";
    std::istringstream pids(dir.read_file("prog/pids"));
    for (pid_t pid = 0; pids >> pid;) EXPECT_TRUE(process_gone(pid)) << pid;
    EXPECT_TRUE(process_gone(interpreter));
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
}

TEST_F(HangUp, ClosedTerminalEndsTheSystemEvenWhenTheProgramIgnoresTheHangUp) {
    // Started from a shell: the kernel hangs up the shell, which leads the session, and the
    // program's group, not the system, which finds its terminal gone. The interpreter and
    // the program ignore the hang-up and live on by their own choice.
    const std::string interpreter =
        dir.write_file("prog/deaf-sh", "#!/bin/sh\ntrap '' HUP\nexec /bin/sh \"$@\"\n");
    std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
    write_slot_6(kLoopOnSleep);
    start(true, {"COMSPEC=" + interpreter});
    ASSERT_NO_FATAL_FAILURE(launch_slot_6("sleep"));
    const pid_t program = session->pid();

    session->hang_up();
    const std::int64_t deadline = now_ms() + 2000;
    while (!process_gone(program) && now_ms() < deadline) ::usleep(10000);
    EXPECT_TRUE(process_gone(program)) << "still waiting for the program 2 s after the hang-up";
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
}

struct EndingSignal {
    int signo;
    int code;
};

class EndingSignalWhileAProgramRuns : public HangUp,
                                      public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(EndingSignalWhileAProgramRuns, EndsItWithinASecondTheTerminalRestoredAndTheGroupGone) {
    write_slot_6(
        "cut -d' ' -f5 /proc/$$/stat > group.new && mv group.new group\n"
        "sleep 30\n");
    for (bool under_shell : {false, true}) {
        SCOPED_TRACE(under_shell ? "under a shell" : "leading the session");
        std::filesystem::remove(dir.path() + "/prog/group");
        start(under_shell);
        ASSERT_NO_FATAL_FAILURE(launch_slot_6("sleep"));

        const std::int64_t start = now_ms();
        session->send_signal(GetParam().signo);
        ExitStatus status = session->wait_exit(1000);
        ASSERT_TRUE(status.ended) << "still running a second after the signal";
        EXPECT_LT(now_ms() - start, 1000);
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, GetParam().code);
        EXPECT_TRUE(group_goes(500)) << "the started program's group outlives the system";

        // The terminal as it was found.
        const struct termios now = session->current_mode();
        const struct termios& before = session->initial_mode();
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_EQ(now.c_cflag, before.c_cflag);
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc), 0);
        EXPECT_TRUE(session->cursor().visible);
        EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
        session.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalWhileAProgramRuns,
                         ::testing::Values(EndingSignal{SIGTERM, 143}, EndingSignal{SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<EndingSignal>& signal_case) {
                             return std::string(signal_case.param.signo == SIGTERM ? "Sigterm"
                                                                                   : "Sighup");
                         });

}  // namespace
}  // namespace jx::e2e
