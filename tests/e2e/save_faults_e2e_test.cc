// End to end: the configuration file under faults, seen from outside the real program. The
// program is stopped at every system call of a save and of the wizard's end while the disk is
// looked at, and killed in each state the disk went through, and at random moments; the
// wizard is broken off; the file is saved by root and by a user who cannot keep its owner,
// into a read-only directory and onto a full disk; and the name is given to a FIFO, a
// directory and a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kNobody = 65534;
constexpr int kOtherUser = 1234;
const std::string kCfg = "JXLIST.CFG";
const std::string kTempPrefix = ".JXLIST.CFG.new-";

// A whole configuration of user OLD with four programs.
std::string old_config(const std::string& home) {
    return test::config_bytes(
        test::config_record({.user_name = "OLD",
                             .home_drive = "C",
                             .home_dir = home,
                             .slots = {{1, {.directory = "BIN", .program = "ED"}},
                                       {2, {.directory = "BIN", .program = "LS"}},
                                       {3, {.directory = "BIN", .program = "SH"}},
                                       {4, {.directory = "USR", .program = "TOP"}}}}));
}

// A configuration cut off after five lines, which sends the user into the setup wizard.
std::string cut_off_config(const std::string& home) {
    return test::raw_config_bytes({"OLD", "C", home, "ED", "LS"});
}

