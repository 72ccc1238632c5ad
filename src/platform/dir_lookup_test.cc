// Tests of the lookup of names in host directories: the same answers as the rule over a
// whole listing, and the calls it makes to the host file system (the exact name probed
// alone, a directory read only when that misses, what it held remembered while unchanged).
#include "platform/dir_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/drives.h"
#include "support/forwarding_fs.h"
#include "support/test_support.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

// Hands every call on and counts the calls a lookup can make. A directory's stamp can be
// taken as settled, as it is two seconds after its last change.
class CountingFs : public test::ForwardingHostFs {
  public:
    using ForwardingHostFs::ForwardingHostFs;

    // One scan counts as 1 however many entries `visit` sees, and it is counted before the call is
    // passed on, so a scan that fails counts too.
    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        ++scans;
        return m_real.scan_dir(dir, visit);
    }
    // Only `settled` is overridden, and only when the call succeeded; the other fields stay the
    // host's own, so a real change of the directory still shows in the stamp.
    int dir_stamp(const std::string& dir, DirStamp& out) override {
        ++stamps;
        int err = m_real.dir_stamp(dir, out);
        if (err == 0 && settle) out.settled = true;
        return err;
    }
    // Shares the `stats` counter with `is_executable`, so a test can expect one probe per name
    // whichever `Want` it asks for.
    int kind_of(const std::string& path, EntryKind& kind) override {
        ++stats;
        return m_real.kind_of(path, kind);
    }
    bool is_executable(const std::string& path) override {
        ++stats;
        return m_real.is_executable(path);
    }

    // Comparing this sum with a single counter shows that the other two stayed at zero.
    int calls() const { return scans + stamps + stats; }
    void reset() { scans = stamps = stats = 0; }

    // When true, a directory the test has just written can be remembered at once, without waiting
    // for its times to age. Set it to false to see the host's own answer.
    bool settle = true;
    int scans = 0, stamps = 0, stats = 0;
};

