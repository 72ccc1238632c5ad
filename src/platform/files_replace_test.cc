// How a file is replaced: privately, keeping owner, group and mode, through a symbolic link,
// in place where it must be, without leftovers, whole whatever fails; and how entries that
// are not regular files are refused without blocking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "support/forwarding_fs.h"
#include "support/test_support.h"

namespace jx {
namespace {

using jx::test::error_of;
namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

// The real file system, with one call to order that fails, and a hook that sees every call
// before it is made.
class FaultFs : public test::ForwardingHostFs {
  public:
    using ForwardingHostFs::ForwardingHostFs;

    std::map<std::string, int> fail;  // call name -> errno it returns
    int fail_nth = 0;                 // > 0: the nth counted call fails with EIO
    int calls = 0;                    // calls counted so far
    std::function<void(const std::string&)> on_call;

    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        if (int err = enter("scan_dir")) return err;
        return m_real.scan_dir(dir, visit);
    }
    int status(const std::string& path, FileStatus& out) override {
        if (int err = enter("status")) return err;
        return m_real.status(path, out);
    }
    int resolve_links(const std::string& path, std::string& out) override {
        if (int err = enter("resolve_links")) return err;
        return m_real.resolve_links(path, out);
    }
    int open_write(const std::string& path, bool exclusive, int& handle) override {
        if (int err = enter("open_write")) return err;
        return m_real.open_write(path, exclusive, handle);
    }
    int create_private(const std::string& path, unsigned mode, int& handle) override {
        if (int err = enter("create_private")) return err;
        return m_real.create_private(path, mode, handle);
    }
    int claim_private(int handle, const std::string& path) override {
        if (int err = enter("claim_private")) return err;
        return m_real.claim_private(handle, path);
    }
    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        put = 0;
        if (int err = enter("write")) return err;
        return m_real.write(handle, buffer, size, put);
    }
    int set_length(int handle, std::size_t length) override {
        if (int err = enter("set_length")) return err;
        return m_real.set_length(handle, length);
    }
    int reserve(int handle, std::size_t length) override {
        if (int err = enter("reserve")) return err;
        return m_real.reserve(handle, length);
    }
    int sync(int handle) override {
        if (int err = enter("sync")) return err;
        return m_real.sync(handle);
    }
    int close(int handle) override {
        int err = enter("close");
        int real = m_real.close(handle);  // the descriptor goes either way
        return err != 0 ? err : real;
    }
    int set_owner(int handle, unsigned uid, unsigned gid) override {
        if (int err = enter("set_owner")) return err;
        return m_real.set_owner(handle, uid, gid);
    }
    std::optional<bool> give_owner;  // what can_give_owner answers, when set
    bool can_give_owner(unsigned uid, unsigned gid) override {
        return give_owner.value_or(m_real.can_give_owner(uid, gid));
    }
    int set_mode(int handle, unsigned mode) override {
        if (int err = enter("set_mode")) return err;
        return m_real.set_mode(handle, mode);
    }
    int rename(const std::string& from, const std::string& to) override {
        if (int err = enter("rename")) return err;
        return m_real.rename(from, to);
    }
    int remove(const std::string& path) override {
        if (int err = enter("remove")) return err;
        return m_real.remove(path);
    }
    int remove_unused(const std::string& path) override {
        if (int err = enter("remove_unused")) return err;
        return m_real.remove_unused(path);
    }
    int sync_dir(const std::string& dir) override {
        if (int err = enter("sync_dir")) return err;
        return m_real.sync_dir(dir);
    }

  private:
    int enter(const std::string& call) {
        if (on_call) on_call(call);
        ++calls;
        if (fail_nth > 0 && calls == fail_nth) return EIO;
        auto found = fail.find(call);
        return found == fail.end() ? 0 : found->second;
    }
};

struct stat stat_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

bool is_root() { return ::geteuid() == 0; }