// Does any row of the screen hold `text`?
bool shows(const PtySession& s, const std::string& text) {
    for (int row = 1; row <= s.rows(); ++row) {
        if (s.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string screen_of(const PtySession& s) {
    std::string text;
    for (int row = 1; row <= s.rows(); ++row) text += s.row_text(row) + "|\n";
    return text;
}

// Sends `keys` once the screen shows `text`; false when it never does.
bool answer(PtySession& s, const std::string& text, const std::string& keys) {
    if (!s.wait_until([&] { return shows(s, text); })) {
        ADD_FAILURE() << "never showed \"" << text << "\":\n" << screen_of(s);
        return false;
    }
    s.send(keys);
    return true;
}

// How a run gets to the key that saves: the steps up to it, and that key.
struct Route {
    const char* what;
    std::function<bool(PtySession&, const std::string& home)> to_save;
    std::string saving_key;
};

// The change screen: the name edited to NEW; the Enter that confirms it saves.
const Route kChangeName = {
    "change screen",
    [](PtySession& s, const std::string&) {
        return answer(s, "Enter to continue", "\r") && answer(s, "Your Selection", "C\r") &&
               answer(s, "Change Which Entry", "N\r") && answer(s, "Enter your name", "NEW\r") &&
               s.wait_until([&] { return shows(s, "NEW Is Correct ? Y/N"); });
    },
    "\r",
};

// The setup wizard from a file cut off: name, drive and home directory, then no programs;
// the Enter after the "n" saves.
const Route kWizardEnd = {
    "wizard's end",
    [](PtySession& s, const std::string& home) {
        return answer(s, "Enter to continue", "\r") && answer(s, "Enter your name", "NEW\r") &&
               answer(s, "Is Correct ?", "\r") && answer(s, "Enter your Drive letter.", "C\r") &&
               answer(s, "Is this Correct ?", "\r") &&
               answer(s, "Enter the path for JXLIST", home + "\r") &&
               s.wait_until([&] { return shows(s, "Is this Correct ?"); }) &&
               (s.send("\r"), answer(s, "Continue ? Y/N", "n")) &&
               s.wait_until([&] { return shows(s, "? n"); });
    },
    "\r",
};

// One entry of a directory as the disk holds it.
struct Entry {
    std::string name;
    bool regular = false;
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    std::string content;
};

// A directory's entries (links not followed), by name.
std::vector<Entry> entries_of(const std::string& dir) {
    std::vector<Entry> out;
    for (const auto& item : fs::directory_iterator(dir)) {
        Entry entry;
        entry.name = item.path().filename().string();
        struct stat info {};
        if (::lstat(item.path().c_str(), &info) != 0) continue;
        entry.regular = S_ISREG(info.st_mode);
        entry.mode = info.st_mode & 07777;
        entry.uid = info.st_uid;
        entry.gid = info.st_gid;
        if (entry.regular) {
            std::ifstream in(item.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            entry.content = bytes.str();
        }
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

bool is_temp_name(const std::string& name) {
    return name.size() == kTempPrefix.size() + 8 && name.starts_with(kTempPrefix);
}

// What the disk holds, in words: the file's content as "old", "new" or its size, with mode and
// owner; every temporary name stands for all of them. Two moments with the same words hold
// the same state.
std::string describe(const std::vector<Entry>& entries, const std::string& old_content,
                     const std::string& new_content) {
    std::ostringstream text;
    for (const Entry& entry : entries) {
        text << (is_temp_name(entry.name) ? kTempPrefix + "*" : entry.name) << " ";
        if (!entry.regular) {
            text << "(not a regular file)";
        } else if (entry.content == old_content) {
            text << "old";
        } else if (entry.content == new_content) {
            text << "new";
        } else {
            text << entry.content.size() << " bytes \"" << entry.content.substr(0, 12) << "...\"";
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", entry.mode);
        text << " " << mode << " " << entry.uid << ":" << entry.gid << "; ";
    }
    return text.str();
}

// The same, telling apart any two contents (for a run whose new content is not known yet).
std::string fingerprint(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        text += describe({entry}, "", "") + entry.content + '\0';
    }
    return text;
}

// What must hold at every moment: the file is the old or the new one, whole (written in
// place: the old one, or the new content with what is left of the old after it); anything
// beside it is a replacement in progress, no more readable than the old file. Empty when
// it holds, else what is wrong.
std::string violation(const std::vector<Entry>& entries, const std::string& old_content,
                      const std::string& new_content, unsigned old_mode, bool in_place) {
    bool found = false;
    for (const Entry& entry : entries) {
        if (entry.name == kCfg) {
            found = true;
            bool whole = entry.content == old_content || entry.content == new_content ||
                         (in_place && entry.content.starts_with(new_content));
            if (!entry.regular || !whole) return "the file is neither old nor new";
        } else if (!is_temp_name(entry.name) || !entry.regular) {
            return "a stray entry " + entry.name;
        } else if ((entry.mode & ~old_mode & 0777) != 0) {
            return "a replacement readable wider than the old file";
        }
    }
    return found ? "" : "the file is gone";
}

// The program stopped at each of its system calls in turn: between two of them the test
// looks at the disk, or kills it there.
class Stepper {
  public:
    explicit Stepper(pid_t pid) : m_pid(pid) {}
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    // Takes hold of the running program and stops it; false where tracing is not allowed.
    bool attach() {
        auto options = reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD));
        if (::ptrace(PTRACE_SEIZE, m_pid, nullptr, options) != 0) return false;
        if (::ptrace(PTRACE_INTERRUPT, m_pid, nullptr, nullptr) != 0) return false;
        int status = 0;
        return ::waitpid(m_pid, &status, __WALL) == m_pid && WIFSTOPPED(status);
    }
    // Lets the program run to its next entry to or exit from a system call; false when it
    // has ended (its end is left for the session to collect).
    bool step() {
        long signal = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, reinterpret_cast<void*>(signal)) != 0) {
                return false;
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &info,
                         WEXITED | WSTOPPED | WNOWAIT | __WALL) != 0 ||
                info.si_code != CLD_TRAPPED) {
                return false;
            }
            int status = 0;
            ::waitpid(m_pid, &status, __WALL);
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
            // A signal on its way is handed on; other stops are passed.
            signal = (status >> 16) != 0 ? 0 : WSTOPSIG(status);
        }
    }
    // Lets it run on, untraced.
    void detach() { ::ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr); }

  private:
    pid_t m_pid;
};

// Kills the program when a test stuck on it has not let it go in time, so that nothing hangs.
class Watchdog {
  public:
    Watchdog(pid_t pid, std::chrono::seconds limit)
        : m_thread([this, pid, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_cancelled; })) {
                  m_fired = true;
                  ::kill(pid, SIGKILL);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
        EXPECT_FALSE(m_fired) << "the program had to be killed: it never got on";
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    bool m_fired = false;
    std::thread m_thread;
};