class DirLookupTest : public ::testing::Test {
  protected:
    // Sets the permissions outright, so the execute bit does not depend on the umask. It works
    // through `tmp` and not through `counting`, so preparing files adds nothing to the counters.
    void file(const std::string& name, bool executable = false) {
        tmp.write_file(name, "x");
        fs::permissions(
            tmp.path() + "/" + name,
            executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    // A name that is not there is no error: the lookup must still return 0 and leave the optional
    // empty.
    std::optional<DirEntry> find(std::string_view name, Want want) {
        std::optional<DirEntry> found;
        EXPECT_EQ(lookup.find(tmp.path(), name, want, found), 0);
        return found;
    }
    // Gives the name as the directory spells it, which may differ in case from the one asked for,
    // or "-" when nothing was found.
    std::string found_name(std::string_view name, Want want) {
        std::optional<DirEntry> found = find(name, want);
        return found ? found->name : "-";
    }

    // Does the host keep directory stamps (without them nothing is remembered)?
    bool host_keeps_stamps() {
        DirStamp stamp;
        // Only ENOSYS means the host has no stamps; another error does not make a test skip.
        return real->dir_stamp(tmp.path(), stamp) != ENOSYS;
    }

    // The order of these members matters: each is built from the one before it, `counting` from
    // `real` and `lookup` from `counting`, and they are destroyed in the reverse order.
    test::TempDir tmp;
    std::unique_ptr<HostFs> real = make_real_host_fs();
    CountingFs counting{*real};
    DirLookup lookup{counting};
};

// The answer the rule gives over the whole listing.
std::string by_the_rule(HostFs& host, const std::string& dir, const std::string& name, Want want) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(test::list_dir(host, dir, entries), 0);
    // Entries are filtered by kind before a name is chosen, so one of the wrong kind cannot hide a
    // usable one. With a directory "ab" and a plain file "AB", kVisibleFile leaves only "AB" to
    // choose from, even when "ab" was asked for.
    std::vector<DirEntry> wanted;
    for (const DirEntry& entry : entries) {
        bool ok = want == Want::kAny ||
                  (want == Want::kDirectory && entry.kind == EntryKind::kDirectory) ||
                  (want == Want::kVisibleFile && entry.kind == EntryKind::kFile &&
                   !entry.name.starts_with('.')) ||
                  (want == Want::kExecutable && host.is_executable(dir + "/" + entry.name));
        if (ok) wanted.push_back(entry);
    }
    const DirEntry* entry = test::find_entry(wanted, name);
    return entry != nullptr ? entry->name : "-";
}

TEST_F(DirLookupTest, SameAnswersAsTheRuleOverTheWholeListing) {
    if (test::kHostIgnoresCase) GTEST_SKIP() << "the host keeps one entry of all case forms";
    // Directories of case forms of a few names, of every kind, looked up cold and then from
    // what was remembered.
    const std::vector<std::string> forms = {
        "ab", "AB", "Ab", "aB", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", ".ab", ".AB"};
    // The two accented names and ".aB" are case forms that are never created, so they can only be
    // found by folding case. "zz" matches no form, and "." names the directory itself, which must
    // not count as an entry.
    const std::vector<std::string> asked = {
        "ab", "AB", "aB", "Ab", "\xC3\xA9T\xC3\xA9", "\xC3\x89t\xC3\xA9", ".aB", "zz", "."};
    // The seed is fixed and the generator's sequence is set by the C++ standard. Taking `% 7`
    // directly, not through a distribution, keeps the directories the same on every run, so a
    // failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        test::TempDir dir;
        for (const std::string& name : forms) {
            const std::string path = dir.path() + "/" + name;
            switch (random() % 7) {
                case 0:
                    break;  // not there
                case 1:
                    dir.write_file(name, "x");
                    break;
                case 2:
                    dir.write_file(name, "x");
                    fs::permissions(path, fs::perms::owner_all);
                    break;
                case 3:
                    fs::create_directory(path);
                    break;
                case 4:
                    // The target does not exist, so the entry is listed although asking for its
                    // kind may fail; the check of `found->kind` below allows for that.
                    fs::create_symlink("/nowhere/at/all", path);
                    break;
                case 5:
                    fs::create_directory_symlink("/", path);
                    break;
                case 6:
                    fs::create_symlink("/bin/sh", path);
                    break;
            }
        }
        // A new lookup for each round starts with nothing remembered. The wrapper reports stamps
        // as settled, so the second pass can be answered from memory even though the directory was
        // written a moment ago.
        CountingFs host{*real};
        DirLookup fresh{host};
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& name : asked) {
                for (Want want :
                     {Want::kAny, Want::kDirectory, Want::kVisibleFile, Want::kExecutable}) {
                    SCOPED_TRACE(name + " want " + std::to_string(static_cast<int>(want)) +
                                 " pass " + std::to_string(pass));
                    std::optional<DirEntry> found;
                    ASSERT_EQ(fresh.find(dir.path(), name, want, found), 0);
                    // The expected answer is worked out from a new listing through `real` each
                    // time, so it cannot repeat a mistake in what `fresh` remembers.
                    EXPECT_EQ(found ? found->name : "-",
                              by_the_rule(*real, dir.path(), name, want));
                    if (found && want == Want::kAny) {
                        EntryKind kind = EntryKind::kOther;
                        // An entry whose kind cannot be told, such as a dangling link, is expected
                        // as kOther, whatever the failed call left in `kind`.
                        if (real->kind_of(dir.path() + "/" + found->name, kind) != 0) {
                            kind = EntryKind::kOther;
                        }
                        EXPECT_EQ(found->kind, kind);
                    }
                }
            }
        }
    }
}

TEST_F(DirLookupTest, ExactNameTakesOneStatAndNoListing) {
    file("JXLIST.CFG");
    fs::create_directory(tmp.path() + "/games");
    file("wp", true);
    EXPECT_EQ(found_name("JXLIST.CFG", Want::kVisibleFile), "JXLIST.CFG");
    EXPECT_EQ(found_name("games", Want::kDirectory), "games");
    EXPECT_EQ(found_name("wp", Want::kExecutable), "wp");
    EXPECT_EQ(counting.stats, 3);
    // Three lookups and three calls in all: with `stats` already at 3, no directory was listed and
    // no stamp was taken.
    EXPECT_EQ(counting.calls(), 3);
}

