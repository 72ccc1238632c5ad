// Tests of the host's child runner with real processes: arguments, directory, environment,
// signal state, descriptors, start failures, stopped children, and a hang-up or SIGTERM
// during the wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/errors.h"
#include "console/terminal_real.h"
#include "platform/child.h"
#include "support/test_support.h"

namespace jx {
namespace {

using jx::test::process_gone;

using jx::test::error_of;

class ChildRunnerTest : public ::testing::Test {
  protected:
    // Runs a shell script in the temporary directory.
    ChildEnd sh(const std::string& script) {
        return runner->run("/bin/sh", {"-c", script}, tmp.path());
    }

    test::TempDir tmp;
    // Told of the signals the real terminal changes, as the program's runner is.
    std::unique_ptr<ChildRunner> runner =
        make_real_child_runner({}, RealTerminal::changed_signals());
};

TEST_F(ChildRunnerTest, RunsTheProgramWithItsArgumentsInTheDirectory) {
    runner->run("/bin/sh", {"-c", "printf '%s|' \"$0\" \"$1\" \"$(pwd -P)\" > out", "one two", "*"},
                tmp.path());
    std::string dir = std::filesystem::canonical(tmp.path()).string();
    EXPECT_EQ(tmp.read_file("out"), "one two|*|" + dir + "|");
}

TEST_F(ChildRunnerTest, ProgramWithoutASlashIsFoundInPath) {
    runner->run("sh", {"-c", "echo found > out"}, tmp.path());
    EXPECT_EQ(tmp.read_file("out"), "found\n");
}

TEST_F(ChildRunnerTest, RelativePathEntriesAreTakenFromTheDirectoryItRunsIn) {
    // The program is looked for where it runs, not where the system was started.
    tmp.write_file("tools/jx-probe", "#!/bin/sh\necho probe ran > out\n");
    std::filesystem::permissions(tmp.path() + "/tools/jx-probe", std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path != nullptr ? old_path : "";
    ::setenv("PATH", ("tools:" + saved).c_str(), 1);
    int error = error_of([&] { runner->run("jx-probe", {}, tmp.path()); });
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(tmp.read_file("out"), "probe ran\n");
}

TEST_F(ChildRunnerTest, ChildGetsTheSystemsEnvironment) {
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    sh("printf '%s' \"$PATH\" > out");
    EXPECT_EQ(tmp.read_file("out"), path);
    EXPECT_EQ(runner->environment("PATH"), path);
    EXPECT_EQ(runner->environment("JX_SURELY_NOT_SET_ANYWHERE"), "");
}

// A program that fails is no error of the system's; the runner tells how it ended.
TEST_F(ChildRunnerTest, TellsHowTheChildEnded) {
    struct Case {
        const char* script;
        ChildEnd::How how;
        int number;
    };
    const Case cases[] = {
        {"exit 0", ChildEnd::How::kExited, 0},
        {"exit 3", ChildEnd::How::kExited, 3},
        {"exit 255", ChildEnd::How::kExited, 255},
        {"kill -KILL $$", ChildEnd::How::kSignalled, SIGKILL},
        {"kill -TERM $$", ChildEnd::How::kSignalled, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildEnd end;
        EXPECT_EQ(error_of([&] { end = sh(c.script); }), 0);
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(end.number, c.number);
        EXPECT_EQ(end.failed(), c.number != 0);
    }
}

TEST_F(ChildRunnerTest, ChildStartsWithDefaultSignalsNoneIgnored) {
    // The launcher ignores these while a child runs; the child must not inherit that.
    auto old_int = std::signal(SIGINT, SIG_IGN);
    auto old_quit = std::signal(SIGQUIT, SIG_IGN);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    auto old_file_size = std::signal(SIGXFSZ, SIG_IGN);
    sh("grep -E '^Sig(Ign|Blk):' /proc/self/status > out");
    std::signal(SIGINT, old_int);
    std::signal(SIGQUIT, old_quit);
    std::signal(SIGPIPE, old_pipe);
    std::signal(SIGXFSZ, old_file_size);
    EXPECT_EQ(tmp.read_file("out"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(ChildRunnerTest, SignalTheSystemFoundIgnoredStaysIgnoredInTheChild) {
    // As with any program that starts others: what the system's own parent ignored (and
    // the system left alone) is ignored in its children too.
    auto old_ttin = std::signal(SIGTTIN, SIG_IGN);
    sh("grep -E '^SigIgn:' /proc/self/status > out");
    std::signal(SIGTTIN, old_ttin);
    char expected[64];
    std::snprintf(expected, sizeof expected, "SigIgn:\t%016llx\n", 1ULL << (SIGTTIN - 1));
    EXPECT_EQ(tmp.read_file("out"), expected);
}

TEST_F(ChildRunnerTest, NoDescriptorOfTheSystemLeaksIntoTheChild) {
    // fopen without "e" gives a descriptor that stays open across exec by itself.
    std::string path = tmp.path() + "/held";
    std::FILE* held = std::fopen(path.c_str(), "w");
    ASSERT_NE(held, nullptr);
    sh("ls /proc/self/fd > out");  // ls itself holds one descriptor, 3, for the listing
    std::fclose(held);
    EXPECT_EQ(tmp.read_file("out"), "0\n1\n2\n3\n");
}

TEST_F(ChildRunnerTest, ProgramThatCannotBeStartedIsError5) {
    std::string script = tmp.write_file("script", "#!/bin/sh\necho ran > out\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_read);
    EXPECT_EQ(error_of([&] { runner->run(tmp.path() + "/missing", {}, tmp.path()); }),
              kIllegalFunctionCall);
    EXPECT_EQ(error_of([&] { runner->run("jx-no-such-program", {}, tmp.path()); }),
              kIllegalFunctionCall);
    EXPECT_EQ(error_of([&] { runner->run(script, {}, tmp.path()); }), kIllegalFunctionCall);
    EXPECT_EQ(error_of([&] { runner->run(tmp.path(), {}, tmp.path()); }), kIllegalFunctionCall);
    // A directory it cannot change to: the program is not started either.
    EXPECT_EQ(error_of([&] {
                  runner->run("/bin/sh", {"-c", "echo ran > " + tmp.path() + "/out"},
                              tmp.path() + "/no-such-dir");
              }),
              kIllegalFunctionCall);
    EXPECT_EQ(tmp.read_file("out"), "");
}

TEST_F(ChildRunnerTest, ChildLeadsAProcessGroupOfItsOwn) {
    // Its group can then be ended as a whole, and the terminal's keys reach it alone.
    sh("echo $$ > pid; cut -d' ' -f5 /proc/$$/stat > group");
    EXPECT_FALSE(tmp.read_file("pid").empty());
    EXPECT_EQ(tmp.read_file("group"), tmp.read_file("pid"));
}

TEST_F(ChildRunnerTest, StoppedChildIsContinuedNotWaitedForForever) {
    // What the terminal's suspend key does to a program run through "sh -c".
    sh("kill -STOP $$; echo resumed > out");
    EXPECT_EQ(tmp.read_file("out"), "resumed\n");
}

// --- a hang-up or SIGTERM while the child runs ---

volatile sig_atomic_t g_ending_signal = 0;

void note_ending_signal(int signo) { g_ending_signal = signo; }

// Waits up to two seconds for the process `pid` to go.
bool goes(pid_t pid) {
    for (int tries = 0; tries < 200; ++tries) {
        if (process_gone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The runner of a system whose terminal notes a hang-up and SIGTERM, as the real one does:
// the wait for a child asks whether one came.
class EndingRunnerTest : public ChildRunnerTest {
  protected:
    EndingRunnerTest() {
        g_ending_signal = 0;
        struct sigaction action {};
        action.sa_handler = note_ending_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGHUP, &action, &m_saved_hup);
        ::sigaction(SIGTERM, &action, &m_saved_term);
        runner = make_real_child_runner([] { return g_ending_signal != 0; },
                                        RealTerminal::changed_signals());
    }
    ~EndingRunnerTest() override {
        ::sigaction(SIGHUP, &m_saved_hup, nullptr);
        ::sigaction(SIGTERM, &m_saved_term, nullptr);
    }
    // Runs `script` and tells how long the run took.
    std::chrono::milliseconds timed_sh(const std::string& script, ChildEnd& end) {
        const auto start = std::chrono::steady_clock::now();
        end = sh(script);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }
    pid_t pid_in(const std::string& name) {
        const std::string text = tmp.read_file(name);
        return text.empty() ? 0 : static_cast<pid_t>(std::stoi(text));
    }

    struct sigaction m_saved_hup {};
    struct sigaction m_saved_term {};
};

TEST_F(EndingRunnerTest, HangUpOrSigtermEndsTheChildsGroupAndTheWait) {
    for (const char* signal_name : {"HUP", "TERM"}) {
        SCOPED_TRACE(signal_name);
        g_ending_signal = 0;
        // The child's shell waits for a sleep of its group, then tells the system to end.
        ChildEnd end;
        const auto took = timed_sh("sleep 10 & echo $! > sleeper; echo $$ > pid; kill -" +
                                       std::string(signal_name) + " $PPID; wait; echo waited > out",
                                   end);
        EXPECT_LT(took.count(), 2000);
        EXPECT_EQ(end.how, ChildEnd::How::kSignalled);
        EXPECT_EQ(end.number, SIGHUP);
        EXPECT_EQ(tmp.read_file("out"), "");
        const pid_t sleeper = pid_in("sleeper");
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(goes(sleeper)) << "the sleep of the child's group still runs";
        if (!process_gone(sleeper)) ::kill(sleeper, SIGKILL);
    }
}

TEST_F(EndingRunnerTest, ChildThatIgnoresTheHangUpIsNotWaitedFor) {
    ChildEnd end;
    const auto took =
        timed_sh("trap '' HUP; echo $$ > pid; kill -TERM $PPID; sleep 10; echo slept > out", end);
    const pid_t child = pid_in("pid");
    ASSERT_GT(child, 0);
    EXPECT_LT(took.count(), 2000);
    // It runs on by itself: the system, ending, does not wait for it.
    EXPECT_FALSE(process_gone(child));
    ::kill(-child, SIGKILL);
    EXPECT_TRUE(goes(child));
}

TEST_F(EndingRunnerTest, EndThatCameBeforeTheChildStartedEndsItAtOnce) {
    g_ending_signal = SIGTERM;
    ChildEnd end;
    const auto took = timed_sh("sleep 10; echo slept > out", end);
    EXPECT_LT(took.count(), 2000);
    EXPECT_EQ(end.how, ChildEnd::How::kSignalled);
    EXPECT_EQ(end.number, SIGHUP);
}

}  // namespace
}  // namespace jx
