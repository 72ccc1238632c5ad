#include "platform/drives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/errors.h"
#include "support/forwarding_fs.h"
#include "support/test_support.h"

namespace jx {
namespace {

using jx::test::error_of;
using jx::test::raised;

// Drive C and drive E are two temporary trees; no other drive exists.
class DrivesTest : public ::testing::Test {
  protected:
    DrivesTest() {
        c.make_dir("Apps/Games");
        c.make_dir("apps");
        c.write_file("notes.txt", "x");
        c.make_dir(
            "Donn\xC3\xA9"
            "es");  // "Données" on the host
        e.make_dir("Data/Old");
    }

    DriveRoots roots() {
        return [this](char letter) -> std::optional<std::string> {
            if (letter == 'C') return c.path();
            if (letter == 'E') return e.path();
            return std::nullopt;
        };
    }

    // The current directory of `drive` below its root ("" for the root itself).
    std::string below_root(const Drives& of, char drive) {
        std::string root = drive == 'E' ? e.path() : c.path();
        std::string dir = of.current_dir(drive);
        if (dir == root) return "";
        EXPECT_EQ(dir.substr(0, root.size() + 1), root + "/");
        return dir.substr(root.size() + 1);
    }

    test::TempDir c, e;
    std::unique_ptr<HostFs> fs = make_real_host_fs();
    Drives drives{*fs, roots(), c.path()};
};

// The entry "apps" names: a directory of its own, or "Apps" where the host ignores case.
const char* const kApps = test::kHostIgnoresCase ? "Apps" : "apps";

TEST_F(DrivesTest, ChangeDirFromTheRootOfC) {
    struct Case {
        const char* path;
        int error;
        char drive;         // whose current directory moved
        const char* below;  // its new place below the root
    } cases[] = {
        {"\\", 0, 'C', ""},
        {"apps", 0, 'C', kApps},   // the exact name wins
        {"APPS", 0, 'C', "Apps"},  // else the first folded match in byte order
        {"DONN\x90"
         "ES",
         0, 'C',
         "Donn\xC3\xA9"
         "es"},  // DONNÉES, folded as code page 437
        {"aPPs\\games", 0, 'C', "Apps/Games"},
        {"/Apps/Games/..", 0, 'C', "Apps"},
        {"Apps\\..\\..\\..", 0, 'C', ""},
        {"c:APPS\\GAMES\\", 0, 'C', "Apps/Games"},
        {"e:data\\old", 0, 'E', "Data/Old"},
        {"E:\\DATA", 0, 'E', "Data"},
        {"", kPathNotFound, 'C', ""},
        {"nothere", kPathNotFound, 'C', ""},
        {"notes.txt", kPathNotFound, 'C', ""},
        {"Apps\\nothere\\Games", kPathNotFound, 'C', ""},
        {"Z:\\", kPathNotFound, 'C', ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        Drives fresh(*fs, roots(), c.path());
        EXPECT_EQ(error_of([&] { fresh.change_dir(test.path); }), test.error);
        EXPECT_EQ(below_root(fresh, test.drive), test.below);
        EXPECT_EQ(fresh.current_drive(), 'C');
    }
}

TEST_F(DrivesTest, FailedChangeDirLeavesTheDirectoryAsItWas) {
    drives.change_dir("apps");
    EXPECT_EQ(error_of([&] { drives.change_dir("..\\Apps\\Missing"); }), kPathNotFound);
    EXPECT_EQ(below_root(drives, 'C'), kApps);
}

TEST_F(DrivesTest, EveryDriveKeepsItsOwnCurrentDirectory) {
    drives.change_drive("E");
    drives.change_dir("Data\\Old");
    drives.change_drive("C");
    drives.change_dir("Apps");
    drives.change_dir("E:..");  // moves E, not the current drive C
    EXPECT_EQ(drives.current_drive(), 'C');
    EXPECT_EQ(below_root(drives, 'C'), "Apps");
    drives.change_drive("e");
    EXPECT_EQ(drives.current_dir(), e.path() + "/Data");

    drives.change_dir("\\");
    drives.change_drive("C");
    drives.change_dir("\\Apps\\Games");
    drives.change_drive("E");
    EXPECT_EQ(drives.current_dir(), e.path());
}

TEST_F(DrivesTest, ChangeDrive) {
    struct Case {
        const char* text;
        int error;
        char drive;
    } cases[] = {
        {"c:", 0, 'C'},
        {"C", 0, 'C'},
        {"e", 0, 'E'},
        {"Elsewhere", 0, 'E'},  // only the first letter counts
        {"", 0, 'C'},
        {"1", kIllegalFunctionCall, 'C'},
        {"\\", kIllegalFunctionCall, 'C'},
        {"q", kDeviceUnavailable, 'C'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Drives fresh(*fs, roots(), c.path());
        EXPECT_EQ(error_of([&] { fresh.change_drive(test.text); }), test.error);
        EXPECT_EQ(fresh.current_drive(), test.drive);
    }
}

TEST_F(DrivesTest, StartsOnTheDeepestDriveHoldingTheHostDirectory) {
    Drives on_e(*fs, roots(), e.path() + "/Data/Old");
    EXPECT_EQ(on_e.current_drive(), 'E');
    EXPECT_EQ(on_e.current_dir(), e.path() + "/Data/Old");
    EXPECT_EQ(on_e.current_dir('C'), c.path());
    on_e.change_dir("..");
    EXPECT_EQ(on_e.current_dir(), e.path() + "/Data");

    // With C at the host's root, E's tree lies inside C's too; E is the deeper.
#ifdef _WIN32
    const std::string host_root = c.path().substr(0, 3);  // "C:/"
#else
    const std::string host_root = "/";
#endif
    auto nested = [this, host_root](char letter) -> std::optional<std::string> {
        if (letter == 'C') return host_root;
        if (letter == 'E') return e.path();
        return std::nullopt;
    };
    EXPECT_EQ(Drives(*fs, nested, e.path() + "/Data").current_drive(), 'E');
    Drives on_c(*fs, nested, c.path() + "/Apps");
    EXPECT_EQ(on_c.current_drive(), 'C');
    EXPECT_EQ(on_c.current_dir(), c.path() + "/Apps");

    // A directory beside E's root whose name only begins with the root's is not on E
    // (as /mnt/xy is not on the drive of /mnt/x).
    const std::string beside = e.path() + "y/Sub";
    std::filesystem::create_directories(beside);
    Drives on_c_beside(*fs, nested, beside);
    EXPECT_EQ(on_c_beside.current_drive(), 'C');
    EXPECT_EQ(on_c_beside.current_dir(), beside);
    std::filesystem::remove_all(e.path() + "y");
}

TEST_F(DrivesTest, ResolveFile) {
    c.write_file("Apps/Games/\xC3\xA9t\xC3\xA9.txt", "");  // "été.txt" on the host
    struct Case {
        const char* name;
        int error;
        std::string dir;
        const char* host_name;
        bool exists;
    } cases[] = {
        {"NOTES.txt", 0, c.path(), "notes.txt", true},
        {"new.cfg", 0, c.path(), "NEW.CFG", false},
        {"caf\x82.new", 0, c.path(), "CAF\xC3\x89.NEW", false},  // created folded: CAFÉ.NEW
        {"APPS\\games\\\x82T\x82.TXT", 0, c.path() + "/Apps/Games", "\xC3\xA9t\xC3\xA9.txt", true},
        {"E:/data/old/x.y", 0, e.path() + "/Data/Old", "X.Y", false},
        {"Apps\\", 0, c.path() + "/Apps", "", true},
        {"nothere\\x.txt", kPathNotFound, "", "", false},
        {"notes.txt\\x", kPathNotFound, "", "", false},
        {"Q:x.txt", kDeviceUnavailable, "", "", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FileTarget target;
        EXPECT_EQ(error_of([&] { target = drives.resolve_file(test.name); }), test.error);
        if (test.error != 0) continue;
        EXPECT_EQ(target.dir, test.dir);
        EXPECT_EQ(target.name, test.host_name);
        EXPECT_EQ(target.exists, test.exists);
    }
}

TEST_F(DrivesTest, FindParentIsNothingWhereADirectoryOnTheWayIsNotThere) {
    struct Case {
        const char* name;
        bool found;
        std::string dir;
        std::string last;
    } cases[] = {
        {"APPS\\GAMES\\x.txt", true, c.path() + "/Apps/Games", "x.txt"},
        {"E:\\data\\", true, e.path() + "/Data", ""},
        {"NOPE\\x", false, "", ""},
        {"apps\\NOPE\\x", false, "", ""},
        {"notes.txt\\x", false, "", ""},  // a file is no directory on the way
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<ParentDir> parent = drives.find_parent(test.name);
        ASSERT_EQ(parent.has_value(), test.found);
        if (!parent) continue;
        EXPECT_EQ(parent->dir, test.dir);
        EXPECT_EQ(parent->last, test.last);
    }
    EXPECT_EQ(error_of([&] { drives.find_parent("Q:\\x"); }), kDeviceUnavailable);

    // Any other failure on the way is an error still.
    struct TooManyFiles : test::ForwardingHostFs {
        using ForwardingHostFs::ForwardingHostFs;
        int scan_dir(const std::string&, const std::function<bool(const ScannedEntry&)>&) override {
            return EMFILE;
        }
    } failing{*fs};
    Drives on_failing{failing, roots(), c.path()};
    EXPECT_EQ(error_of([&] { on_failing.find_parent("APPS\\x"); }), kTooManyFiles);
    std::optional<JxError> error = raised([&] { on_failing.resolve_parent("APPS\\x"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), kTooManyFiles);
    EXPECT_EQ(error->subject(), c.path() + "/APPS/x");
    EXPECT_EQ(error->host_errno(), EMFILE);
}

// A failed change of directory names the full host path it tried (the directories found by
// their host names, the rest as given) and why, as the host's own walk would say it.
TEST_F(DrivesTest, FailedChangeDirNamesTheFullHostPathAndWhy) {
    struct Case {
        std::string path;
        int error;
        std::string subject;  // below drive C's root when it starts with "/"
        int host_errno;
    } cases[] = {
        {"\\NO\\SUCH", kPathNotFound, "/NO/SUCH", ENOENT},
        {"\\APPS\\nope\\deeper", kPathNotFound, "/Apps/nope/deeper", ENOENT},
        {"..\\..\\Nope", kPathNotFound, "/Nope", ENOENT},
        {"notes.txt", kPathNotFound, "/notes.txt", ENOENT},
        {"\\donn\x82"
         "es\\x",
         kPathNotFound,
         "/Donn\xC3\xA9"
         "es/x",
         ENOENT},
        {"E:\\Data\\New", kPathNotFound, "E/Data/New", ENOENT},
        // Nothing of the host's was asked: no reason, and no host path to name.
        {"", kPathNotFound, "", 0},
        {"Q:\\x", kPathNotFound, "Q:\\x", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        std::optional<JxError> error = raised([&] { drives.change_dir(test.path); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number(), test.error);
        std::string subject = test.subject;
        if (subject.starts_with("/")) subject = c.path() + subject;
        if (subject.starts_with("E/")) subject = e.path() + subject.substr(1);
        EXPECT_EQ(error->subject(), subject);
        EXPECT_EQ(error->host_errno(), test.host_errno);
    }
}

TEST_F(DrivesTest, DeniedDirectoryIsAnAccessError) {
    c.make_dir("Locked/Inner");
    std::filesystem::permissions(c.path() + "/Locked", std::filesystem::perms::none);
    std::error_code denied;
    std::filesystem::directory_iterator probe(c.path() + "/Locked", denied);
    if (!denied) {
        std::filesystem::permissions(c.path() + "/Locked", std::filesystem::perms::owner_all);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    EXPECT_EQ(error_of([&] { drives.change_dir("Locked\\Inner"); }), kPathFileAccessError);
    EXPECT_EQ(drives.current_dir(), c.path());
    std::filesystem::permissions(c.path() + "/Locked", std::filesystem::perms::owner_all);
}

// A directory that exists but may not be entered: error 75, and nothing changes. The host
// refuses through a stand-in, since permissions do not bind every user.
TEST_F(DrivesTest, DirectoryThatMayNotBeEnteredIsAnAccessError) {
    struct DenyingFs : test::ForwardingHostFs {
        using ForwardingHostFs::ForwardingHostFs;
        std::string denied;
        int can_enter(const std::string& dir) override {
            return dir == denied ? EACCES : m_real.can_enter(dir);
        }
    };
    auto real = make_real_host_fs();
    DenyingFs denying_fs(*real);
    denying_fs.denied = c.path() + "/Apps/Games";
    Drives denying(denying_fs, roots(), c.path());
    std::optional<JxError> error = raised([&] { denying.change_dir("APPS\\GAMES"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), kPathFileAccessError);
    EXPECT_EQ(error->subject(), c.path() + "/Apps/Games");
    EXPECT_EQ(error->host_errno(), EACCES);
    EXPECT_EQ(denying.current_dir(), c.path());
    denying.change_dir("Apps");
    EXPECT_EQ(denying.current_dir(), c.path() + "/Apps");
}

TEST(LinuxDriveRootsTest, CIsTheRootAndOtherLettersLiveUnderMnt) {
    auto fs = make_real_host_fs();
    DriveRoots roots = linux_drive_roots(*fs);
    EXPECT_EQ(roots('C'), "/");
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'C') continue;
        std::string dir = std::string("/mnt/") + static_cast<char>(letter - 'A' + 'a');
        std::optional<std::string> expected;
        if (std::filesystem::is_directory(dir)) expected = dir;
        EXPECT_EQ(roots(letter), expected) << letter;
    }
}

}  // namespace
}  // namespace jx
