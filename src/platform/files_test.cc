/*
 * Runs `FileLayer` against real temporary directories and compares the fields, bytes on disk,
 * directory listings and error numbers that come out. The layer works through a `FaultyHostFs`,
 * which passes calls on to the real host and can refuse opens, limit the bytes written and count
 * reads. The fixture owns the two drive trees, the host wrapper, the `Drives` and the layer, so a
 * test sets a fault, drives the layer and then inspects the trees directly, past the wrapper. A
 * layer holds one file at a time: a test closes it, commits it or lets it fail before the next
 * open. The tests run from input parsing through output modes and error mapping to teardown, disk
 * reset and existence checks.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "base/errors.h"
#include "support/forwarding_fs.h"
#include "support/test_support.h"

namespace jx {
namespace {

using namespace std::string_literals;

using jx::test::error_of;
using jx::test::raised;

// The real file system, with failures to order: opens that fail with an errno value, and a
// disk that takes only so many bytes before it writes short or fails.
class FaultyHostFs : public test::ForwardingHostFs {
  public:
    using ForwardingHostFs::ForwardingHostFs;

    // While nonzero, both opening calls return it without touching the real file system, so a file
    // that exists can still appear missing, busy or forbidden. It stays set until a test changes
    // it.
    int open_error = 0;
    // A budget shared by all writes through this object, whichever file they go to. The maximum
    // value means that the disk does not fill up in practice.
    std::size_t bytes_left = std::numeric_limits<std::size_t>::max();
    int write_error = 0;  // returned once `bytes_left` runs out; 0 gives a short write
    // Records the requests only; `sync_file_system` reports success without asking the host to
    // flush anything.
    std::vector<std::string> synced_file_systems;  // the directory named at each sync

    std::size_t reads = 0;           // calls of `read`
    std::set<int> open_for_reading;  // handles of `open_read` not yet closed

    int open_read(const std::string& path, int& handle) override {
        // Returning before `m_real` is called leaves `handle` unset and unrecorded, as for an open
        // that really failed.
        if (open_error != 0) return open_error;
        int err = m_real.open_read(path, handle);
        if (err == 0) open_for_reading.insert(handle);
        return err;
    }
    int read(int handle, void* buffer, std::size_t size, std::size_t& got) override {
        // Counts the read that returns 0 bytes at the end as well, so a small file read once in
        // full costs two.
        ++reads;
        return m_real.read(handle, buffer, size, got);
    }
    int close(int handle) override {
        // Handles opened for writing come through here too; erasing a number that is not in the
        // set does nothing.
        open_for_reading.erase(handle);
        return m_real.close(handle);
    }
    int open_write(const std::string& path, bool exclusive, int& handle) override {
        return open_error != 0 ? open_error : m_real.open_write(path, exclusive, handle);
    }
    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        // The host is offered only what the budget allows, so the accepted part really lands in
        // the file. With 3 bytes left and 7 to write, 3 are written and `put` is 3.
        int err = m_real.write(handle, buffer, std::min(size, bytes_left), put);
        bytes_left -= put;
        // A shortfall gives `write_error`. When that is 0 the call reports success with `put`
        // below `size`, so the caller has to compare the counts to notice the full disk.
        if (err == 0 && put < size) return write_error;
        return err;
    }
    int sync_file_system(const std::string& dir) override {
        synced_file_systems.push_back(dir);
        return 0;
    }
};

// Drive C and drive E are two temporary trees, C current at its root.
class FilesTest : public ::testing::Test {
  protected:
    // The lambda holds `this` and asks for the paths at each call, so it must not outlive the
    // fixture. Letters other than C and E have no root, which the tests use as the unavailable
    // drive Q.
    DriveRoots roots() {
        return [this](char letter) -> std::optional<std::string> {
            if (letter == 'C') return c.path();
            if (letter == 'E') return e.path();
            return std::nullopt;
        };
    }

    // The names in a directory of drive C, sorted.
    std::vector<std::string> names_in(const std::string& relative = "") {
        std::vector<std::string> names;
        // The iterator leaves out only "." and "..", so a leftover temporary file would show up
        // here even if its name began with a dot.
        for (const auto& entry : std::filesystem::directory_iterator(c.path() + "/" + relative)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting lets the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declaration order matters from here to `files`: each member is built from earlier ones, and
    // destruction runs backwards, so the layer goes while the wrapper, the drives and the
    // directories still exist.
    test::TempDir c, e;
    std::unique_ptr<HostFs> real = make_real_host_fs();
    FaultyHostFs fs{*real};
    Drives drives{fs, roots(), c.path()};
    FileLayer files{fs, drives};

    // The file of `bytes` reads back as `fields`, then fails with error 62 at every read, the
    // file staying open at its end.
    void expect_fields(const std::string& bytes, const std::vector<std::string>& fields) {
        c.write_file("IN.TXT", bytes);
        // Opened in lower case although the host name is in upper case, so each case also relies
        // on the lookup ignoring case.
        files.open_input("in.txt");
        for (const std::string& field : fields) EXPECT_EQ(files.read_field(), field);
        // Asked twice because the end must be lasting: the first failure may neither close the
        // file nor let a later read return an empty field.
        EXPECT_EQ(error_of([&] { files.read_field(); }), kInputPastEnd);
        EXPECT_EQ(error_of([&] { files.read_field(); }), kInputPastEnd);
        EXPECT_TRUE(files.is_open());
        files.close_files();
    }
};

// Can this user be kept out of a file? (Not so for the superuser.)
bool permissions_enforced(const std::string& path) {
    // `path` has to be a directory, since the probe tries to list it. Listing succeeds despite the
    // missing permissions for a user they do not bind, and `denied` then stays clear.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::error_code denied;
    std::filesystem::directory_iterator probe(path, denied);
    // Given back before returning, so that the directory can be used and removed again.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return static_cast<bool>(denied);
}

// Commas and carriage returns end fields, and blanks before a field are skipped. After a field
// only spaces go: in "\t abc \t \r\n" the last space is trimmed, the tab before it stops the
// trimming, and "abc \t" remains. Text behind a closing quote starts a field of its own, so
// "\"ab\"cd" gives "ab" and "cd". The `s` suffix keeps the bytes after an embedded NUL, and
// literals are split after \x1a because the following "ef" would otherwise be read as more hex
// digits.
TEST_F(FilesTest, ReadFieldSplitsBytesIntoFields) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> fields;  // then error 62
    } cases[] = {
        {"four lines", "abc\r\n  abc  \r\n\r\na,b\r\n", {"abc", "abc", "", "a", "b"}},
        {"no line end at the end", "abc\r\ndef", {"abc", "def"}},
        {"empty file", "", {}},
        {"only blanks", "   ", {}},
        {"comma at the end of a line", "a,\r\nb\r\n", {"a", "", "b"}},
        {"quoted field", "\"a, b\"  ,c\r\n", {"a, b", "c"}},
        {"quoted field keeps its blanks", "\"  x  \"   \r\nnext\r\n", {"  x  ", "next"}},
        {"text after a closing quote", "\"ab\"cd\r\n", {"ab", "cd"}},
        {"unclosed quote runs to the end", "\"abc\r\ndef,g\r\n", {"abc\r\ndef,g\r\n"}},
        {"byte 26 ends the file",
         "ab\r\ncd\x1a"
         "ef\r\ngh\r\n",
         {"ab", "cd"}},
        {"byte 26 inside a quote", "\"ab\x1a\"cd\"", {"ab"}},
        {"line feeds dropped", "ab\ncd\r\n", {"abcd"}},
        {"carriage return after line feeds dropped", "ab\n\n\rcd\r\nef\r\n", {"abcd", "ef"}},
        {"lone carriage return ends a field", "a\rb\r\n", {"a", "b"}},
        {"NULs dropped", "a\0b\r\n\"c\0d\"\r\n"s, {"ab", "cd"}},
        {"leading tabs and trailing blanks", "\t abc \t \r\n", {"abc \t"}},
        {"quote after a tab", "\t\"x y\" z\r\n", {"x y"}},
        {"field across blocks", std::string(600, 'x') + "\r\n", {std::string(600, 'x')}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        expect_fields(test.bytes, test.fields);
    }
}

// A file without a carriage return, as an editor of this system's host writes it: line feeds
// end its lines. One carriage return anywhere before the end brings back the reading above.
TEST_F(FilesTest, ReadFieldTakesLineFeedsAsLineEndsInAFileWithoutCarriageReturns) {
    // Longer than one block, so a line end or carriage return placed after it is met only in a
    // later block.
    const std::string long_line(600, 'x');
    // The last three cases hold a carriage return before the end, which turns line feeds back into
    // dropped bytes: "ab\ncd\nef\r\n" is the single field "abcdef". A carriage return behind byte
    // 26 does not count, because the file has already ended there.
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> fields;  // then error 62
    } cases[] = {
        {"four lines", "abc\n  abc  \n\na,b\n", {"abc", "abc", "", "a", "b"}},
        {"no line feed at the end", "abc\ndef", {"abc", "def"}},
        {"empty lines", "\n\n\nx\n", {"", "", "", "x"}},
        {"comma at the end of a line", "a,\nb\n", {"a", "", "b"}},
        {"quoted fields", "\"a, b\"  ,c\n\"x\ny\"\n\"ab\"cd\n", {"a, b", "c", "x\ny", "ab", "cd"}},
        {"unclosed quote runs to the end", "\"abc\ndef,g\n", {"abc\ndef,g\n"}},
        {"leading tabs and trailing blanks", "\t abc \t \nnext\n", {"abc \t", "next"}},
        {"NULs dropped", "a\0b\n"s, {"ab"}},
        {"byte 26 ends the file, a carriage return after it unseen",
         "ab\ncd\x1a"
         "ef\r\ngh\r\n",
         {"ab", "cd"}},
        {"field across blocks", long_line + "\ny\n", {long_line, "y"}},
        {"a carriage return at the end", "ab\ncd\nef\r\n", {"abcdef"}},
        {"a lone carriage return", "ab\ncd\ref\n", {"abcd", "ef"}},
        {"a carriage return in a later block", long_line + "\ny\r\n", {long_line + "y"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        expect_fields(test.bytes, test.fields);
    }
}

// The line ends are chosen at the open without reading a small file twice; in a long file
// (more than is kept while choosing) a carriage return far on still counts.
TEST_F(FilesTest, LineEndsAreChosenWithoutReadingTheFileTwice) {
    // A small file needs one read for its bytes and one that finds the end, hence 2; a `reads` of
    // 0 leaves the count unchecked. The long files hold 40000 lines of 3 bytes, 120000 in all.
    // Without a carriage return they give 40000 fields of 2 bytes; with one at the very end all
    // line feeds drop out and a single field of 80000 bytes is left.
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t fields;      // then error 62
        std::size_t first_size;  // the size of the first field
        std::size_t reads;       // reads of the file, its end included
    } cases[] = {
        {"small LF file", "ab\ncd\n", 2, 2, 2},
        {"small CR LF file", "ab\r\ncd\r\n", 2, 2, 2},
        {"long LF file",
         [] {
             std::string bytes;
             for (int i = 0; i < 40000; ++i) bytes += "ab\n";
             return bytes;
         }(),
         40000, 2, 0},
        {"long LF file ending in CR LF",
         [] {
             std::string bytes;
             for (int i = 0; i < 40000; ++i) bytes += "ab\n";
             return bytes + "\r\n";
         }(),
         1, 80000, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        c.write_file("IN.TXT", test.bytes);
        // The counter runs on across cases, so it is cleared before the open, whose own reads
        // belong to the count.
        fs.reads = 0;
        files.open_input("in.txt");
        EXPECT_EQ(files.read_field().size(), test.first_size);
        // Starts at 1 because the first field was read just above.
        for (std::size_t i = 1; i < test.fields; ++i) files.read_field();
        EXPECT_EQ(error_of([&] { files.read_field(); }), kInputPastEnd);
        if (test.reads != 0) {
            EXPECT_EQ(fs.reads, test.reads);
        }
        files.close_files();
        // Catches a handle left behind by the open while it chose the line ends, which `is_open`
        // could not reveal.
        EXPECT_TRUE(fs.open_for_reading.empty());
    }
}

// Each `TEST_P` below runs once for either output mode, so what it checks has to hold for both
// ways of replacing a file.
class ReplaceTest : public FilesTest, public ::testing::WithParamInterface<OutputMode> {};

INSTANTIATE_TEST_SUITE_P(BothModes, ReplaceTest,
                         ::testing::Values(OutputMode::kInPlace, OutputMode::kAtomicReplace));

TEST_P(ReplaceTest, TwoLinesReplaceWhateverTheFileHeld) {
    std::string old_content;
    // 40 lines of 25 bytes make 1000 bytes, far more than the 7 written later, so an old tail left
    // uncut would show in the comparison.
    for (int i = 0; i < 40; ++i) old_content += "an old line of the file\r\n";
    c.write_file("JxList.Cfg", old_content);
    files.open_output("JXLIST.CFG", GetParam());
    files.write_line("one");
    files.write_line("");
    files.commit_output();
    EXPECT_EQ(c.read_file("JxList.Cfg"), "one\r\n\r\n");
    // The file keeps the host's spelling although it was opened as "JXLIST.CFG", and no temporary
    // file remains beside it.
    EXPECT_EQ(names_in(), std::vector<std::string>{"JxList.Cfg"});
}

// With no line written there is no block to trigger the cut, so the commit itself has to empty the
// file.
TEST_P(ReplaceTest, OpenAndCloseLeavesAnEmptyFile) {
    c.write_file("JXLIST.CFG", "old\r\n");
    files.open_output("jxlist.cfg", GetParam());
    files.commit_output();
    EXPECT_EQ(c.read_file("JXLIST.CFG"), "");
    EXPECT_EQ(names_in(), std::vector<std::string>{"JXLIST.CFG"});
}

// An existing directory is found under its host spelling "Sub", while the missing file is created
// with its name in upper case.
TEST_P(ReplaceTest, NewFileGetsTheUpperCaseName) {
    c.make_dir("Sub");
    files.open_output("sub\\new.cfg", GetParam());
    files.write_line("x");
    files.commit_output();
    EXPECT_EQ(names_in("Sub"), std::vector<std::string>{"NEW.CFG"});
    EXPECT_EQ(c.read_file("Sub/NEW.CFG"), "x\r\n");
}

// On POSIX, renaming over a file needs write permission on the directory, not on the file. Atomic
// mode therefore cannot count on the rename to refuse a read-only target; the refusal has to come
// at the open.
TEST_P(ReplaceTest, ReadOnlyFileIsRefused) {
    if (!permissions_enforced(c.make_dir("Probe"))) GTEST_SKIP() << "superuser";
    c.write_file("RO.TXT", "keep\r\n");
    std::filesystem::permissions(c.path() + "/RO.TXT", std::filesystem::perms::owner_read);
    EXPECT_EQ(error_of([&] { files.open_output("ro.txt", GetParam()); }), kPathFileAccessError);
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("RO.TXT"), "keep\r\n");
}

// The name appears on disk before a line is written, so other programs can see the empty file
// while it is still open.
TEST_F(FilesTest, NewFileIsCreatedEmptyAtOnce) {
    files.open_output("new.cfg");
    EXPECT_EQ(names_in(), std::vector<std::string>{"NEW.CFG"});
    EXPECT_EQ(c.read_file("NEW.CFG"), "");
    files.close_files();
}

// Output is buffered in blocks of 512 bytes. "short\r\n" takes 7 and stays in memory, so the old
// 2000 bytes are still there. The next line fills the block with 505 of its bytes; only then is
// the old content cut and the block written. The remaining 95 bytes and the line end follow at the
// close.
TEST_F(FilesTest, InPlaceOldContentIsCutAtTheFirstBlock) {
    c.write_file("OUT.TXT", std::string(2000, 'o'));
    files.open_output("out.txt");
    files.write_line("short");
    EXPECT_EQ(c.read_file("OUT.TXT"), std::string(2000, 'o'));
    files.write_line(std::string(600, 'n'));
    EXPECT_EQ(c.read_file("OUT.TXT"), "short\r\n" + std::string(505, 'n'));
    files.close_files();
    EXPECT_EQ(c.read_file("OUT.TXT"), "short\r\n" + std::string(600, 'n') + "\r\n");
}

TEST_F(FilesTest, AtomicReplaceKeepsTheOldFileUntilTheCloseAndItsPermissions) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits";
#endif
    c.write_file("JXLIST.CFG", "old\r\n");
    auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read;
    std::filesystem::permissions(c.path() + "/JXLIST.CFG", mode);
    files.open_output("jxlist.cfg", OutputMode::kAtomicReplace);
    // More than one block, so data has already left the buffer while the old name must still show
    // the old content.
    files.write_line(std::string(600, 'n'));
    EXPECT_EQ(c.read_file("JXLIST.CFG"), "old\r\n");
    files.commit_output();
    EXPECT_EQ(c.read_file("JXLIST.CFG"), std::string(600, 'n') + "\r\n");
    // The replacement is a new file, so the permission bits have to be carried over from the old
    // one.
    EXPECT_EQ(std::filesystem::status(c.path() + "/JXLIST.CFG").permissions(), mode);
    EXPECT_EQ(names_in(), std::vector<std::string>{"JXLIST.CFG"});
}

TEST_F(FilesTest, OpenErrors) {
#ifdef _WIN32
    // A name over the length of a component is an invalid name there.
    const int too_long = kPathNotFound;
#else
    const int too_long = kBadFileName;
#endif
    c.write_file("READ.ME", "r\r\n");
    c.write_file("Sub/Inner.txt", "i\r\n");
    enum Op { kInput, kOutput };
    // An `error` of 0 means that the open succeeds. "E:..\\..\\x" expects a missing file, not a
    // missing path: climbing above the root of a drive is accepted. A missing directory, or a file
    // used as one, gives `kPathNotFound`, while opening a directory itself gives
    // `kPathFileAccessError`.
    struct Case {
        Op op;
        std::string name;
        int error;
    } cases[] = {
        {kInput, "C:read.me", 0},
        {kInput, "c:/SUB\\inner.TXT", 0},
        {kInput, "E:..\\..\\x", kFileNotFound},
        {kInput, "", kBadFileNameOrNumber},
        {kOutput, "", kBadFileNameOrNumber},
        {kInput, "missing.txt", kFileNotFound},
        {kInput, "nodir\\x.txt", kPathNotFound},
        {kOutput, "nodir\\x.txt", kPathNotFound},
        {kInput, "read.me\\x", kPathNotFound},
        {kInput, "Q:x.txt", kDeviceUnavailable},
        {kOutput, "Q:x.txt", kDeviceUnavailable},
        {kInput, "sub", kPathFileAccessError},
        {kOutput, "SUB", kPathFileAccessError},
        {kInput, "sub\\", kPathFileAccessError},
        {kInput, "read.*", kBadFileName},
        {kOutput, "a?.txt", kBadFileName},
        {kOutput, "ab:c", kBadFileName},
        {kOutput, "1:x", kBadFileName},
        {kOutput, "a\x01", kBadFileName},
        {kOutput, std::string(300, 'a'), too_long},  // too long for the host
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int error = error_of([&] {
            if (test.op == kInput) files.open_input(test.name);
            if (test.op == kOutput) files.open_output(test.name);
        });
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(files.is_open(), test.error == 0);
        // Closes the file after a successful open so that the next case does not meet
        // `kFileAlreadyOpen`; after a failed one it does nothing.
        files.close_files();
    }
    // The `s` suffix matters: looping over the plain literal would also visit its terminating NUL.
    for (char forbidden : "\"+,;<=>[]|"s) {
        std::string name = "a"s + forbidden + "b";
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of([&] { files.open_output(name); }), kBadFileName);
        EXPECT_EQ(error_of([&] { files.file_exists(name); }), kBadFileName);
    }
    // None of the refused output names may have left a file behind.
    EXPECT_EQ(names_in(), (std::vector<std::string>{"READ.ME", "Sub"}));
}

TEST_F(FilesTest, HostFailuresMapToErrorNumbers) {
    c.write_file("READ.ME", "r\r\n");
    struct Case {
        int err;
        int error;
    } cases[] = {
        {ENOENT, kFileNotFound},
        {ENOTDIR, kPathNotFound},
        {EACCES, kPathFileAccessError},
        {EPERM, kPathFileAccessError},
        {EROFS, kPathFileAccessError},
        {EISDIR, kPathFileAccessError},
        {ENOSPC, kDiskFull},
#ifdef EDQUOT  // not in every C library (Windows has no quota errno)
        {EDQUOT, kDiskFull},
#endif
        {EMFILE, kTooManyFiles},
        {ENFILE, kTooManyFiles},
        {EBUSY, kPermissionDenied},
        {ETXTBSY, kPermissionDenied},
        {ENAMETOOLONG, kBadFileName},
        {ENOMEM, kOutOfMemory},
        {EIO, kPathFileAccessError},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.err);
        // The file exists, so the lookup succeeds and the error can come only from the opening
        // call. Even `ENOENT` takes that route here, as if the file had vanished in between.
        fs.open_error = test.err;
        std::optional<JxError> error = raised([&] { files.open_input("read.me"); });
        // Leaves the test when nothing was raised, since the lines below read the optional.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number(), test.error);
        // The file by its full host path, with the host's reason.
        EXPECT_EQ(error->subject(), c.path() + "/READ.ME");
        EXPECT_EQ(error->host_errno(), test.err);
        EXPECT_FALSE(files.is_open());
    }
}

// What an error of the file layer names: the file's full host path (the directories and an
// existing file by their host names, a missing one as it would be created), and the host's
// reason only where a host call failed.
TEST_F(FilesTest, ErrorsNameTheFullHostPathAndWhyWhereTheHostSaidSo) {
    c.make_dir("Sub");
    e.make_dir("Data");
    // A missing file is named in upper case, as it would be created, but parts below a missing
    // directory stay as typed: "/Sub/no/x.txt". A failed atomic replacement names the target, not
    // the temporary file. Actions are stored as functions because each sets its own fault when it
    // runs, after the loop has cleared the last one.
    struct Case {
        const char* name;
        std::function<void()> action;
        int error;
        std::string subject;  // below drive C's root when it starts with "/"
        int host_errno;
    } cases[] = {
        {"missing file, found missing by the lookup", [&] { files.open_input("sub\\none.txt"); },
         kFileNotFound, "/Sub/NONE.TXT", 0},
        {"missing directory on the way", [&] { files.open_input("sub\\no\\x.txt"); }, kPathNotFound,
         "/Sub/no/x.txt", ENOENT},
        {"missing directory on another drive", [&] { files.open_output("e:\\data\\no\\x.txt"); },
         kPathNotFound, "E/Data/no/x.txt", ENOENT},
        {"a directory opened as a file", [&] { files.open_output("SUB"); }, kPathFileAccessError,
         "/Sub", 0},
        {"full disk at a block",
         [&] {
             fs.bytes_left = 100;
             fs.write_error = ENOSPC;
             files.open_output("sub\\out.txt");
             files.write_line(std::string(600, 'n'));
         },
         kDiskFull, "/Sub/OUT.TXT", ENOSPC},
        {"full disk replacing a file",
         [&] {
             fs.bytes_left = 2;
             fs.write_error = ENOSPC;
             files.open_output("sub\\jxlist.cfg", OutputMode::kAtomicReplace);
             files.write_line("new content");
             files.commit_output();
         },
         kDiskFull, "/Sub/JXLIST.CFG", ENOSPC},
        // A short write with no errno: nothing of the host's to give.
        {"short write at the close",
         [&] {
             fs.bytes_left = 3;
             files.open_output("sub\\short.txt");
             files.write_line("hello");
             files.close_files();
         },
         kDiskFull, "/Sub/SHORT.TXT", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Earlier cases use up the byte budget and leave an error set; without this reset their
        // full disk would carry over.
        fs.bytes_left = std::numeric_limits<std::size_t>::max();
        fs.write_error = 0;
        std::optional<JxError> error = raised(test.action);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number(), test.error);
        std::string subject = test.subject;
        if (subject.starts_with("/")) subject = c.path() + subject;
        // Dropping only the "E" keeps the slash: "E/Data/no/x.txt" becomes the root of drive E
        // followed by "/Data/no/x.txt".
        if (subject.starts_with("E/")) subject = e.path() + subject.substr(1);
        EXPECT_EQ(error->subject(), subject);
        EXPECT_EQ(error->host_errno(), test.host_errno);
        // Each failure must leave the layer closed, which also lets the next case open its file.
        EXPECT_FALSE(files.is_open());
    }
}

// A call in the wrong state raises an error but leaves the open file usable: reading and writing
// go on where they were. The two directions differ: writing to an input file is `kBadFileMode`,
// while reading from an output file is `kInputPastEnd`.
TEST_F(FilesTest, CallsOutOfOrder) {
    c.write_file("IN.TXT", "a\r\n");
    EXPECT_EQ(error_of([&] { files.write_line("x"); }), kBadFileNameOrNumber);
    EXPECT_EQ(error_of([&] { files.read_field(); }), kBadFileNameOrNumber);
    files.close_files();  // nothing open: nothing to do

    files.open_input("in.txt");
    EXPECT_EQ(error_of([&] { files.write_line("x"); }), kBadFileMode);
    EXPECT_EQ(error_of([&] { files.open_input("in.txt"); }), kFileAlreadyOpen);
    EXPECT_EQ(files.read_field(), "a");
    files.close_files();

    files.open_output("out.txt");
    files.write_line("first");
    EXPECT_EQ(error_of([&] { files.read_field(); }), kInputPastEnd);
    EXPECT_EQ(error_of([&] { files.open_output("other.txt"); }), kFileAlreadyOpen);
    files.write_line("second");
    files.close_files();
    EXPECT_EQ(c.read_file("OUT.TXT"), "first\r\nsecond\r\n");
    // The refused open of "other.txt" must not have created it.
    EXPECT_EQ(names_in(), (std::vector<std::string>{"IN.TXT", "OUT.TXT"}));
}

// `write_error` stays 0, so the host reports success for 3 of the 7 bytes of "hello\r\n". The
// layer has to turn the short count into `kDiskFull`, and it is closed even though the close
// raised an error.
TEST_F(FilesTest, ShortWriteAtTheCloseIsDiskFull) {
    fs.bytes_left = 3;
    files.open_output("out.txt");
    files.write_line("hello");
    EXPECT_EQ(error_of([&] { files.close_files(); }), kDiskFull);
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("OUT.TXT"), "hel");  // what was written stays
}

// The line makes 602 bytes, so its first block is written during `write_line` and the error arises
// there, not at the close. The layer drops the file at once, the 100 bytes that fitted stay on
// disk, and a further line finds nothing open.
TEST_F(FilesTest, FullDiskAtABlockFailsTheWriteLine) {
    fs.bytes_left = 100;
    fs.write_error = ENOSPC;
    files.open_output("out.txt");
    EXPECT_EQ(error_of([&] { files.write_line(std::string(600, 'n')); }), kDiskFull);
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("OUT.TXT"), std::string(100, 'n'));
    EXPECT_EQ(error_of([&] { files.write_line("more"); }), kBadFileNameOrNumber);
}

// The 13 bytes of the new line stay buffered until the commit, where only 2 fit. The target must
// not be replaced by then, and the partial temporary file has to be removed.
TEST_F(FilesTest, FailedAtomicReplaceLeavesTheOldFileWhole) {
    c.write_file("JXLIST.CFG", "old\r\n");
    fs.bytes_left = 2;
    fs.write_error = ENOSPC;
    files.open_output("jxlist.cfg", OutputMode::kAtomicReplace);
    files.write_line("new content");
    EXPECT_EQ(error_of([&] { files.commit_output(); }), kDiskFull);
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("JXLIST.CFG"), "old\r\n");
    EXPECT_EQ(names_in(), std::vector<std::string>{"JXLIST.CFG"});
}

TEST_F(FilesTest, DestructorClosesQuietly) {
    fs.bytes_left = 0;
    fs.write_error = ENOSPC;
    // `layer` is destroyed inside the macro's block, with a line still buffered and a disk that
    // takes no bytes. Destructors are `noexcept` by default, so an exception leaving this one
    // would end the whole test program.
    EXPECT_NO_THROW({
        FileLayer layer(fs, drives);
        layer.open_output("out.txt");
        layer.write_line("lost");
    });
}

// A hang-up tears the program down with the wizard's file open: it must stay as it was.
TEST_F(FilesTest, TornDownWithAFileOpenLeavesItUntouched) {
    c.write_file("JXLIST.CFG", "old\r\n");
    // Destruction drops the buffered line, where `close_files` would write it. In place this
    // leaves the file untouched only because the line is shorter than a block: a full block would
    // already have cut the old content. In atomic mode the temporary file has to go as well.
    for (OutputMode mode : {OutputMode::kInPlace, OutputMode::kAtomicReplace}) {
        {
            FileLayer layer(fs, drives);
            layer.open_output("JXLIST.CFG", mode);
            layer.write_line("never written");
        }
        EXPECT_EQ(c.read_file("JXLIST.CFG"), "old\r\n");
        EXPECT_EQ(names_in(), std::vector<std::string>{"JXLIST.CFG"});
    }
}

// `reset_disks` must write the buffered line out, unlike the destructor, and then ask for one
// sync, naming the current directory by its host path. The current drive and directory stay as
// they were.
TEST_F(FilesTest, ResetDisksClosesAndSyncsTheFileSystemOfTheCurrentDirectory) {
    c.make_dir("Sub");
    drives.change_dir("sub");
    files.open_output("out.txt");
    files.write_line("one");
    files.reset_disks();
    EXPECT_FALSE(files.is_open());
    EXPECT_EQ(c.read_file("Sub/OUT.TXT"), "one\r\n");
    EXPECT_EQ(fs.synced_file_systems, std::vector<std::string>{c.path() + "/Sub"});
    EXPECT_EQ(drives.current_drive(), 'C');
    EXPECT_EQ(drives.current_dir(), c.path() + "/Sub");
}

TEST_F(FilesTest, FileExistsFindsPlainFilesOnly) {
    c.write_file("JXLIST.CFG", "");
    c.write_file(".hidden", "");
    c.write_file("Sub/Other.Txt", "");
    c.write_file("Sub/\xC3\xA9t\xC3\xA9.txt", "");  // "été.txt" on the host
    c.make_dir("Empty");
    c.make_dir("Dir.cfg");
    e.make_dir("JXLIST.CFG");
    e.write_file(".JXLIST.CFG", "");
    struct Case {
        const char* name;
        bool exists;
    } cases[] = {
        {"jxlist.cfg", true},
        {"JX*.C?G", true},
        {"*", true},
        {"j?list.cfg", true},
        {"jxlist.cf", false},
        {"jxlist.cf?", true},
        {"*.txt", false},
        {"sub\\*.TXT", true},
        {"SUB/other.txt", true},
        {"sub\\", true},
        {"empty\\", false},
        {".hidden", false},
        {".h*", false},
        {"dir.cfg", false},
        {"E:jxlist.cfg", false},
        {"E:.jxlist.cfg", false},
        {"E:*", false},
        {"missing\\x", false},
        {"", false},
        {"sub\\?t?.txt", true},
        {"sub\\??t??.txt", false},
        {"sub\\\x82T\x82.txt", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(files.file_exists(test.name), test.exists);
    }
    // A missing directory or an empty name simply gives false, but an unavailable drive or a
    // forbidden character raises an error, even when the name also holds a wildcard.
    EXPECT_EQ(error_of([&] { files.file_exists("Q:x"); }), kDeviceUnavailable);
    EXPECT_EQ(error_of([&] { files.file_exists("a|*"); }), kBadFileName);
}

}  // namespace
}  // namespace jx
