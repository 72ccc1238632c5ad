// Tests of the search along PATH that both the command line's first word and the child
// runner use.
#include "platform/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jx {
namespace {

TEST(SearchPath, EntriesInOrderRelativeAndEmptyOnesFromTheDirectory) {
    struct Case {
        const char* path_value;
        std::vector<std::string> looked_in;
    };
    const std::vector<Case> cases = {
        {"", {"/bin", "/usr/bin"}},  // no PATH: the default
        {"/opt/a:/opt/b", {"/opt/a", "/opt/b"}},
        {"tools:/x", {"/run/here/tools", "/x"}},
        {":/x:", {"/run/here", "/x", "/run/here"}},  // empty entries: the directory itself
        {"::", {"/run/here", "/run/here", "/run/here"}},
        {"../up", {"/run/here/../up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path_value);
        std::vector<std::string> looked_in;
        std::string found = search_path(c.path_value, "/run/here", [&](const std::string& dir) {
            looked_in.push_back(dir);
            return std::string();
        });
        EXPECT_EQ(found, "");
        EXPECT_EQ(looked_in, c.looked_in);
    }
}

TEST(SearchPath, StopsAtTheFirstDirectoryThatAnswers) {
    std::vector<std::string> looked_in;
    std::string found = search_path("/a:/b:/c", "/", [&](const std::string& dir) {
        looked_in.push_back(dir);
        return dir == "/b" ? std::string("/b/prog") : std::string();
    });
    EXPECT_EQ(found, "/b/prog");
    EXPECT_EQ(looked_in, (std::vector<std::string>{"/a", "/b"}));
}

}  // namespace
}  // namespace jx
