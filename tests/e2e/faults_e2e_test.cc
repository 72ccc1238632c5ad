// End to end under bad surroundings: the line on standard error for an error that ends the
// program, memory running out, descriptors 0-2 closed or scarce, keys typed while a started
// program runs, a program name with a non-ASCII letter, and a crash while a program runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

const int kLightRed = vterm_index_of_pc_colour(12);

// Makes `path` executable by everyone.
void make_executable(const std::string& path) {
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
}

// Gives the tree below `path` to the user an unprivileged session runs as.
void give_to_unprivileged_user(const std::string& path) {
    if (::chown(path.c_str(), unprivileged_uid(), unprivileged_gid()) != 0) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        int ignored = ::lchown(entry.path().c_str(), unprivileged_uid(), unprivileged_gid());
        (void)ignored;
    }
}

// Can the user `uid` start the program as sessions run as another user start it?
bool user_can_start(uid_t uid, gid_t gid) {
    if (geteuid() != 0) return true;
    const char* program = program_for_other_users();  // made by the test's own user
    pid_t pid = fork();
    if (pid == 0) {
        bool can = setgid(gid) == 0 && setuid(uid) == 0 && access(program, X_OK) == 0;
        _exit(can ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Can the unprivileged user of `SessionOptions::unprivileged` start the program here?
bool unprivileged_user_can_start() {
    return user_can_start(unprivileged_uid(), unprivileged_gid());
}

class FaultRun : public ::testing::Test {
  public:
    FaultRun() { std::filesystem::create_directory(dir.path() + "/prog"); }

    // The configuration: home drive C, home directory `dir`, slot 6 given its program and
    // directory (a host path serves, "/" being a separator).
    std::string config(const std::string& program, const std::string& directory,
                       const std::string& user_name = "ANN") const {
        return test::config_bytes(
            test::config_record({.user_name = user_name,
                                 .home_drive = "C",
                                 .home_dir = dir.path(),
                                 .slots = {{6, {.directory = directory, .program = program}}},
                                 .root_dir = "\\"}));
    }
    void write_config(const std::string& program, const std::string& directory) {
        dir.write_file("JXLIST.CFG", config(program, directory));
    }
    void write_script(const std::string& name, const std::string& body) {
        make_executable(dir.write_file("prog/" + name, "#!/bin/sh\n" + body));
    }

    SessionOptions options() const {
        SessionOptions options;
        options.working_dir = dir.path();
        options.stderr_path = err_dir.path() + "/stderr";
        return options;
    }
    void start(const SessionOptions& with) { session = std::make_unique<PtySession>(with); }
    void start() { start(options()); }

    bool shows(const std::string& text) const {
        for (int row = 1; row <= session->rows(); ++row) {
            if (session->row_text(row).find(text) != std::string::npos) return true;
        }
        return false;
    }
    bool title_shown() const {
        return session->text(23, 32, 17) == "Enter to continue" && session->text(24, 30, 2) == "? ";
    }
    // The main menu waits for a selection (a long program name moves the prompt down).
    bool menu_shown() const {
        if (session->text(3, 33, 15) != "JX List Program") return false;
        for (int row = 19; row <= 24; ++row) {
            if (session->text(row, 38, 2) == "? " &&
                session->text(row - 1, 33, 14) == "Your Selection")
                return session->cursor().row == row && session->cursor().col == 40;
        }
        return false;
    }
    void pass_title() {
        ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
        session->send("\r");
    }
    void reach_menu() {
        ASSERT_NO_FATAL_FAILURE(pass_title());
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    }
    // Waits for `text` on the screen, then types `keys`.
    void answer(const std::string& text, const std::string& keys) {
        ASSERT_TRUE(session->wait_until([&] { return shows(text); })) << text << "\n" << dump();
        session->send(keys);
    }

    std::string stderr_text() const { return err_dir.read_file("stderr"); }
    std::string prog_file(const std::string& name) const { return dir.read_file("prog/" + name); }

    std::string dump() const { return session->screen_text(); }

    TempDir dir;
    TempDir err_dir;
    std::unique_ptr<PtySession> session;
};

// --- the line on standard error ---

// From the main menu: a change of the user's name, which saves the file.
void change_the_name(FaultRun& run) {
    run.session->send("C\r");
    run.answer("Change Which Entry", "N\r");
    run.answer("Enter your name", "BEA\r");
    run.answer("Is Correct", "\r");
}

struct ErrorLineCase {
    const char* name;
    std::function<void(FaultRun&, SessionOptions&)> prepare;
    std::function<void(FaultRun&)> drive;  // from the main menu
    int exit_code;
    std::function<std::string(const FaultRun&)> line;  // what standard error holds
};

class StderrLine : public FaultRun {
  public:
    void run(const ErrorLineCase& c, const SessionOptions& with) {
        start(with);
        ASSERT_NO_FATAL_FAILURE(reach_menu());
        ASSERT_NO_FATAL_FAILURE(c.drive(*this));
        ExitStatus status = session->wait_exit();
        ASSERT_TRUE(status.ended) << dump();
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, c.exit_code);
        EXPECT_EQ(stderr_text(), c.line(*this)) << dump();
    }
};

TEST_F(StderrLine, NamesTheErrorAndWhatFailedAfterTheTerminalIsRestored) {
    auto constant = [](std::string line) { return [line](const FaultRun&) { return line; }; };
    auto select_slot = [](FaultRun& run) { run.session->send("6\r"); };
    const std::string long_command(125, 'A');
    auto config_denied = [](const FaultRun& run) {
        return "jxlist: error 75: Path/File access error: " + run.dir.path() +
               "/JXLIST.CFG (Permission denied)\n";
    };
    const ErrorLineCase cases[] = {
        {"slot directory missing",
         [](FaultRun& run, SessionOptions&) { run.write_config("wp", "\\NO\\SUCH"); }, select_slot,
         1, constant("jxlist: error 76: Path not found: /NO/SUCH (No such file or directory)\n")},
        {"slot directory that may not be entered",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp", run.dir.path() + "/prog/locked");
             std::filesystem::create_directory(run.dir.path() + "/prog/locked");
             give_to_unprivileged_user(run.dir.path());
             std::filesystem::permissions(run.dir.path() + "/prog/locked",
                                          std::filesystem::perms::none);
             with.unprivileged = true;
         },
         select_slot, 1,
         [](const FaultRun& run) {
             return "jxlist: error 75: Path/File access error: " + run.dir.path() +
                    "/prog/locked (Permission denied)\n";
         }},
        // The program takes the home directory away: the way home fails after it ran.
        {"home directory gone after the program ran",
         [](FaultRun& run, SessionOptions&) {
             run.write_config("gone.sh", run.dir.path() + "/prog");
             run.write_script("gone.sh",
                              "mv '" + run.dir.path() + "' '" + run.dir.path() + ".gone'\n");
         },
         select_slot, 1,
         [](const FaultRun& run) {
             return "jxlist: error 76: Path not found: " + run.dir.path() +
                    " (No such file or directory)\n";
         }},
        {"command over 124 characters",
         [&](FaultRun& run, SessionOptions&) { run.write_config(long_command, "\\"); }, select_slot,
         1, constant("jxlist: error 5: Illegal function call: " + long_command + "\n")},
        {"COMSPEC names a missing program",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp", "\\");
             with.environment.push_back("COMSPEC=/no/such/shell");
         },
         select_slot, 1,
         constant("jxlist: error 5: Illegal function call: /no/such/shell (No such file or "
                  "directory)\n")},
        {"COMSPEC names a program that is nowhere on PATH",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp", "\\");
             with.environment.push_back("COMSPEC=jx-no-such-shell");
         },
         select_slot, 1, constant("jxlist: error 5: Illegal function call: jx-no-such-shell\n")},
        {"save into a read-only directory",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp", "\\");
             give_to_unprivileged_user(run.dir.path());
             std::filesystem::permissions(run.dir.path(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
             with.unprivileged = true;
         },
         change_the_name, 1, config_denied},
        {"save over a read-only file",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp", "\\");
             give_to_unprivileged_user(run.dir.path());
             std::filesystem::permissions(run.dir.path() + "/JXLIST.CFG",
                                          std::filesystem::perms::owner_read);
             with.unprivileged = true;
         },
         change_the_name, 1, config_denied},
        // What failed is shown as the terminal can show it, never as bytes it could act on:
        // a box line's UTF-8 holds 0x9B, which a terminal that is not UTF-8 takes as a CSI.
        {"what failed, on a terminal drawn in plain ASCII",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp",
                              "\\NO\\CAF\x82\xBE"
                              "31m");
             with.environment.push_back("LC_ALL=C.UTF-8");
             with.arguments.push_back("--ascii");
         },
         select_slot, 1,
         constant(
             "jxlist: error 76: Path not found: /NO/CAF\\xc3\\xa9\\xe2\\x95\\x9b31m (No such file "
             "or directory)\n")},
        {"what failed, on a Latin-1 terminal",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp",
                              "\\NO\\CAF\x82\xBE"
                              "31m");
             with.environment.push_back("LC_ALL=en_US.ISO-8859-1");
             with.latin1_terminal = true;
         },
         select_slot, 1,
         constant(
             "jxlist: error 76: Path not found: /NO/CAF\xE9\\xe2\\x95\\x9b31m (No such file or "
             "directory)\n")},
        {"what failed, on a UTF-8 terminal",
         [](FaultRun& run, SessionOptions& with) {
             run.write_config("wp",
                              "\\NO\\CAF\x82\xBE"
                              "31m");
             with.environment.push_back("LC_ALL=C.UTF-8");
         },
         select_slot, 1,
         constant("jxlist: error 76: Path not found: /NO/CAF\xC3\xA9\xE2\x95\x9B"
                  "31m (No such file or directory)\n")},
        // The good-bye and the break are no errors.
        {"good-bye", [](FaultRun& run, SessionOptions&) { run.write_config("wp", "\\"); },
         [](FaultRun& run) {
             run.session->send("Q\r");
             run.answer("Good-Bye", "x");
         },
         1, constant("")},
        {"break", [](FaultRun& run, SessionOptions&) { run.write_config("wp", "\\"); },
         [](FaultRun& run) {
             run.session->send("\x03");
             run.answer("Press any key", "x");
         },
         0, constant("")},
    };
    std::vector<std::string> skipped;
    for (const ErrorLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a fresh home directory.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir.path() + "/prog");
        std::filesystem::remove(dir.path() + "/JXLIST.CFG");
        std::filesystem::create_directory(dir.path() + "/prog");
        SessionOptions with = options();
        c.prepare(*this, with);
        if (with.unprivileged && !unprivileged_user_can_start()) {
            skipped.push_back(c.name);
            continue;
        }
        run(c, with);
        session.reset();
        if (std::filesystem::exists(dir.path() + ".gone")) {
            std::filesystem::rename(dir.path() + ".gone", dir.path());
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the unprivileged user cannot start the program here";
}

