// Screen tests of the start-up, the title screen and the error trap.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace jx::test {
namespace {

TEST(StartUpScreen, TitleScreenAsTheUserSeesIt) {
    Harness h;
    EXPECT_EQ(h.run(), -1);
    h.expect_golden("title");
    EXPECT_TRUE(h.term.cursor().visible);
    EXPECT_EQ(h.term.cursor().row, 24);
    EXPECT_EQ(h.term.cursor().col, 32);
}

}  // namespace
}  // namespace jx::test