// A home directory with a configuration file in it, and runs of the program there.
class SaveFaults : public ::testing::Test {
  protected:
    std::string home() const { return dir.path() + "/home"; }
    std::string cfg() const { return home() + "/" + kCfg; }

    std::unique_ptr<PtySession> start(int uid = -1, int gid = -1) {
        SessionOptions options;
        options.working_dir = home();
        options.uid = uid;
        options.gid = gid;
        return std::make_unique<PtySession>(options);
    }

    // A run that goes all the way through the save, to the closing screen.
    void save_through(const Route& route, int uid = -1, int gid = -1) {
        auto s = start(uid, gid);
        ASSERT_TRUE(route.to_save(*s, home()));
        s->send(route.saving_key);
        ASSERT_TRUE(s->wait_until([&] { return shows(*s, "Configuration Complete"); }))
            << screen_of(*s);
    }

    // Moves the leftovers of interrupted saves out of the home directory, or back into it.
    int put_leftovers_aside() {
        int moved = 0;
        for (const Entry& entry : entries_of(home())) {
            if (!is_temp_name(entry.name)) continue;
            fs::rename(home() + "/" + entry.name, aside() + "/" + entry.name);
            ++moved;
        }
        return moved;
    }
    void bring_leftovers_back() {
        for (const auto& item : fs::directory_iterator(aside())) {
            fs::rename(item.path(), home() + "/" + item.path().filename().string());
        }
    }
    std::string aside() const { return dir.path() + "/aside"; }