// Drive C is a temporary tree with its directory HOME current.
class ReplaceFileTest : public ::testing::Test {
  protected:
    std::string path(const std::string& relative) const { return c.path() + "/" + relative; }
    std::vector<std::string> names_in(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path(relative))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A save of `content` through the atomic replacement, as the configuration is saved.
    void save(const std::string& content, FileLayer& layer) {
        layer.open_output("JXLIST.CFG", OutputMode::kAtomicReplace);
        layer.write_line(content);
        layer.commit_output();
    }
    void save(const std::string& content) { save(content, files); }

    test::TempDir c;
    std::string home = c.make_dir("HOME");
    std::unique_ptr<HostFs> real = make_real_host_fs();
    FaultFs faults{*real};
    Drives drives{faults,
                  [root = c.path()](char letter) -> std::optional<std::string> {
                      if (letter == 'C') return root;
                      return std::nullopt;
                  },
                  home};
    FileLayer files{faults, drives};
};

TEST_F(ReplaceFileTest, NewContentIsNeverReadableWiderThanTheOldFile) {
    for (unsigned old_mode : {0600u, 0640u, 0644u, 0400u}) {
        SCOPED_TRACE(old_mode);
        // Only the superuser may replace a file he may not write.
        if (old_mode == 0400u && !is_root()) continue;
        c.write_file("HOME/JXLIST.CFG", "old\r\n");
        ::chmod(path("HOME/JXLIST.CFG").c_str(), old_mode);
        unsigned widest = 0;
        int seen = 0;
        // Before every call of the save, every hidden file in the directory is looked at.
        faults.on_call = [&](const std::string&) {
            for (const auto& entry : fs::directory_iterator(home)) {
                if (!entry.path().filename().string().starts_with(".JXLIST.CFG.new-")) continue;
                struct stat info {};
                if (::lstat(entry.path().c_str(), &info) != 0) continue;
                widest |= info.st_mode & 0777 & ~old_mode;
                ++seen;
            }
        };
        save(std::string(700, 'n'));
        faults.on_call = nullptr;
        EXPECT_GT(seen, 0) << "the replacement was never seen";
        EXPECT_EQ(widest, 0u) << "permission bits beyond the old file's";
        EXPECT_EQ(stat_of(path("HOME/JXLIST.CFG")).st_mode & 07777, old_mode);
        EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
    }
}

TEST_F(ReplaceFileTest, SaveRemovesWhatInterruptedSavesLeft) {
    c.write_file("HOME/JXLIST.CFG", "old\r\n");
    for (const char* leftover : {".JXLIST.CFG.new-0badf00d", ".JXLIST.CFG.new-12345678"}) {
        c.write_file(std::string("HOME/") + leftover, "half a save");
    }
    // Not leftovers of this file's saves.
    for (const char* other : {".JXLIST.CFG.bak", ".JXLIST.CFG.new-1234", ".OTHER.CFG.new-12345678",
                              "JXLIST.CFG.new-12345678", ".JXLIST.CFG.new-1234567g"}) {
        c.write_file(std::string("HOME/") + other, "keep");
    }
    c.make_dir("HOME/.JXLIST.CFG.new-abcdef01");
    fs::create_symlink("JXLIST.CFG", path("HOME/.JXLIST.CFG.new-abcdef02"));
    save("new");
    EXPECT_EQ(names_in("HOME"),
              (std::vector<std::string>{".JXLIST.CFG.bak", ".JXLIST.CFG.new-1234",
                                        ".JXLIST.CFG.new-1234567g", ".JXLIST.CFG.new-abcdef01",
                                        ".JXLIST.CFG.new-abcdef02", ".OTHER.CFG.new-12345678",
                                        "JXLIST.CFG", "JXLIST.CFG.new-12345678"}));
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "new\r\n");
}

// Two programs saving at once: the one that finishes first must not take away the other's
// replacement in progress.
TEST_F(ReplaceFileTest, ASaveInProgressIsNotALeftover) {
    c.write_file("HOME/JXLIST.CFG", "old\r\n");
    FileLayer other(faults, drives);
    other.open_output("JXLIST.CFG", OutputMode::kAtomicReplace);
    other.write_line("second");
    save("first");
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "first\r\n");
    other.commit_output();
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "second\r\n");
    EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
}

