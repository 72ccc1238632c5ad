// The bytes the program sends for the main menu and for a pass through it, read back from a
// pseudo-terminal: what a slow line or a remote session pays for each screen. The menu is
// the one the benchmark measures (twelve slots, some empty).
#include <gtest/gtest.h>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

TEST(OutputBytes, MainMenuAndAPassThroughItStayWithinTheirBudgets) {
    TempDir dir;
    const std::vector<std::string> programs = {"edit", "mail", "calc", "",      "wp", "games",
                                               "",     "",     "",     "tools", "",   "last"};
    dir.write_file("JXLIST.CFG", test::config_bytes(session_config(dir.path(), programs)));
    SessionOptions options;
    options.working_dir = dir.path();
    PtySession s(options);
    auto cursor_at = [&](int row, int col) {
        ScreenCursor c = s.cursor();
        return c.visible && c.row == row && c.col == col;
    };
    // Each wait ends with the last thing its frame sends: the cursor shown in its place.
    auto menu_waiting = [&] {
        return s.text(3, 33, 15) == "JX List Program" && s.text(19, 38, 3) == "?  " &&
               cursor_at(19, 40);
    };
    auto echoed = [&](const char* typed) {
        return s.text(19, 40, 1) == typed && cursor_at(19, 41);
    };
    ASSERT_TRUE(s.wait_until([&] { return s.text(24, 30, 2) == "? " && cursor_at(24, 32); }))
        << s.output();

    std::uint64_t mark = s.bytes_received();
    s.send("\r");
    ASSERT_TRUE(s.wait_until(menu_waiting));
    EXPECT_LE(s.bytes_received() - mark, 624u) << "the first main menu";

    mark = s.bytes_received();
    s.send("x");
    ASSERT_TRUE(s.wait_until([&] { return echoed("x"); }));
    EXPECT_LE(s.bytes_received() - mark, 3u) << "the echo of x";
    s.send("\r");
    ASSERT_TRUE(s.wait_until(menu_waiting));
    EXPECT_LE(s.bytes_received() - mark, 32u) << "x Enter, the echo included";

    // The next echo also holds whatever the redraw might still have sent after the cursor.
    mark = s.bytes_received();
    s.send("y");
    ASSERT_TRUE(s.wait_until([&] { return echoed("y"); }));
    EXPECT_LE(s.bytes_received() - mark, 3u) << "the echo of y";
}

}  // namespace
}  // namespace jx::e2e