    TempDir dir;
    std::string made = dir.make_dir("home") + dir.make_dir("aside");
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct SteppedSave {
    const Route* route;
    bool cut_off;   // the file ends early: the wizard
    bool in_place;  // a second name shares the file: written over in place
};

// Stopped at each system call of a save: the disk holds the old or the new file, whole, at
// every one. Then killed in each state the disk went through: the state stays; and the next
// save that runs through leaves nothing but the new file, every leftover of those kills gone.
TEST_F(SaveFaults, KilledAtEveryStepOfASaveTheFileIsOldOrNewWhole) {
    const SteppedSave cases[] = {
        {&kChangeName, false, false},
        {&kWizardEnd, true, false},
        {&kChangeName, false, true},
    };
    int kills = 0;
    int leftovers = 0;
    int traced = 0;
    for (const SteppedSave& c : cases) {
        SCOPED_TRACE(std::string(c.route->what) + (c.in_place ? ", written in place" : ""));
        const std::string old_content = c.cut_off ? cut_off_config(home()) : old_config(home());
        const unsigned old_mode = 0640;
        const std::string twin = dir.path() + "/twin";
        auto reset = [&] {
            // Written over, so that a second name goes on sharing the file.
            dir.write_file("home/" + kCfg, old_content);
            ::chmod(cfg().c_str(), old_mode);
        };
        fs::remove(cfg());
        reset();
        if (c.in_place) fs::create_hard_link(cfg(), twin);

        // Traced through: every state of the disk, in order.
        std::vector<std::vector<Entry>> seen;
        {
            auto s = start();
            ASSERT_TRUE(c.route->to_save(*s, home()));
            Stepper stepper(s->pid());
            if (!stepper.attach()) GTEST_SKIP() << "tracing is not allowed here";
            Watchdog watchdog(s->pid(), std::chrono::seconds(20));
            s->send(c.route->saving_key);
            // On to a few calls after the file is new and alone: the directory's sync.
            int after_final = 0;
            for (int stops = 0; stops < 5000 && after_final < 8 && stepper.step(); ++stops) {
                ++traced;
                std::vector<Entry> now = entries_of(home());
                if (seen.empty() || fingerprint(now) != fingerprint(seen.back())) {
                    seen.push_back(now);
                }
                bool final_state = now.size() == 1 && now[0].content != old_content;
                if (final_state || after_final > 0) ++after_final;
            }
            stepper.detach();
            ASSERT_EQ(after_final, 8) << "the save never ended";
        }
        const std::string new_content = seen.back().front().content;
        std::vector<std::string> states;
        for (const auto& state : seen) {
            std::string words = describe(state, old_content, new_content);
            EXPECT_EQ(violation(state, old_content, new_content, old_mode, c.in_place), "")
                << words;
            states.push_back(words);
        }
        // Replaced: a new file comes, is filled and takes the old one's place; written in
        // place: the old content is written over.
        EXPECT_GE(states.size(), c.in_place ? 2u : 4u) << "too few states to tell";

        // Killed in each of them.
        for (const std::string& state : states) {
            SCOPED_TRACE("killed with the disk holding: " + state);
            reset();
            auto s = start();
            ASSERT_TRUE(c.route->to_save(*s, home()));
            Stepper stepper(s->pid());
            ASSERT_TRUE(stepper.attach());
            Watchdog watchdog(s->pid(), std::chrono::seconds(20));
            s->send(c.route->saving_key);
            bool reached = false;
            bool saved = false;  // past the save: the state will not come any more
            for (int stops = 0; stops < 5000 && !reached && !saved && stepper.step(); ++stops) {
                std::vector<Entry> now = entries_of(home());
                reached = describe(now, old_content, new_content) == state;
                saved = now.size() == 1 && now[0].content == new_content;
            }
            EXPECT_TRUE(reached);
            ::kill(s->pid(), SIGKILL);
            EXPECT_EQ(s->wait_exit().signal, SIGKILL);
            ++kills;
            std::vector<Entry> after = entries_of(home());
            EXPECT_EQ(describe(after, old_content, new_content), state);
            leftovers += put_leftovers_aside();
        }

        // The next save that runs through, with every leftover of those kills back in place.
        reset();
        bring_leftovers_back();
        save_through(*c.route);
        EXPECT_EQ(describe(entries_of(home()), old_content, new_content),
                  describe({Entry{kCfg, true, old_mode, ::geteuid(), ::getegid(), new_content}},
                           old_content, new_content));
        if (c.in_place) {
            EXPECT_EQ(read_all(twin), new_content) << "the second name shares the new content";
            fs::remove(twin);
        }
    }
    RecordProperty("kills", kills);
    RecordProperty("leftovers", leftovers);
    std::printf(
        "disk looked at in %d stops at system calls; killed in %d states, %d leftovers, all "
        "removed by the next save\n",
        traced, kills, leftovers);
}

// Kills at random moments after the key that saves, as a user's kill would come: the file is
// old or new, whole, every time; the next save that runs through leaves no leftover. The
// number of trials is JX_SAVE_KILL_TRIALS (a few by default).
TEST_F(SaveFaults, KilledAtRandomMomentsTheFileIsOldOrNewWhole) {
    const char* asked = std::getenv("JX_SAVE_KILL_TRIALS");
    const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : 6;
    const unsigned old_mode = 0600;
    struct Kind {
        const Route* route;
        std::string old_content;
        std::string new_content;
        std::chrono::microseconds save_time{0};
    } kinds[] = {
        {&kChangeName, old_config(home()), ""},
        {&kWizardEnd, cut_off_config(home()), ""},
    };
    auto reset = [&](const Kind& kind) {
        dir.write_file("home/" + kCfg, kind.old_content);
        ::chmod(cfg().c_str(), old_mode);
    };
    // How long a save takes here at most, and what it writes: the kills fall within twice
    // that time.
    for (Kind& kind : kinds) {
        reset(kind);
        auto s = start();
        ASSERT_TRUE(kind.route->to_save(*s, home()));
        auto sent = std::chrono::steady_clock::now();
        s->send(kind.route->saving_key);
        while (read_all(cfg()) == kind.old_content &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(10)) {
        }
        kind.save_time = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - sent);
        kind.new_content = read_all(cfg());
        ASSERT_NE(kind.new_content, kind.old_content);
    }