TEST_F(DirLookupTest, AnotherCaseIsReadOnceAndThenRememberedWhileTheDirectoryIsUnchanged) {
    if (!host_keeps_stamps()) GTEST_SKIP() << "no directory stamps on this host";
    file("jxlist.cfg");
    file("other");
    EXPECT_EQ(found_name("JXLIST.CFG", Want::kVisibleFile), "jxlist.cfg");
    EXPECT_EQ(counting.scans, 1);
    counting.reset();
    // These six lookups may cost one scan between them: JXLIST.CFG is answered from the reading
    // above, and NOWHERE is remembered as missing after its first round.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(found_name("JXLIST.CFG", Want::kVisibleFile), "jxlist.cfg");
        EXPECT_EQ(found_name("NOWHERE", Want::kAny), "-");
    }
    EXPECT_EQ(counting.scans, 1);  // for NOWHERE, the first time
    counting.reset();
    EXPECT_EQ(found_name("NOWHERE", Want::kAny), "-");
    // Found nowhere: the directory's stamp alone.
    EXPECT_EQ(counting.stamps, 1);
    // The total equals the stamps, so a name remembered as missing is not even probed again.
    EXPECT_EQ(counting.calls(), 1);
}

TEST_F(DirLookupTest, NothingIsRememberedOfADirectoryChangedInTheLastSeconds) {
    if (!host_keeps_stamps()) GTEST_SKIP() << "no directory stamps on this host";
    counting.settle = false;  // the real stamp right after the file was made
    file("jxlist.cfg");
    DirStamp stamp;
    ASSERT_EQ(real->dir_stamp(tmp.path(), stamp), 0);
    // Checks the ground the test stands on: if the host already called this stamp settled, the
    // three scans expected below would not follow.
    EXPECT_FALSE(stamp.settled);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(found_name("JXLIST.CFG", Want::kAny), "jxlist.cfg");
    EXPECT_EQ(counting.scans, 3);
}

TEST_F(DirLookupTest, AChangedDirectoryIsReadAgain) {
    if (test::kHostIgnoresCase) GTEST_SKIP() << "the host keeps one entry of all case forms";
    file("Prog");
    EXPECT_EQ(found_name("PROG", Want::kAny), "Prog");
    // 'R' (0x52) sorts before 'r' (0x72), so "PRoG" now wins over "Prog". No file is ever named
    // exactly "PROG", so each answer has to come from the directory's contents and not from the
    // exact probe.
    file("PRoG");  // earlier in byte order
    EXPECT_EQ(found_name("PROG", Want::kAny), "PRoG");
    fs::remove(tmp.path() + "/PRoG");
    EXPECT_EQ(found_name("PROG", Want::kAny), "Prog");
    // One scan for each state of the directory: "Prog" alone, both names, and "Prog" alone again.
    EXPECT_EQ(counting.scans, 3);
}

TEST(DirLookupStamp, AnyPartOfTheStampChangedMeansTheDirectoryIsReadAgain) {
    // A directory whose stamp is scripted; it holds one entry, "prog".
    struct ScriptedFs : test::ForwardingHostFs {
        using ForwardingHostFs::ForwardingHostFs;
        int scan_dir(const std::string&,
                     const std::function<bool(const ScannedEntry&)>& visit) override {
            ++scans;
            // The visitor's wish to stop can be ignored, as there is no second entry to hand over.
            visit({"prog", EntryKind::kFile});
            return 0;
        }
        int dir_stamp(const std::string&, DirStamp& out) override {
            out = stamp;
            return 0;
        }
        // The exact probe always misses, which forces each lookup to rely on the directory, read
        // or remembered.
        int kind_of(const std::string&, EntryKind&) override { return ENOENT; }
        // The stamp starts out settled; otherwise the first reading would not be kept and the
        // "nothing" case would scan twice.
        DirStamp stamp{1, 2, 1000, 500, 1000, 700, true};
        int scans = 0;
    };
    struct Case {
        const char* change;
        void (*apply)(DirStamp&);
        int scans;  // of the lookup after it
    };
    const Case cases[] = {
        {"nothing", [](DirStamp&) {}, 0},
        {"device", [](DirStamp& s) { ++s.device; }, 1},
        {"inode", [](DirStamp& s) { ++s.inode; }, 1},
        {"seconds of the last change", [](DirStamp& s) { ++s.mtime_sec; }, 1},
        {"a nanosecond of the last change", [](DirStamp& s) { ++s.mtime_nsec; }, 1},
        {"seconds of the status change", [](DirStamp& s) { ++s.ctime_sec; }, 1},
        {"a nanosecond of the status change", [](DirStamp& s) { ++s.ctime_nsec; }, 1},
    };
    std::unique_ptr<HostFs> real = make_real_host_fs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Host and lookup are new for each case, so a field changed by one case does not carry
        // over to the next.
        ScriptedFs host{*real};
        DirLookup lookup{host};
        std::optional<DirEntry> found;
        ASSERT_EQ(lookup.find("/d", "PROG", Want::kAny, found), 0);
        ASSERT_EQ(host.scans, 1);
        // Only the stamp changes and the contents stay the same, so the scan count is what tells a
        // new reading from a remembered one: 1 in all for "nothing", 2 for every other case.
        c.apply(host.stamp);
        ASSERT_EQ(lookup.find("/d", "PROG", Want::kAny, found), 0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "prog");
        EXPECT_EQ(host.scans, 1 + c.scans);
    }
    // Read while its times had not settled: read again, until they have.
    ScriptedFs host{*real};
    host.stamp.settled = false;
    DirLookup lookup{host};
    std::optional<DirEntry> found;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lookup.find("/d", "PROG", Want::kAny, found), 0);
    EXPECT_EQ(host.scans, 3);
    host.stamp.settled = true;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lookup.find("/d", "PROG", Want::kAny, found), 0);
    // The first lookup after settling still reads, since nothing was kept before it; the next two
    // use that reading, which gives 3 + 1 = 4.
    EXPECT_EQ(host.scans, 4);
}

