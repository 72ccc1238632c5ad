// End to end: a first run in an empty directory goes through the setup wizard to the menu,
// and the program of the slot just typed starts from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;
using test::config_record;

TEST(SetupEndToEnd, FirstRunThroughTheWizardToTheMenuAndTheNewSlot) {
    TempDir dir;
    // Drive C is the host's root, so the home directory is the directory's path below it.
    const std::string home = dir.path().substr(1);
    std::filesystem::create_directory(dir.path() + "/bin");
    dir.write_file("bin/hello", "#!/bin/sh\necho ran > ../ran.txt\n");
    std::filesystem::permissions(dir.path() + "/bin/hello", std::filesystem::perms::owner_all);

    SessionOptions options;
    options.working_dir = dir.path();
    PtySession s(options);
    ASSERT_TRUE(s.wait_for_text(23, 32, "Enter to continue"));
    s.send("\r");

    ASSERT_TRUE(s.wait_for_text(2, 1, "Enter your name"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"JXLIST.CFG", "bin"}));
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), "") << "present and empty while the wizard asks";
    s.send("Ann\r");
    ASSERT_TRUE(s.wait_for_text(4, 3, "ANN Is Correct ? Y/N"));
    EXPECT_EQ(s.cell(4, 3).fg, vterm_index_of_pc_colour(9));
    EXPECT_EQ(s.cell(4, 20).fg, vterm_index_of_pc_colour(14));
    s.send("\r");

    ASSERT_TRUE(s.wait_for_text(2, 1, "Enter your Drive letter."));
    s.send("C\r\r");
    ASSERT_TRUE(s.wait_for_text(2, 1, "Enter the path for JXLIST"));
    s.send(home + "\r\r");
    ASSERT_TRUE(s.wait_for_text(1, 1, "The next part sets up the program"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(1, 2, "Directory name where the program is located"));
    s.send("bin\rhello\r\r");
    ASSERT_TRUE(s.wait_for_text(1, 1, "Add Another Program ? Y/N"));
    s.send("n\r");

    ASSERT_TRUE(s.wait_for_text(3, 30, "Configuration Complete"));
    EXPECT_TRUE(s.cell(3, 30).blink);
    EXPECT_EQ(s.cell(3, 30).fg, vterm_index_of_pc_colour(14));
    ASSERT_TRUE(s.wait_for_text(10, 27, "1.->  HELLO"));
    const ConfigRecord written =
        config_record({.user_name = "Ann",
                       .home_drive = "C",
                       .home_dir = home,
                       .slots = {{1, {.directory = "BIN", .program = "hello"}}}});
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config_bytes(written));

    s.send("1\r");
    ASSERT_TRUE(s.wait_until([&] { return dir.read_file("ran.txt") == "ran\n"; }));
    ASSERT_TRUE(s.wait_for_text(10, 27, "1.->  HELLO"));

    s.send("Q\r");
    ASSERT_TRUE(s.wait_quiet(200));
    s.send(" ");  // the good-bye frame goes at a key
    ExitStatus status = s.wait_exit(8000);
    ASSERT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
}

}  // namespace
}  // namespace jx::e2e