    std::mt19937 random(std::random_device{}());
    std::map<std::string, int> outcomes;
    for (int trial = 0; trial < trials; ++trial) {
        const Kind& kind = kinds[trial % 2];
        reset(kind);
        std::vector<Entry> before = entries_of(home());
        auto s = start();
        ASSERT_TRUE(kind.route->to_save(*s, home()));
        // Spread evenly over the orders of magnitude, so that the short steps get their kills.
        std::uniform_real_distribution<double> exponent(
            std::log(20.0), std::log(2.0 * static_cast<double>(kind.save_time.count()) + 40.0));
        auto kill_at = std::chrono::microseconds(static_cast<long>(std::exp(exponent(random))));
        s->send(kind.route->saving_key);
        std::this_thread::sleep_for(kill_at);
        ::kill(s->pid(), SIGKILL);
        s->wait_exit();
        std::vector<Entry> after = entries_of(home());
        std::string problem = violation(after, kind.old_content, kind.new_content, old_mode, false);
        EXPECT_EQ(problem, "") << "killed " << kill_at.count() << " us after the key: "
                               << describe(after, kind.old_content, kind.new_content);
        bool is_new = read_all(cfg()) == kind.new_content;
        ++outcomes[is_new ? "new" : "old"];
        // Each save removes what earlier ones left, so they never pile up.
        auto had = [&](const Entry& e) {
            return std::any_of(before.begin(), before.end(),
                               [&](const Entry& b) { return b.name == e.name; });
        };
        outcomes["left"] += static_cast<int>(std::count_if(
            after.begin(), after.end(), [&](const Entry& e) { return e.name != kCfg && !had(e); }));
        outcomes["most at once"] =
            std::max(outcomes["most at once"], static_cast<int>(after.size()) - 1);
    }
    EXPECT_LE(outcomes["most at once"], 2);
    reset(kinds[0]);
    save_through(*kinds[0].route);
    EXPECT_EQ(
        describe(entries_of(home()), kinds[0].old_content, kinds[0].new_content),
        describe({Entry{kCfg, true, old_mode, ::geteuid(), ::getegid(), kinds[0].new_content}},
                 kinds[0].old_content, kinds[0].new_content));
    std::printf(
        "%d kills (saves took %ld and %ld us): %d old, %d new, %d leftovers left, at most %d "
        "at once, none after the next save\n",
        trials, static_cast<long>(kinds[0].save_time.count()),
        static_cast<long>(kinds[1].save_time.count()), outcomes["old"], outcomes["new"],
        outcomes["left"], outcomes["most at once"]);
}

