/*
 * Exercises the configuration file against a real temporary directory, comparing raw bytes on disk
 * as well as the fields read back. The fixture builds a drive C with JXLIST as its current
 * directory and a FileLayer on top, and the tests write files by hand or through write_config.
 * Together they pin the line order, the errors for short and missing files, the trimming of blanks
 * and the quoting rules. Two plain tests at the end check config_line and config_value_storable
 * without going through a file.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/config_file.h"
#include "support/test_support.h"

namespace jx {
namespace {

using namespace std::string_literals;

using jx::test::error_of;

using jx::test::config_bytes;
using jx::test::config_record;
using jx::test::numbered_lines;
using jx::test::raw_config_bytes;

// A record with every field set and told apart.
ConfigRecord full_record() {
    // Slot numbers are part of the values, so a swapped slot or a program exchanged with a
    // directory shows up in a comparison.
    ConfigRecord record;
    record.user_name = "Ada Lovelace";
    record.home_drive = "C";
    record.home_dir = "JXLIST";
    for (int k = 1; k <= ConfigRecord::kSlots; ++k) {
        record.slot(k).program = "PROG" + std::to_string(k);
        record.slot(k).directory = "DIR" + std::to_string(k);
    }
    record.root_dir = "ROOT";
    return record;
}

// Leaves out root_dir, which read_config does not fill; tests that care check it separately.
void expect_same_fields(const ConfigRecord& got, const ConfigRecord& want) {
    EXPECT_EQ(got.user_name, want.user_name);
    EXPECT_EQ(got.home_drive, want.home_drive);
    EXPECT_EQ(got.home_dir, want.home_dir);
    for (int k = 1; k <= ConfigRecord::kSlots; ++k) {
        EXPECT_EQ(got.slot(k).program, want.slot(k).program) << "slot " << k;
        EXPECT_EQ(got.slot(k).directory, want.slot(k).directory) << "slot " << k;
    }
}

// Drive C is a temporary tree; its directory JXLIST is current.
class ConfigTest : public ::testing::Test {
  protected:
    static std::string make_home(const test::TempDir& dir) { return dir.make_dir("JXLIST"); }

    std::vector<std::string> names_in_home() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order, so the names are sorted to make comparison
        // possible.
        std::sort(names.begin(), names.end());
        return names;
    }
    void write(const std::string& name, const std::string& bytes) {
        c.write_file("JXLIST/" + name, bytes);
    }
    std::string read(const std::string& name) const { return c.read_file("JXLIST/" + name); }

    // Declaration order matters from here on: home is made inside c, drives refers to fs and home,
    // and files refers to both fs and drives. Destruction runs backwards, so the temporary tree
    // goes last.
    test::TempDir c;
    std::string home = make_home(c);
    std::unique_ptr<HostFs> fs = make_real_host_fs();
    Drives drives{*fs,
                  [root = c.path()](char letter) -> std::optional<std::string> {
                      // Drive C is the only letter that maps to a directory; any other letter
                      // gives nothing.
                      if (letter == 'C') return root;
                      return std::nullopt;
                  },
                  home};
    FileLayer files{*fs, drives};
};

TEST_F(ConfigTest, FullRecordRoundTrip) {
    ConfigRecord record = full_record();
    write_config(files, record);
    // A successful save must leave no file open in the layer.
    EXPECT_FALSE(files.is_open());

    // The expected order is spelled out here instead of taken from config_lines, so a change of
    // order there fails the test.
    std::vector<std::string> want = {"Ada Lovelace", "C", "JXLIST"};
    for (int k = 1; k <= 12; ++k) want.push_back("PROG" + std::to_string(k));
    for (int k = 1; k <= 12; ++k) want.push_back("DIR" + std::to_string(k));
    want.push_back("ROOT");
    EXPECT_EQ(read("JXLIST.CFG"), raw_config_bytes(want));

    ConfigRecord back;
    back.root_dir = "kept";
    read_config(files, back);
    expect_same_fields(back, record);
    // Line 28 is never read back.
    EXPECT_EQ(back.root_dir, "kept");
}

// A file written by hand with a Linux editor: line feeds only, a blank-padded value, a quoted
// one, a last line without its line feed. It reads as the same record, and a save writes
// CR LF lines.
TEST_F(ConfigTest, FileWithLineFeedsOnlyReadsCompletely) {
    ConfigRecord record = full_record();
    record.slot(2).program = "bc -q";
    record.slot(3).program = "a, b";
    // The blanks around JXLIST must go, the one inside bc -q must stay, and the quotes must keep
    // the comma from splitting the field.
    std::string bytes = "Ada Lovelace\nC\n  JXLIST  \nPROG1\nbc -q\n\"a, b\"\n";
    for (int k = 4; k <= 12; ++k) bytes += "PROG" + std::to_string(k) + "\n";
    // Slot 12's directory is the 27th and last value, and the file ends right after it.
    for (int k = 1; k <= 12; ++k) bytes += "DIR" + std::to_string(k) + (k < 12 ? "\n" : "");
    write("JXLIST.CFG", bytes);

    ConfigRecord back;
    read_config(files, back);
    expect_same_fields(back, record);
    // Reading leaves the file open, so it is closed before the bytes are compared; they must be
    // unchanged by the read.
    files.close_files();
    EXPECT_EQ(read("JXLIST.CFG"), bytes);

    write_config(files, back);
    std::string saved = read("JXLIST.CFG");
    EXPECT_EQ(saved, config_bytes(back));
    // One carriage return for each of the 28 lines, since no value here holds one.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), 28);
}

TEST_F(ConfigTest, EmptyRecordIs28EmptyLines) {
    write_config(files, ConfigRecord{});
    std::string bytes = read("JXLIST.CFG");
    // 28 empty lines of CR LF take 28 * 2 = 56 bytes.
    EXPECT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes, raw_config_bytes(std::vector<std::string>(28, "")));

    // Starts from a full record, so the empty fields afterwards can only have come from the file.
    // The root directory stays, as it is not read.
    ConfigRecord back = full_record();
    read_config(files, back);
    expect_same_fields(back, ConfigRecord{});
    EXPECT_EQ(back.root_dir, "ROOT");
}

TEST_F(ConfigTest, OnlySlotOneFilled) {
    ConfigRecord record;
    record.slot(1).program = "WP";
    record.slot(1).directory = "WORD";
    write_config(files, record);
    std::vector<std::string> want(28, "");
    // Index 3 follows the three user and home lines; the twelve programs fill 3 to 14, which puts
    // the first directory at 15.
    want[3] = "WP";
    want[15] = "WORD";
    EXPECT_EQ(read("JXLIST.CFG"), raw_config_bytes(want));
}

// The root directory line may be absent: 3 + 12 + 12 = 27 lines are enough for a read without an
// error.
TEST_F(ConfigTest, FileOf27LinesReadsCompletely) {
    write("JXLIST.CFG", raw_config_bytes(numbered_lines(27)));
    ConfigRecord back;
    read_config(files, back);
    EXPECT_EQ(back.user_name, "v1");
    EXPECT_EQ(back.slot(1).program, "v4");
    EXPECT_EQ(back.slot(12).program, "v15");
    EXPECT_EQ(back.slot(1).directory, "v16");
    EXPECT_EQ(back.slot(12).directory, "v27");
}

TEST_F(ConfigTest, ShortFileIsInputPastEndWithTheEarlierFieldsFilled) {
    write("JXLIST.CFG", raw_config_bytes(numbered_lines(26)));
    ConfigRecord back = full_record();
    EXPECT_EQ(error_of([&] { read_config(files, back); }), 62);
    // Fields read before the error are kept, not rolled back.
    EXPECT_EQ(back.user_name, "v1");
    EXPECT_EQ(back.slot(12).program, "v15");
    EXPECT_EQ(back.slot(11).directory, "v26");
    EXPECT_EQ(back.slot(12).directory, "DIR12");  // the field that was not there
    EXPECT_EQ(back.root_dir, "ROOT");
}

TEST_F(ConfigTest, EmptyFileIsInputPastEnd) {
    write("JXLIST.CFG", "");
    ConfigRecord back = full_record();
    EXPECT_EQ(error_of([&] { read_config(files, back); }), 62);
    // The first read already fails, so no field has been touched.
    expect_same_fields(back, full_record());
}

TEST_F(ConfigTest, MissingFileIsFileNotFound) {
    // config_exists reports a missing file as false, while read_config raises error 53 for the
    // same state.
    EXPECT_FALSE(config_exists(files));
    ConfigRecord back;
    EXPECT_EQ(error_of([&] { read_config(files, back); }), 53);
}

TEST_F(ConfigTest, LongerFileReads27LinesAndTheNextWriteLeaves28) {
    std::vector<std::string> values = numbered_lines(31);
    write("JXLIST.CFG", raw_config_bytes(values));
    ConfigRecord back;
    read_config(files, back);
    EXPECT_EQ(back.slot(12).directory, "v27");
    EXPECT_EQ(back.root_dir, "");
    write_config(files, back);
    std::vector<std::string> want(values.begin(), values.begin() + 27);
    want.push_back("");
    EXPECT_EQ(read("JXLIST.CFG"), raw_config_bytes(want));
}

TEST_F(ConfigTest, BlanksAroundAValueAreNotReadBack) {
    std::vector<std::string> values(28, "");
    values[3] = "EDIT";
    // Unquoted blanks read back as an empty string, which makes the slot count as empty even
    // though its line is not.
    values[15] = "   ";  // slot 1's directory: blanks only
    values[16] = "  DOS  ";
    write("JXLIST.CFG", raw_config_bytes(values));
    ConfigRecord back;
    read_config(files, back);
    EXPECT_EQ(back.slot(1).program, "EDIT");
    EXPECT_EQ(back.slot(1).directory, "");
    EXPECT_TRUE(back.slot(1).empty());
    EXPECT_EQ(back.slot(2).directory, "DOS");
}

TEST_F(ConfigTest, FileNameInLowerCaseIsFoundAndReplacedUnderItsOwnName) {
    write("jxlist.cfg", config_bytes(config_record({.user_name = "lower"})));
    EXPECT_TRUE(config_exists(files));
    ConfigRecord back;
    read_config(files, back);
    EXPECT_EQ(back.user_name, "lower");

    back.user_name = "replaced";
    write_config(files, back);
    // Exactly one name may remain: neither a second file in capitals nor a leftover from the
    // atomic replacement.
    EXPECT_EQ(names_in_home(), (std::vector<std::string>{"jxlist.cfg"}));
    EXPECT_EQ(read("jxlist.cfg"), config_bytes(config_record({.user_name = "replaced"})));
}

TEST_F(ConfigTest, ValuesThatNeedQuotesRoundTripUnchanged) {
    // Covers blanks and tabs at either end, line ends, commas, inner quotes and bytes from 0x80
    // up. Some of these need no quotes, such as the closing tab, and must survive all the same.
    const std::string values[] = {
        "a,b",    " lead",     "trail ",  "  both  ", "   ",  "\ttab", "tab\t",
        "cr\rlf", "cr lf\r\n", "\nfirst", "in\"side", "a\"",  "x,\"y", "\xC4\xB3\x81",
        ",",      "\r",        " ",       "\t",       "\xFF", "a\x7f",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        if (!config_value_storable(value)) {
            // Only a value that needs quotes and holds a double quote is refused.
            EXPECT_EQ(value, "x,\"y");
            continue;
        }
        // The value in every field, each field told apart by a neighbour that must not move.
        ConfigRecord record;
        record.user_name = value;
        record.home_drive = "C";
        record.home_dir = value;
        for (int k = 1; k <= 12; ++k) {
            // The value alternates between programs in odd slots and directories in even ones. A
            // value that split in two would push its fixed neighbours, such as P2 or D1, out of
            // place.
            record.slot(k).program = k % 2 ? value : "P" + std::to_string(k);
            record.slot(k).directory = k % 2 ? "D" + std::to_string(k) : value;
        }
        write_config(files, record);
        ConfigRecord back;
        read_config(files, back);
        expect_same_fields(back, record);
    }
}

TEST_F(ConfigTest, PlainValuesAreWrittenWithoutQuotes) {
    EXPECT_EQ(config_line("DOS"), "DOS");
    EXPECT_EQ(config_line(""), "");
    // A quote that is not the first character needs no quoting by itself, so the value is written
    // bare.
    EXPECT_EQ(config_line("in\"side"), "in\"side");
    EXPECT_EQ(config_line("WORD PERFECT"), "WORD PERFECT");
    EXPECT_EQ(config_line("a,b"), "\"a,b\"");
    EXPECT_EQ(config_line(" x"), "\" x\"");
}

TEST(ConfigValueStorable, Cases) {
    // The s suffix keeps the NUL and the x after it; a plain literal would stop at the NUL. The
    // last row fails because its closing blank asks for quotes while it also holds one.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},     {"", true},           {"a,b", true},    {"  blanks  ", true},
        {"in\"side", true},  {"ctrl\x1az", false}, {"\x1a", false},  {"nul\0x"s, false},
        {"\"quoted", false}, {" \"x", false},      {"a,\"b", false}, {"x\" ", false},
    };
    for (const auto& [value, storable] : cases) {
        EXPECT_EQ(config_value_storable(value), storable) << "[" << value << "]";
    }
}

}  // namespace
}  // namespace jx