TEST_F(DirLookupTest, WhatAnEntryIsIsAskedAfreshEachTime) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX programs: permission bits";
#endif
    // Making a file executable does not change its directory.
    file("calc");
    // The name matches but the file has no execute bit, so the answer is nothing. That answer must
    // not be remembered for the name.
    EXPECT_EQ(found_name("CALC", Want::kExecutable), "-");
    fs::permissions(tmp.path() + "/calc", fs::perms::owner_all);
    EXPECT_EQ(found_name("CALC", Want::kExecutable), "calc");
    // The single scan shows that the names came from memory the second time, while the permission
    // was asked of the host again.
    EXPECT_EQ(counting.scans, 1);
}

// A host that marks hidden files itself (an attribute), where a dot starts no hidden name.
class MarkingFs : public test::ForwardingHostFs {
  public:
    using ForwardingHostFs::ForwardingHostFs;
    bool is_hidden(const std::string& dir, std::string_view name) override {
        (void)dir;
        // The comparison respects case, so "marked.cfg" is hidden and "MARKED2.CFG" is not.
        return name.starts_with("marked");
    }
};

TEST_F(DirLookupTest, TheHostTellsWhichFilesAreHidden) {
    file("marked.cfg");
    file("MARKED2.CFG");
    file(".dotted.cfg");
    file("plain.cfg");
    MarkingFs marking{*real};
    DirLookup host_lookup{marking};
    struct Case {
        std::string name;
        Want want;
        std::string found;
    } cases[] = {
        {"MARKED.CFG", Want::kVisibleFile, "-"},
        {"marked.cfg", Want::kVisibleFile, "-"},
        {"marked.cfg", Want::kAny, "marked.cfg"},
        // The host's mark is asked of the name the directory holds, not the one looked for.
        {"marked2.cfg", Want::kVisibleFile, "MARKED2.CFG"},
        {".DOTTED.CFG", Want::kVisibleFile, ".dotted.cfg"},
        {"PLAIN.CFG", Want::kVisibleFile, "plain.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DirEntry> found;
        EXPECT_EQ(host_lookup.find(tmp.path(), c.name, c.want, found), 0);
        EXPECT_EQ(found ? found->name : "-", c.found);
        bool any = false;
        EXPECT_EQ(host_lookup.any_match(tmp.path(), c.name, c.want, any), 0);
        // A pattern without wildcards must agree with `find` on whether there is a match.
        EXPECT_EQ(any, c.found != "-");
    }
    bool any = false;
    // Of the four files only "marked.cfg" fits this pattern, since "MARKED2.CFG" has a 2 between
    // the D and the dot, and that one file is hidden.
    EXPECT_EQ(host_lookup.any_match(tmp.path(), "MA*D.C?G", Want::kVisibleFile, any), 0);
    EXPECT_FALSE(any);
    EXPECT_EQ(host_lookup.any_match(tmp.path(), ".D*", Want::kVisibleFile, any), 0);
    EXPECT_TRUE(any);
}

TEST_F(DirLookupTest, WildcardsReadTheDirectoryUntilAMatch) {
    file("jxlist.cfg");
    fs::create_directory(tmp.path() + "/jxdir.cfg");
    file(".jxhidden.cfg");
    bool found = false;
    EXPECT_EQ(lookup.any_match(tmp.path(), "JX*.C?G", Want::kVisibleFile, found), 0);
    EXPECT_TRUE(found);
    // Only the directory "jxdir.cfg" fits, and it is no file. `found` is still true from the call
    // before, so the lookup has to write false itself.
    EXPECT_EQ(lookup.any_match(tmp.path(), "JXD*", Want::kVisibleFile, found), 0);
    EXPECT_FALSE(found);
    // Here the leading dot does hide the file, even though the pattern spells the dot out.
    EXPECT_EQ(lookup.any_match(tmp.path(), ".JX*", Want::kVisibleFile, found), 0);
    EXPECT_FALSE(found);
#ifdef _WIN32
    const int missing = ENOTDIR;  // the system's "path not found"
#else
    const int missing = ENOENT;
#endif
    // A directory that cannot be read is reported as an error, unlike a pattern that matches
    // nothing, which returns 0.
    EXPECT_EQ(lookup.any_match(tmp.path() + "/missing", "*", Want::kVisibleFile, found), missing);
}

TEST_F(DirLookupTest, ANameTheHostWouldReadAsAnotherIsNotProbed) {
    fs::create_directory(tmp.path() + "/sub");
    file("sub/x");
    // "sub/x" names no entry of this directory, nor does "sub" cut short at a zero byte.
    EXPECT_EQ(found_name("sub/x", Want::kAny), "-");
    // The explicit length of 5 keeps the zero byte and the "x" in the view; without it the view
    // would end at "sub", which does exist.
    EXPECT_EQ(found_name(std::string_view("sub\0x", 5), Want::kAny), "-");
    EXPECT_EQ(found_name(".", Want::kDirectory), "-");
    EXPECT_EQ(found_name("..", Want::kDirectory), "-");
    // On the host, paths built from these names would lead to something that exists, so a probe
    // would wrongly succeed; none may be made.
    EXPECT_EQ(counting.stats, 0);
}

TEST_F(DirLookupTest, AProgramFoundNowhereOnALongPathCostsOneStampPerDirectory) {
    if (!host_keeps_stamps()) GTEST_SKIP() << "no directory stamps on this host";
    std::string path;
    for (int k = 0; k < 100; ++k) {
        tmp.make_dir("d" + std::to_string(k));
        path += (path.empty() ? "" : std::string(1, kPathSeparator)) + tmp.path() + "/d" +
                std::to_string(k);
    }
    tmp.make_dir("home");
    const std::string home = tmp.path() + "/home";
    // This first call fills the memory and its cost is not counted. With no program found, the
    // command line comes back unchanged.
    EXPECT_EQ(host_command_line("NOSUCH A", home, path, lookup), "NOSUCH A");
    counting.reset();
    EXPECT_EQ(host_command_line("NOSUCH A", home, path, lookup), "NOSUCH A");
    EXPECT_EQ(counting.stamps, 101);  // the current directory and each one of PATH
    EXPECT_EQ(counting.calls(), 101);
}

TEST_F(DirLookupTest, HowManyDirectoriesAreRememberedIsBounded) {
    if (!host_keeps_stamps()) GTEST_SKIP() << "no directory stamps on this host";
    // Eight more than can be remembered, so going round them in order always asks for one already
    // dropped. After the first pass d0 to d7 are gone; reading them again pushes out d8 to d15
    // just before their turn, and so on.
    const std::size_t dirs = DirLookup::kMaxDirectories + 8;
    for (std::size_t k = 0; k < dirs; ++k) tmp.make_dir("d" + std::to_string(k));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < dirs; ++k) {
            std::optional<DirEntry> found;
            ASSERT_EQ(lookup.find(tmp.path() + "/d" + std::to_string(k), "X", Want::kAny, found),
                      0);
        }
    }
    // The second pass found the first directories forgotten, being used longest ago.
    EXPECT_EQ(counting.scans, static_cast<int>(2 * dirs));
    counting.reset();
    std::optional<DirEntry> found;
    ASSERT_EQ(lookup.find(tmp.path() + "/d" + std::to_string(dirs - 1), "X", Want::kAny, found), 0);
    // The directory used last is still remembered, so the bound drops old entries without emptying
    // the whole memory.
    EXPECT_EQ(counting.scans, 0);
}

}  // namespace
}  // namespace jx
