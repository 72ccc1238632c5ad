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
#ifdef _WIN32
    const std::string here = "C:/run/here";
    const std::vector<Case> cases = {
        {"", {"C:/run/here"}},  // no PATH: the current directory
        {"C:/opt/a;D:\\opt\\b", {"C:/opt/a", "D:\\opt\\b"}},
        {"tools;C:\\x", {"C:/run/here/tools", "C:\\x"}},
        {";C:/x;", {"C:/run/here", "C:/x", "C:/run/here"}},  // empty entries: the directory
        {";;", {"C:/run/here", "C:/run/here", "C:/run/here"}},
        {"..\\up", {"C:/run/here/..\\up"}},
        {"\"C:/Program Files/x\";y", {"C:/Program Files/x", "C:/run/here/y"}},
        {"\\\\server\\share", {"\\\\server\\share"}},
        {"\\TOOLS;/bin", {"C:\\TOOLS", "C:/bin"}},  // from the root of the directory's drive
    };
#else
    const std::string here = "/run/here";
    const std::vector<Case> cases = {
        {"", {"/bin", "/usr/bin"}},  // no PATH: the default
        {"/opt/a:/opt/b", {"/opt/a", "/opt/b"}},
        {"tools:/x", {"/run/here/tools", "/x"}},
        {":/x:", {"/run/here", "/x", "/run/here"}},  // empty entries: the directory itself
        {"::", {"/run/here", "/run/here", "/run/here"}},
        {"../up", {"/run/here/../up"}},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path_value);
        std::vector<std::string> looked_in;
        std::string found = search_path(c.path_value, here, [&](const std::string& dir) {
            looked_in.push_back(dir);
            return std::string();
        });
        EXPECT_EQ(found, "");
        EXPECT_EQ(looked_in, c.looked_in);
    }
}

TEST(SearchPath, StopsAtTheFirstDirectoryThatAnswers) {
    std::vector<std::string> looked_in;
    const std::string path_value =
        std::string("/a") + kPathSeparator + "/b" + kPathSeparator + "/c";
    std::string found = search_path(path_value, "C:/", [&](const std::string& dir) {
        looked_in.push_back(dir);
        return dir.ends_with("/b") ? std::string("/b/prog") : std::string();
    });
    EXPECT_EQ(found, "/b/prog");
#ifdef _WIN32
    EXPECT_EQ(looked_in, (std::vector<std::string>{"C:/a", "C:/b"}));
#else
    EXPECT_EQ(looked_in, (std::vector<std::string>{"/a", "/b"}));
#endif
}

}  // namespace
}  // namespace jx