// Another program's clean-up of leftovers may look at a save's new file after it is created
// and before it is claimed: it removes it then, and the save goes on with another one.
TEST_F(ReplaceFileTest, ACleanUpBeforeTheClaimTakesNothingOfTheSave) {
    struct Case {
        const char* what;
        const char* call;  // the save's call before which the other comes
        bool held;         // the clean-up still holds the file when the save claims it
    } cases[] = {
        {"another save runs in between, clean-up and all", "claim_private", false},
        {"a clean-up holds the file through the claim and removes it after", "claim_private", true},
        // The new file is written and synced; until it is renamed into place it must still
        // be held, or the other save's clean-up takes it for a leftover.
        {"another save runs just before the rename", "rename", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        c.write_file("HOME/JXLIST.CFG", "old\r\n");
        FileLayer other(faults, drives);
        bool cleaned = false;
        int held = -1;
        std::string held_path;
        faults.on_call = [&](const std::string& call) {
            if (held >= 0) {
                // Done with it: the clean-up removes the file it locked, as it found it.
                struct stat locked {};
                struct stat named {};
                if (::fstat(held, &locked) == 0 && ::lstat(held_path.c_str(), &named) == 0 &&
                    locked.st_ino == named.st_ino) {
                    ::unlink(held_path.c_str());
                }
                ::close(std::exchange(held, -1));
            }
            if (call != test.call || cleaned) return;
            cleaned = true;
            if (!test.held) return save("second", other);
            for (const std::string& name : names_in("HOME")) {
                if (!name.starts_with(".JXLIST.CFG.new-")) continue;
                held_path = path("HOME/" + name);
                held = ::open(held_path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            }
            ASSERT_GE(held, 0) << "no new file before the claim";
        };
        EXPECT_EQ(error_of([&] { save("first"); }), 0);
        faults.on_call = nullptr;
        EXPECT_TRUE(cleaned);
        EXPECT_FALSE(files.is_open());
        EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "first\r\n");
        EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
    }
}

// Launchers saving one file at the same moment, each with its own processes: every save
// takes effect whole (the last one wins), none is taken for another's leftover, and nothing
// is left beside the file.
TEST_F(ReplaceFileTest, ConcurrentSavesNeverTakeEachOthersNewFile) {
    c.write_file("HOME/JXLIST.CFG", "old\r\n");
    constexpr int kLaunchers = 8;
    constexpr int kSaves = 75;
    std::vector<pid_t> pids;
    for (int k = 0; k < kLaunchers; ++k) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileLayer own(*real, drives);
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                const std::string content = "launcher " + std::to_string(k) + " save " +
                                            std::to_string(i) + std::string(600, 'x');
                if (error_of([&] { save(content, own); }) != 0) ++failed;
            }
            ::_exit(failed);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed in one launcher";
    }
    const std::string last = c.read_file("HOME/JXLIST.CFG");
    EXPECT_TRUE(last.starts_with("launcher ") && last.ends_with(std::string(600, 'x') + "\r\n"))
        << last.substr(0, 40);
    EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
}

// Another user's save in progress is private (mode 0600) until it gets its mode: a clean-up
// that may not open it cannot ask whether it is held, and leaves it. Root may open anything,
// so as root the clean-up runs as nobody in a child process.
TEST_F(ReplaceFileTest, ACleanUpLeavesANewFileItMayNotOpen) {
    for (const std::string& dir : {c.path(), c.path() + "/HOME"})
        fs::permissions(dir, fs::perms::all);
    const std::string leftover = path("HOME/.JXLIST.CFG.new-0badcafe");
    c.write_file("HOME/.JXLIST.CFG.new-0badcafe", "another user's save\r\n");
    fs::permissions(leftover, ::geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                               : fs::perms::none);
    auto clean_up = [&] { return make_real_host_fs()->remove_unused(leftover); };
    int err = 0;
    if (::geteuid() == 0) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
            ::_exit(clean_up());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "could not become nobody";
        err = WEXITSTATUS(status);
    } else {
        err = clean_up();
    }
    EXPECT_EQ(err, EBUSY);
    EXPECT_TRUE(fs::exists(leftover));
    fs::permissions(leftover, fs::perms::owner_all);
}