// A file that ends early leads into the wizard; the wizard broken off at any question, in
// any way, leaves the file byte for byte as it was.
TEST_F(SaveFaults, WizardBrokenOffLeavesTheFileAsItWas) {
    const std::string old_content = cut_off_config(home());
    // The wizard's questions in order: what the screen shows, and the answer.
    const std::vector<std::pair<std::string, std::string>> questions = {
        {"Enter to continue", "\r"},
        {"Enter your name", "NEW\r"},
        {"Is Correct ?", "\r"},
        {"Enter your Drive letter.", "C\r"},
        {"Is this Correct ?", "\r"},
        {"Enter the path for JXLIST", home() + "\r"},
        {"Is this Correct ?", "\r"},
        {"Continue ? Y/N", "\r"},
        {"Directory name where the program is located", "bin\r"},
        {"Enter the name of the program", "ls\r"},
        {"Is this correct (Y)es/(N)o", "\r"},
        {"Add Another Program ? Y/N", "\r"},
    };
    enum How { kCtrlC, kCtrlBreak, kHangUp, kTerminate, kKill };
    struct Case {
        const char* what;
        std::size_t at;  // the question it is broken off at
        How how;
    } cases[] = {
        {"Ctrl+C at the name", 1, kCtrlC},
        {"Ctrl+C at the name's confirmation", 2, kCtrlC},
        {"Ctrl+Break at the drive", 3, kCtrlBreak},
        {"hang-up at the home directory", 5, kHangUp},
        {"SIGTERM at the question to go on", 7, kTerminate},
        {"kill -9 at a slot's directory", 8, kKill},
        {"Ctrl+C at a slot's program", 9, kCtrlC},
        {"hang-up at adding another", 11, kHangUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("home/" + kCfg, old_content);
        auto s = start();
        for (std::size_t q = 0; q < c.at; ++q) {
            ASSERT_TRUE(answer(*s, questions[q].first, questions[q].second));
        }
        ASSERT_TRUE(s->wait_until([&] { return shows(*s, questions[c.at].first); }));
        ExitStatus status;
        switch (c.how) {
            case kCtrlC:
            case kCtrlBreak:
                if (c.how == kCtrlC) s->send("\x03");
                if (c.how == kCtrlBreak) s->send_signal(SIGINT);
                ASSERT_TRUE(answer(*s, "Press any key to return to system", " "));
                status = s->wait_exit();
                EXPECT_TRUE(status.exited);
                EXPECT_EQ(status.code, 0);
                break;
            case kHangUp:
                s->send_signal(SIGHUP);
                status = s->wait_exit();
                break;
            case kTerminate:
                s->send_signal(SIGTERM);
                status = s->wait_exit();
                break;
            case kKill:
                s->send_signal(SIGKILL);
                status = s->wait_exit();
                break;
        }
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(read_all(cfg()), old_content);
        EXPECT_EQ(entries_of(home()).size(), 1u);
    }
}

// Only a regular file, or a link to one, is the configuration file: anything else under the
// name is an error (the program ends with code 1), never a hang, and stays as it is.
TEST_F(SaveFaults, NameOfSomethingElseThanARegularFileIsAnErrorNotAHang) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& at)> make;
    } cases[] = {
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644) == 0; }},
        {"link to a FIFO",
         [](const std::string& at) {
             std::string fifo = fs::path(at).parent_path().string() + "/../fifo";
             fs::remove(fifo);
             return ::mkfifo(fifo.c_str(), 0644) == 0 && (fs::create_symlink("../fifo", at), true);
         }},
        {"directory", [](const std::string& at) { return fs::create_directory(at); }},
        {"link to a device",
         [](const std::string& at) {
             fs::create_symlink("/dev/null", at);
             return true;
         }},
        {"device",
         [](const std::string& at) {
             return ::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cfg());
        if (!c.make(cfg())) {
            std::printf("  no %s can be made here: not tried\n", c.what);
            continue;
        }
        auto kind_of = [&] { return fs::symlink_status(cfg()).type(); };
        auto kind = kind_of();
        auto s = start();
        ASSERT_TRUE(answer(*s, "Enter to continue", "\r"));
        ExitStatus status = s->wait_exit();
        ASSERT_TRUE(status.ended) << "still running:\n" << screen_of(*s);
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(kind_of(), kind);
        EXPECT_EQ(entries_of(home()).size(), 1u);
    }
}