// A save onto a full disk (a small file system of the test's own): error 61, naming the file.
TEST_F(StderrLine, DiskFullIsError61NamingTheFile) {
    const std::string home = dir.path() + "/full";
    std::filesystem::create_directory(home);
    if (!mount_private_tmpfs(home, "size=64k")) GTEST_SKIP() << "no file system can be mounted";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{home};
    dir.write_file("full/JXLIST.CFG", config("wp", "\\"));
    fill_file_system(home);
    SessionOptions with = options();
    with.working_dir = home;
    const ErrorLineCase c = {"disk full", nullptr, change_the_name, 1, [home](const FaultRun&) {
                                 return "jxlist: error 61: Disk full: " + home +
                                        "/JXLIST.CFG (No space left on device)\n";
                             }};
    run(c, with);
}

// No process can be started for a program (a user at his limit of processes): error 7,
// naming the interpreter. The user is one of the test's own, so that no other program of
// his counts against the limit.
TEST_F(StderrLine, NoProcessForAProgramIsError7NamingTheInterpreter) {
    constexpr int kLoneUser = 54321;
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run as a user of its own";
    if (!user_can_start(kLoneUser, kLoneUser))
        GTEST_SKIP() << "that user cannot start the program here";
    write_config("true", "\\");
    for (const std::string& path : {dir.path(), dir.path() + "/JXLIST.CFG"}) {
        ASSERT_EQ(::chown(path.c_str(), kLoneUser, kLoneUser), 0);
    }
    SessionOptions with = options();
    with.uid = kLoneUser;
    with.gid = kLoneUser;
    with.limits.push_back({RLIMIT_NPROC, 1});
    const ErrorLineCase c = {
        "no process", nullptr, [](FaultRun& run) { run.session->send("6\r"); }, 1,
        [](const FaultRun&) {
            return std::string(
                "jxlist: error 7: Out of memory: /bin/sh (Resource temporarily unavailable)\n");
        }};
    run(c, with);
}