// The process's file-size limit, and SIGXFSZ ignored as the program ignores it, for a scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_action = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_action);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit m_old {};
    void (*m_old_action)(int) = nullptr;
};

// Under a file-size limit a save too long for it fails as on a full disk, and one written in
// place fails before its first byte: the old file stays whole. One that fits is saved.
TEST_F(ReplaceFileTest, AFileSizeLimitFailsASaveAsAFullDiskLeavingTheOldFileWhole) {
    constexpr rlim_t kLimit = 1000;
    std::string old_content;
    for (int i = 0; i < 40; ++i) old_content += "an old line " + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        bool in_place;
        std::size_t new_size;  // bytes of the new line, without its CR LF
        int error;
    } cases[] = {
        {"replaced, too long", false, 1200, kDiskFull},
        {"written in place, too long", true, 1200, kDiskFull},
        {"replaced, just fits", false, kLimit - 2, 0},
        {"written in place, just fits", true, kLimit - 2, 0},
        {"written in place, one byte too long", true, kLimit - 1, kDiskFull},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        c.write_file("HOME/JXLIST.CFG", old_content);
        ASSERT_GT(old_content.size(), 400u);
        if (test.in_place) fs::create_hard_link(path("HOME/JXLIST.CFG"), path("SHARED.CFG"));
        const std::string new_line(test.new_size, 'n');
        int error = 0;
        {
            FileSizeLimit limit(kLimit);
            error = error_of([&] { save(new_line); });
        }
        EXPECT_EQ(error, test.error);
        EXPECT_FALSE(files.is_open());
        EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"),
                  test.error == 0 ? new_line + "\r\n" : old_content);
        EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
        fs::remove(path("SHARED.CFG"));
    }
}

TEST_F(ReplaceFileTest, OwnerGroupAndModeAreKept) {
    if (!is_root()) GTEST_SKIP() << "only the superuser can give a file away";
    c.write_file("HOME/JXLIST.CFG", "old\r\n");
    ASSERT_EQ(::chown(path("HOME/JXLIST.CFG").c_str(), kNobody, kNobody + 1), 0);
    ASSERT_EQ(::chmod(path("HOME/JXLIST.CFG").c_str(), 0640), 0);
    ino_t before = stat_of(path("HOME/JXLIST.CFG")).st_ino;
    save("new");
    struct stat after = stat_of(path("HOME/JXLIST.CFG"));
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody + 1);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before) << "replaced, not written in place";
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "new\r\n");
}

// Where a new file cannot get the old one's owner, or other names share the old file, the
// old file itself is written: same file, same owner, every name sees the new content.
TEST_F(ReplaceFileTest, WrittenInPlaceWhereTheFileCannotBeReplaced) {
    struct Case {
        const char* what;
        bool owner_refused;  // a new file is refused the owner when given it
        bool owner_known;    // it is known beforehand that a new file could not get it
        bool second_link;
    } cases[] = {
        {"owner cannot be kept", true, false, false},
        {"owner known not to be keepable", false, true, false},
        {"several hard links", false, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::string old_content;
        for (int i = 0; i < 30; ++i) old_content += "an old line, longer than the new\r\n";
        c.write_file("HOME/JXLIST.CFG", old_content);
        ::chmod(path("HOME/JXLIST.CFG").c_str(), 0604);
        if (test.second_link) fs::create_hard_link(path("HOME/JXLIST.CFG"), path("SHARED.CFG"));
        if (test.owner_refused) faults.fail["set_owner"] = EPERM;
        if (test.owner_known) {
            // Then no new file is tried: a directory that takes none stops nothing.
            faults.give_owner = false;
            faults.fail["create_private"] = EACCES;
        }
        ino_t before = stat_of(path("HOME/JXLIST.CFG")).st_ino;
        save("new");
        faults.fail.clear();
        faults.give_owner.reset();
        EXPECT_EQ(stat_of(path("HOME/JXLIST.CFG")).st_ino, before);
        EXPECT_EQ(stat_of(path("HOME/JXLIST.CFG")).st_mode & 07777, 0604u);
        EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "new\r\n");
        if (test.second_link) {
            EXPECT_EQ(c.read_file("SHARED.CFG"), "new\r\n");
        }
        EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
        fs::remove(path("SHARED.CFG"));
    }
}