// A file saved by root keeps its user's owner, group and mode; one saved by a user who cannot
// give a new file its owner or group is written in place and keeps them too.
TEST_F(SaveFaults, OwnerGroupAndModeAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to hand files to other users";
    struct Case {
        const char* what;
        int run_as;  // uid and gid of the program, -1: root
        unsigned uid, gid, mode;
        bool in_place;
        unsigned home_mode = 0777;
    } cases[] = {
        {"root saves a user's file", -1, kNobody, kOtherUser, 0640, false},
        {"a user saves a shared file of another", kNobody, kOtherUser, kOtherUser, 0666, true},
        {"a user saves a file in a group not his", kNobody, kNobody, kOtherUser, 0664, true},
        // No new file could be made there, and none is needed.
        {"a user saves a shared file of root's in a directory he may not write in", kNobody, 0, 0,
         0666, true, 0755},
    };
    ::chmod(dir.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(home().c_str(), c.home_mode);
        fs::remove(cfg());
        dir.write_file("home/" + kCfg, old_config(home()));
        ASSERT_EQ(::chown(cfg().c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(cfg().c_str(), c.mode), 0);
        struct stat before {};
        ::stat(cfg().c_str(), &before);
        save_through(kChangeName, c.run_as, c.run_as);
        struct stat after {};
        ::stat(cfg().c_str(), &after);
        EXPECT_EQ(after.st_uid, c.uid);
        EXPECT_EQ(after.st_gid, c.gid);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_NE(read_all(cfg()).find("NEW\r\n"), std::string::npos);
        EXPECT_EQ(entries_of(home()).size(), 1u);
    }
}

// A configuration file that is a symbolic link stays one, and the file it names is replaced
// beside itself, keeping its mode; one with a second name is written in place, and both names
// show the new content.
TEST_F(SaveFaults, LinksAreKeptThroughASave) {
    const std::string shared = dir.make_dir("shared");
    const std::string old_content = old_config(home());
    struct Case {
        const char* what;
        bool symlink;  // else a hard link
    } cases[] = {
        {"a symbolic link to a file elsewhere", true},
        {"a file with a second name elsewhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cfg());
        for (const auto& item : fs::directory_iterator(shared)) fs::remove(item.path());
        const std::string other = shared + "/OTHER.CFG";
        dir.write_file("shared/OTHER.CFG", old_content);
        ::chmod(other.c_str(), 0640);
        if (c.symlink) {
            fs::create_symlink("../shared/OTHER.CFG", cfg());
        } else {
            fs::create_hard_link(other, cfg());
        }
        struct stat before {};
        ::stat(other.c_str(), &before);
        save_through(kChangeName);
        struct stat after {};
        ::stat(other.c_str(), &after);
        const std::string now = read_all(other);
        EXPECT_NE(now, old_content);
        EXPECT_NE(now.find("NEW\r\n"), std::string::npos);
        EXPECT_EQ(read_all(cfg()), now);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(fs::is_symlink(cfg()), c.symlink);
        if (c.symlink) {
            EXPECT_EQ(fs::read_symlink(cfg()).string(), "../shared/OTHER.CFG");
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
            EXPECT_EQ(after.st_nlink, 2u);
        }
        EXPECT_EQ(entries_of(home()).size(), 1u);
        EXPECT_EQ(entries_of(shared).size(), 1u) << "nothing left beside the file";
    }
}

// A user's save into a directory he may not write in fails (the program ends with code 1)
// and leaves the file as it was, with nothing beside it.
TEST_F(SaveFaults, SaveIntoAReadOnlyDirectoryFailsLeavingTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run the program as another user";
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(home().c_str(), 0755);
    const std::string old_content = old_config(home());
    dir.write_file("home/" + kCfg, old_content);
    ASSERT_EQ(::chown(cfg().c_str(), kNobody, kNobody), 0);
    auto s = start(kNobody, kNobody);
    ASSERT_TRUE(kChangeName.to_save(*s, home()));
    s->send(kChangeName.saving_key);
    ExitStatus status = s->wait_exit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(read_all(cfg()), old_content);
    EXPECT_EQ(entries_of(home()).size(), 1u);
}

// A save onto a full disk fails with the disk-full message and leaves the file as it was,
// with nothing beside it.
TEST_F(SaveFaults, SaveOntoAFullDiskFailsLeavingTheFile) {
    // The home directory on a small file system of its own.
    if (!mount_private_tmpfs(home(), "size=64k")) GTEST_SKIP() << "no file system can be mounted";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{home()};
    const std::string old_content = old_config(home());
    dir.write_file("home/" + kCfg, old_content);
    fill_file_system(home());
    auto s = start();
    ASSERT_TRUE(kChangeName.to_save(*s, home()));
    s->send(kChangeName.saving_key);
    ASSERT_TRUE(s->wait_until([&] { return shows(*s, "DISK FULL....Need more space"); }))
        << screen_of(*s);
    ExitStatus status = s->wait_exit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(read_all(cfg()), old_content);
    EXPECT_EQ(entries_of(home()).size(), 2u) << "the file and the filler only";
}

// Two launchers on one file: one is stopped as soon as its new file is there, the other saves
// all the way through meanwhile, clean-up of leftovers and all; then the first goes on. Its save
// still goes through, and nothing is left beside the file.
TEST_F(SaveFaults, AnotherLaunchersCleanUpDoesNotTakeASaveInProgress) {
    dir.write_file("home/" + kCfg, old_config(home()));
    auto first = start();
    ASSERT_TRUE(kChangeName.to_save(*first, home()));
    Stepper stepper(first->pid());
    if (!stepper.attach()) GTEST_SKIP() << "tracing is not allowed here";
    Watchdog watchdog(first->pid(), std::chrono::seconds(20));
    first->send(kChangeName.saving_key);
    auto has_new_file = [&] {
        const std::vector<Entry> now = entries_of(home());
        return std::any_of(now.begin(), now.end(),
                           [](const Entry& entry) { return is_temp_name(entry.name); });
    };
    bool created = false;
    for (int stops = 0; stops < 5000 && !created && stepper.step(); ++stops) {
        created = has_new_file();
    }
    ASSERT_TRUE(created) << "no new file was made";
    save_through(kChangeName);
    stepper.detach();
    EXPECT_TRUE(first->wait_until([&] { return shows(*first, "Configuration Complete"); }))
        << screen_of(*first);
    EXPECT_NE(read_all(cfg()).find("NEW\r\n"), std::string::npos);
    EXPECT_EQ(entries_of(home()).size(), 1u);
}

// A configuration of twelve programs, longer than `kFileSizeLimit`.
constexpr rlim_t kFileSizeLimit = 1000;
std::string long_config(const std::string& home) {
    test::ConfigFields fields{.user_name = "OLD", .home_drive = "C", .home_dir = home};
    for (int k = 1; k <= ConfigRecord::kSlots; ++k) {
        const std::string number = std::to_string(k);
        fields.slots[k] = {
            .directory = "USR\\LOCAL\\SHARE\\TOOLS-OF-SLOT-" + number + "\\BIN\\CURRENT",
            .program = "PROGRAM-" + number + " --with --options --given --here"};
    }
    return test::config_bytes(test::config_record(fields));
}

// Under a file-size limit smaller than the file, a save fails as on a full disk, with error 61
// and its line on standard error, both where the file is written in place (a user saving a
// shared file of another) and where it is replaced; the file stays whole, nothing beside it.
TEST_F(SaveFaults, SaveUnderAFileSizeLimitFailsAsAFullDiskLeavingTheFile) {
    struct Case {
        const char* what;
        int run_as;  // uid and gid of the program, -1: the test's
        unsigned uid, gid, mode;
    } cases[] = {
        {"a user saves a shared file of another in place", kNobody, kOtherUser, kOtherUser, 0666},
        {"a file replaced", -1, ::geteuid(), ::getegid(), 0644},
    };
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(home().c_str(), 0777);
    const std::string old_content = long_config(home());
    ASSERT_GT(old_content.size(), kFileSizeLimit);
    const TempDir err_dir;
    const std::string err_path = err_dir.path() + "/stderr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.run_as >= 0 && ::geteuid() != 0) {
            std::printf("  not tried without the superuser: %s\n", c.what);
            continue;
        }
        fs::remove(cfg());
        dir.write_file("home/" + kCfg, old_content);
        ASSERT_EQ(::chown(cfg().c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(cfg().c_str(), c.mode), 0);
        SessionOptions options;
        options.working_dir = home();
        options.uid = c.run_as;
        options.gid = c.run_as;
        options.limits = {{RLIMIT_FSIZE, kFileSizeLimit}};
        options.stderr_path = err_path;
        PtySession s(options);
        ASSERT_TRUE(kChangeName.to_save(s, home()));
        s.send(kChangeName.saving_key);
        ASSERT_TRUE(s.wait_until([&] { return shows(s, "DISK FULL....Need more space"); }))
            << screen_of(s);
        ExitStatus status = s.wait_exit();
        EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(read_all(err_path),
                  "jxlist: error 61: Disk full: " + cfg() + " (File too large)\n");
        EXPECT_EQ(read_all(cfg()), old_content);
        EXPECT_EQ(entries_of(home()).size(), 1u);
    }
}

}  // namespace
}  // namespace jx::e2e