// The lowest descriptor number free in the program while the title screen waits: a limit
// of that many descriptors leaves it none to open.
// The program waits for its key, alone: what the start-up put off until then (the write-out
// of buffers, on a thread of its own) is over.
bool settled(const FaultRun& run) {
    const std::string proc = "/proc/" + std::to_string(run.session->pid());
    std::ifstream in(proc + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t end_of_name = line.rfind(')');
    const bool sleeps =
        end_of_name != std::string::npos && line.compare(end_of_name, 4, ") S ") == 0;
    const auto tasks = std::distance(std::filesystem::directory_iterator(proc + "/task"),
                                     std::filesystem::directory_iterator());
    return sleeps && tasks == 1;
}

int lowest_free_descriptor_at_title(FaultRun& run) {
    run.start();
    EXPECT_TRUE(run.session->wait_until([&] { return run.title_shown() && settled(run); }))
        << run.dump();
    std::set<int> held;
    for (const auto& entry : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(run.session->pid()) + "/fd")) {
        held.insert(std::stoi(entry.path().filename().string()));
    }
    run.session.reset();
    int free = 0;
    while (held.count(free) != 0) ++free;
    return free;
}

TEST_F(StderrLine, TooFewDescriptorsIsError67NamingWhatFailed) {
    write_config("wp", "\\");
    const int held = lowest_free_descriptor_at_title(*this);
    ASSERT_GE(held, 3);
    struct Case {
        int spare;  // descriptors allowed beyond those held at the title
        bool at_title;
        std::string line;
    } cases[] = {
        // No descriptor left to look for the configuration file.
        {0, true,
         "jxlist: error 67: Too many files: " + dir.path() + "/JXLIST.CFG (Too many open files)\n"},
        // One left: the file is found and read, but a program needs two to be started.
        {1, false, "jxlist: error 67: Too many files: wp (Too many open files)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spare);
        SessionOptions with = options();
        with.limits.push_back({RLIMIT_NOFILE, static_cast<rlim_t>(held + c.spare)});
        start(with);
        ASSERT_TRUE(session->wait_until([&] { return title_shown() && settled(*this); })) << dump();
        if (c.at_title) {
            ASSERT_NO_FATAL_FAILURE(pass_title());
        } else {
            ASSERT_NO_FATAL_FAILURE(reach_menu());
            session->send("6\r");
        }
        ExitStatus status = session->wait_exit();
        ASSERT_TRUE(status.ended) << dump();
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(stderr_text(), c.line) << dump();
        session.reset();
    }
}

// --- out of memory ---

TEST_F(FaultRun, OutOfMemoryIsError7InLightRedWithExitCode1) {
    // A user name of 24 MB under a 40 MB address-space limit: the field reader runs out.
    dir.write_file("JXLIST.CFG", config("wp", "\\", std::string(24u << 20, 'A')));
    SessionOptions with = options();
    with.limits.push_back({RLIMIT_AS, rlim_t{40} << 20});
    start(with);
    ASSERT_NO_FATAL_FAILURE(pass_title());
    ExitStatus status = session->wait_exit(20000);
    ASSERT_TRUE(status.ended) << dump();
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(session->text(1, 1, 47), "Out of memory error. Make more memory available") << dump();
    EXPECT_EQ(session->cell(1, 1).fg, kLightRed);
    EXPECT_EQ(stderr_text(), "jxlist: error 7: Out of memory\n");
}

// --- descriptors 0, 1 and 2 ---

TEST_F(FaultRun, StartedWithStandardErrorClosedChildrenStillGetAllThree) {
    write_config("fds.sh", dir.path() + "/prog");
    write_script("fds.sh",
                 "readlink /proc/$$/fd/2 > fds\n"
                 "echo to-stderr >&2 && echo written >> fds\n");
    SessionOptions with = options();
    with.stderr_path.clear();
    with.closed_descriptors = {2};
    start(with);
    ASSERT_NO_FATAL_FAILURE(reach_menu());
    session->send("6\r");
    ASSERT_TRUE(session->wait_until([&] { return !prog_file("fds").empty() && menu_shown(); }))
        << dump();
    EXPECT_EQ(prog_file("fds"), "/dev/null\nwritten\n");
}

TEST_F(FaultRun, StartedWithInputOrOutputClosedItIsNoTerminal) {
    write_config("wp", "\\");
    for (int closed : {0, 1}) {
        SCOPED_TRACE(closed);
        SessionOptions with = options();
        with.closed_descriptors = {closed};
        start(with);
        ExitStatus status = session->wait_exit();
        ASSERT_TRUE(status.ended);
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(stderr_text(), "jxlist: standard input and output must be a terminal\n");
        session.reset();
    }
}

// --- keys typed while a started program runs ---

TEST_F(FaultRun, EnterTypedWhileAProgramRunsIsStillEnter) {
    // The program holds the terminal until the test opens the gate; it reads nothing.
    const std::string gate = dir.path() + "/prog/gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    write_config("hold.sh", dir.path() + "/prog");
    write_script("hold.sh", ": > started\nread line < gate\n");
    start();
    ASSERT_NO_FATAL_FAILURE(reach_menu());
    session->send("6\r");
    ASSERT_TRUE(session->wait_until([&] {
        return std::filesystem::exists(dir.path() + "/prog/started");
    })) << dump();

    // "T" and Enter, echoed by the terminal in its own mode while the program has it.
    const std::size_t before = session->output().size();
    session->send("T\r");
    ASSERT_TRUE(session->wait_until([&] {
        return session->output().find("T\r\n", before) != std::string::npos;
    })) << dump();
    std::ofstream(gate) << "go\n";

    // Back at the menu, the typed line is the selection T: the clock screen.
    EXPECT_TRUE(session->wait_until([&] { return shows("The current time is"); })) << dump();
}

// --- a program name with a non-ASCII letter ---

TEST_F(FaultRun, ProgramNameIsFoundWithTheCodePage437Folding) {
    // "café" in the file (é is 0x82); the menu folds it to "CAFÉ", which names café on disk.
    write_config("caf\x82", dir.path() + "/prog");
    write_script("caf\xC3\xA9", "echo ran > marker\n");
    start();
    ASSERT_NO_FATAL_FAILURE(reach_menu());
    EXPECT_EQ(session->text(12, 49, 10), "6.->  CAFÉ");
    session->send("6\r");
    EXPECT_TRUE(session->wait_until([&] { return !prog_file("marker").empty() && menu_shown(); }))
        << dump();
    EXPECT_EQ(prog_file("marker"), "ran\n");
}

// --- a started program has the terminal's keys ---

// The command of process `pid`, "" when there is none.
std::string command_of(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST_F(FaultRun, StartedProgramReadsTheTerminalAndCtrlCStopsItNotTheSystem) {
    write_config("ask.sh", dir.path() + "/prog");
    write_script("ask.sh",
                 ": > started\n"
                 "read line\n"
                 "echo \"$line\" > got\n"
                 "echo $$ > pid.new && mv pid.new pid\n"
                 "exec sleep 60\n");
    for (bool under_shell : {false, true}) {
        SCOPED_TRACE(under_shell ? "under a shell" : "leading the session");
        for (const char* name : {"started", "got", "pid"}) {
            std::filesystem::remove(dir.path() + "/prog/" + name);
        }
        SessionOptions with = options();
        with.under_shell = under_shell;
        start(with);
        ASSERT_NO_FATAL_FAILURE(reach_menu());
        session->send("6\r");
        // Typed once the program runs: keys typed before it starts are the system's.
        ASSERT_TRUE(session->wait_until([&] {
            return std::filesystem::exists(dir.path() + "/prog/started");
        })) << dump();
        session->send("hello\r");
        ASSERT_TRUE(session->wait_until([&] {
            return !prog_file("pid").empty() && command_of(std::stoi(prog_file("pid"))) == "sleep";
        })) << dump();
        EXPECT_EQ(prog_file("got"), "hello\n");
        session->send("\x03");
        // Ended by the signal: a line says so, and a key brings the menu back.
        EXPECT_TRUE(session->wait_until([&] {
            return dump().find("ask.sh ended by signal 2 - press any key") != std::string::npos;
        })) << dump();
        session->send("x");
        EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
        session.reset();
    }
}

// --- a crash while a program runs ---

// Is the process `pid` gone (or a zombie)?
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    std::size_t paren = text.rfind(')');
    return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

TEST_F(FaultRun, CrashWhileAProgramRunsEndsTheProgramToo) {
    write_config("hold.sh", dir.path() + "/prog");
    write_script("hold.sh", "echo $$ > pid.new && mv pid.new pid\nexec sleep 60\n");
    for (int signo : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(strsignal(signo));
        std::filesystem::remove(dir.path() + "/prog/pid");
        // Started from a shell, as a user starts it: no hang-up from the kernel when the
        // program, which then leads no session, ends.
        SessionOptions with = options();
        with.under_shell = true;
        start(with);
        ASSERT_NO_FATAL_FAILURE(reach_menu());
        session->send("6\r");
        ASSERT_TRUE(session->wait_until([&] { return !prog_file("pid").empty(); })) << dump();
        const pid_t child = std::stoi(prog_file("pid"));
        ASSERT_FALSE(process_gone(child));

        session->send_signal(signo);
        ExitStatus status = session->wait_exit();
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.signal, signo);
        const bool gone = session->wait_until([&] { return process_gone(child); });
        EXPECT_TRUE(gone) << "the started program still runs";
        if (!gone) ::kill(child, SIGKILL);
        session.reset();
    }
}

}  // namespace
}  // namespace jx::e2e