// A replacement takes effect through its writer's commit only: the closing of files by the
// error trap, the break or the program's end, and an explicit abandon, leave the old file
// whole and nothing beside it, replaced or written in place, whatever had been written.
TEST_F(ReplaceFileTest, OnlyTheCommitMakesAReplacementTakeEffect) {
    const std::string old_content = "old\r\n";
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"a file replaced", [] {}},
        {"several hard links",
         [&] { fs::create_hard_link(path("HOME/JXLIST.CFG"), path("SHARED.CFG")); }},
        {"owner not keepable", [&] { faults.give_owner = false; }},
        {"owner refused", [&] { faults.fail["set_owner"] = EPERM; }},
    };
    enum End { kCloseFiles, kAbandon };
    for (const Case& test : cases) {
        for (End end : {kCloseFiles, kAbandon}) {
            SCOPED_TRACE(std::string(test.what) +
                         (end == kCloseFiles ? ", closed" : ", abandoned"));
            c.write_file("HOME/JXLIST.CFG", old_content);
            test.prepare();
            files.open_output("JXLIST.CFG", OutputMode::kAtomicReplace);
            for (int i = 0; i < 20; ++i) files.write_line("a new line, more than a block in all");
            if (end == kCloseFiles) files.close_files();
            if (end == kAbandon) files.abandon_output();
            faults.fail.clear();
            faults.give_owner.reset();
            EXPECT_FALSE(files.is_open());
            EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), old_content);
            EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
            if (fs::exists(path("SHARED.CFG"))) {
                EXPECT_EQ(c.read_file("SHARED.CFG"), old_content);
                fs::remove(path("SHARED.CFG"));
            }
        }
    }
    // Other files are still finished by their close.
    files.open_output("PLAIN.TXT");
    files.write_line("kept");
    files.close_files();
    EXPECT_EQ(c.read_file("HOME/PLAIN.TXT"), "kept\r\n");
}

TEST_F(ReplaceFileTest, FullDiskWhenWritingInPlaceLeavesTheOldContent) {
    c.write_file("HOME/JXLIST.CFG", "old\r\n");
    fs::create_hard_link(path("HOME/JXLIST.CFG"), path("SHARED.CFG"));
    faults.fail["reserve"] = ENOSPC;
    files.open_output("jxlist.cfg", OutputMode::kAtomicReplace);
    files.write_line(std::string(3000, 'n'));
    EXPECT_EQ(error_of([&] { files.commit_output(); }), kDiskFull);
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "old\r\n");
}

TEST_F(ReplaceFileTest, SymbolicLinkIsFollowedAndWhatItNamesReplaced) {
    struct Case {
        const char* what;
        std::string link;    // what HOME/JXLIST.CFG holds
        std::string target;  // the file it comes to, below drive C
        bool target_exists = true;
        std::string via;  // an intermediate link below drive C, if any
    } cases[] = {
        {"relative link", "../SHARED/REAL.CFG", "SHARED/REAL.CFG", true, ""},
        {"absolute link", "", "SHARED/REAL.CFG", true, ""},
        {"link to a link", "../VIA.CFG", "SHARED/REAL.CFG", true, "VIA.CFG"},
        {"link to nothing yet", "../SHARED/NEW.CFG", "SHARED/NEW.CFG", false, ""},
    };
    for (Case& test : cases) {
        SCOPED_TRACE(test.what);
        c.make_dir("SHARED");
        if (test.link.empty()) test.link = path(test.target);
        if (test.target_exists) {
            c.write_file(test.target, "old\r\n");
            ::chmod(path(test.target).c_str(), 0640);
        }
        if (!test.via.empty()) fs::create_symlink("SHARED/REAL.CFG", path(test.via));
        fs::create_symlink(test.link, path("HOME/JXLIST.CFG"));
        save("new");
        EXPECT_TRUE(fs::is_symlink(path("HOME/JXLIST.CFG")));
        EXPECT_EQ(fs::read_symlink(path("HOME/JXLIST.CFG")).string(), test.link);
        if (!test.via.empty()) {
            EXPECT_TRUE(fs::is_symlink(path(test.via)));
        }
        EXPECT_EQ(c.read_file(test.target), "new\r\n");
        if (test.target_exists) {
            EXPECT_EQ(stat_of(path(test.target)).st_mode & 07777, 0640u);
        }
        EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
        EXPECT_EQ(names_in("SHARED").size(), 1u) << "nothing left beside the target";
        fs::remove_all(path("SHARED"));
        fs::remove(path("HOME/JXLIST.CFG"));
        if (!test.via.empty()) fs::remove(path(test.via));
    }
}

// Every call of a save fails in turn. A replaced file is then old or new, whole; one written
// in place is old, or begins with the whole new content (its old tail not yet cut); nothing
// is ever left beside it.
TEST_F(ReplaceFileTest, AFailureAtAnyCallOfASaveLeavesTheOldOrTheNewFileWhole) {
    const std::string old_content = "old line 1\r\nold line 2, which is longer\r\n";
    const std::string new_content = "new\r\n";
    struct Case {
        const char* what;
        bool in_place;
        std::function<void()> prepare;
    } cases[] = {
        {"a file replaced", false, [] {}},
        {"a file written in place", true,
         [&] { fs::create_hard_link(path("HOME/JXLIST.CFG"), path("SHARED.CFG")); }},
        {"a file named by a link", false,
         [&] {
             fs::rename(path("HOME/JXLIST.CFG"), path("REAL.CFG"));
             fs::create_symlink("../REAL.CFG", path("HOME/JXLIST.CFG"));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        int failed_calls = 0;
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            c.write_file("HOME/JXLIST.CFG", old_content);
            test.prepare();
            faults.calls = 0;
            faults.fail_nth = nth;
            int error = error_of([&] { save("new"); });
            faults.fail_nth = 0;
            bool injected = faults.calls >= nth;
            std::string now = c.read_file("HOME/JXLIST.CFG");
            if (error != 0) {
                EXPECT_TRUE(injected);
                EXPECT_FALSE(files.is_open());
                if (test.in_place) {
                    EXPECT_TRUE(now == old_content || now.starts_with(new_content)) << now;
                } else {
                    EXPECT_EQ(now, old_content);
                }
                ++failed_calls;
            } else {
                EXPECT_EQ(now, new_content);
            }
            EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
            fs::remove(path("SHARED.CFG"));
            fs::remove(path("REAL.CFG"));
            fs::remove(path("HOME/JXLIST.CFG"));
            EXPECT_EQ(names_in(""), std::vector<std::string>{"HOME"});
            if (!injected) break;
        }
        EXPECT_GT(failed_calls, 3);
    }
}

// The entries that are not regular files, made in `dir` under `name`.
enum class Odd { kFifo, kLinkToFifo, kDevice, kSocket, kDirectory };

void make_odd(Odd kind, const std::string& dir, const std::string& name) {
    std::string at = dir + "/" + name;
    switch (kind) {
        case Odd::kFifo:
            ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
            break;
        case Odd::kLinkToFifo:
            ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
            fs::create_symlink("fifo", at);
            break;
        case Odd::kDevice:
            fs::create_symlink("/dev/null", at);
            break;
        case Odd::kSocket: {
            int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(at.size(), sizeof address.sun_path);
            at.copy(address.sun_path, at.size());
            ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(sock);
            break;
        }
        case Odd::kDirectory:
            fs::create_directory(at);
            break;
    }
}

// Runs `action` on another thread; should it block (on a FIFO's open), the FIFO's other end
// is opened so that it goes on, and the test fails instead of hanging.
int error_without_blocking(const std::function<void()>& action, const std::string& fifo) {
    auto done = std::async(std::launch::async, [&] { return error_of(action); });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "blocked on opening " << fifo;
    // A reader waits for a writer: one that comes and goes lets it go on to the end of the
    // file. A writer waits for a reader, which must stay until the writer is done with it.
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
        return done.get();
    }
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int error = done.get();
    ::close(reader);
    return error;
}

TEST_F(ReplaceFileTest, AnEntryThatIsNotARegularFileIsRefusedWithoutBlocking) {
    struct Case {
        const char* what;
        Odd kind;
    } cases[] = {
        {"FIFO", Odd::kFifo},
        {"link to a FIFO", Odd::kLinkToFifo},
        {"link to a device", Odd::kDevice},
        {"socket", Odd::kSocket},
        {"directory", Odd::kDirectory},
    };
    enum Op { kExists, kInput, kInPlace, kAtomic, kCreateOnly };
    for (const Case& test : cases) {
        for (Op op : {kExists, kInput, kInPlace, kAtomic, kCreateOnly}) {
            SCOPED_TRACE(std::string(test.what) + ", operation " + std::to_string(op));
            test::TempDir dir;
            make_odd(test.kind, dir.path(), "JXLIST.CFG");
            auto kind_now = [&] { return fs::symlink_status(dir.path() + "/JXLIST.CFG").type(); };
            auto kind_before = kind_now();
            Drives here(
                faults,
                [&](char l) -> std::optional<std::string> {
                    if (l == 'C') return dir.path();
                    return std::nullopt;
                },
                dir.path());
            FileLayer layer(faults, here);
            int error = error_without_blocking(
                [&] {
                    switch (op) {
                        case kExists:
                            EXPECT_FALSE(layer.file_exists("jxlist.cfg"));
                            break;
                        case kInput:
                            layer.open_input("jxlist.cfg");
                            break;
                        case kInPlace:
                            layer.open_output("jxlist.cfg");
                            break;
                        case kAtomic:
                            layer.open_output("jxlist.cfg", OutputMode::kAtomicReplace);
                            break;
                        case kCreateOnly:
                            layer.open_output("jxlist.cfg", OutputMode::kCreateOnly);
                            break;
                    }
                    layer.close_files();
                },
                dir.path() + (test.kind == Odd::kLinkToFifo ? "/fifo" : "/JXLIST.CFG"));
            EXPECT_EQ(error, op == kExists ? 0 : kPathFileAccessError);
            EXPECT_FALSE(layer.is_open());
            EXPECT_EQ(kind_now(), kind_before);
            EXPECT_EQ(dir.entries().size(), test.kind == Odd::kLinkToFifo ? 2u : 1u);
        }
    }
}

TEST_F(ReplaceFileTest, CreateOnlyMakesAMissingFileAndLeavesAnExistingOneAlone) {
    files.open_output("jxlist.cfg", OutputMode::kCreateOnly);
    EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JXLIST.CFG"});
    EXPECT_EQ(error_of([&] { files.write_line("x"); }), kBadFileMode);
    files.close_files();
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), "");

    std::string old_content(2000, 'o');
    c.write_file("HOME/JxList.Cfg", old_content);
    fs::remove(path("HOME/JXLIST.CFG"));
    files.open_output("JXLIST.CFG", OutputMode::kCreateOnly);
    EXPECT_EQ(c.read_file("HOME/JxList.Cfg"), old_content);
    files.close_files();
    EXPECT_EQ(c.read_file("HOME/JxList.Cfg"), old_content);
    EXPECT_EQ(names_in("HOME"), std::vector<std::string>{"JxList.Cfg"});
}

}  // namespace
}  // namespace jx
