// End to end in a start directory that cannot be named: removed once the program was in
// it, or deeper than a path may reach. The program ends with the line that names it, before
// any screen, and writes nothing anywhere, the root least of all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

namespace fs = std::filesystem;

// The entries of the root that the program would take for its configuration file, with
// their sizes and times: the root is left alone when these stay the same.
std::vector<std::string> root_config_files() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/")) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != "JXLIST.CFG") continue;
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        found.push_back(name + " " + std::to_string(info.st_size) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec));
    }
    return found;
}

struct UnnamedCase {
    const char* name;
    bool removed;  // else deeper than a path may reach, holding a configuration file
    std::vector<std::string> arguments;
    bool unprivileged;
};

void PrintTo(const UnnamedCase& c, std::ostream* out) { *out << c.name; }

class UnnamedStartDir : public ::testing::TestWithParam<UnnamedCase> {
  protected:
    TempDir dir;
    TempDir err_dir;
};

TEST_P(UnnamedStartDir, EndsWithTheLineNamingItWritingNothing) {
    const UnnamedCase& c = GetParam();
    if (c.unprivileged && ::geteuid() != 0) GTEST_SKIP() << "needs the superuser to be nobody";
    SessionOptions options;
    options.arguments = c.arguments;
    options.stderr_path = err_dir.path() + "/stderr";
    options.unprivileged = c.unprivileged;
    std::string start_dir;
    std::string config;
    if (c.removed) {
        start_dir = dir.make_dir("gone");
        options.working_dir_removed = true;
    } else {
        start_dir = dir.make_deep_dir(PATH_MAX + 100);
        config = test::config_bytes(session_config(dir.path(), {"edit"}));
        test::write_file_in(start_dir, "JXLIST.CFG", config);
    }
    options.working_dir = start_dir;
    if (c.unprivileged) {
        // The user removes the directory himself and may write where it was.
        for (const std::string& path : {dir.path(), start_dir, err_dir.path()}) {
            ASSERT_EQ(::chown(path.c_str(), unprivileged_uid(), unprivileged_gid()), 0);
        }
    }
    const std::vector<std::string> root_before = root_config_files();
    const std::vector<std::string> dir_before = dir.entries();

    PtySession session(options);
    ExitStatus status = session.wait_exit();
    if (!status.ended && session.wait_for_text(23, 32, "Enter to continue")) {
        // Past a title screen the setup wizard creates its file at once.
        session.send("\r");
        session.wait_quiet(500);
    }
    const std::vector<std::string> root_after = root_config_files();
    EXPECT_EQ(root_after, root_before);
    if (root_before.empty()) {
        for (const std::string& entry : root_after)
            fs::remove("/" + entry.substr(0, entry.find(' ')));
    }
    ASSERT_TRUE(status.ended) << "still running, showing:\n" << session.row_text(2);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 1);

    const std::string line = err_dir.read_file("stderr");
    if (c.removed) {
        EXPECT_EQ(line, "jxlist: error 76: Path not found: " + start_dir +
                            " (No such file or directory)\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    } else {
        // The name is cut short to fit the line; the reason stays.
        const std::string head = "jxlist: error 64: Bad file name: ";
        const std::string reason = " (File name too long)\n";
        ASSERT_GT(line.size(), head.size() + reason.size()) << line;
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_TRUE(line.ends_with(reason)) << line;
        const std::string named =
            line.substr(head.size(), line.size() - head.size() - reason.size());
        EXPECT_TRUE(start_dir.starts_with(named)) << named;
        EXPECT_GT(named.size(), dir.path().size()) << named;
        EXPECT_EQ(test::read_file_in(start_dir, "JXLIST.CFG"), config);
        EXPECT_EQ(dir.entries(), dir_before);
    }
    // Nothing reached the terminal: no screen, nothing to restore.
    EXPECT_EQ(session.output(), "");
    const struct termios now = session.current_mode();
    EXPECT_EQ(now.c_lflag, session.initial_mode().c_lflag);
    EXPECT_EQ(now.c_iflag, session.initial_mode().c_iflag);
    EXPECT_EQ(now.c_oflag, session.initial_mode().c_oflag);
}

INSTANTIATE_TEST_SUITE_P(Ends, UnnamedStartDir,
                         ::testing::Values(UnnamedCase{"Removed", true, {}, false},
                                           UnnamedCase{"RemovedCheck", true, {"--check"}, false},
                                           UnnamedCase{"RemovedAsAnotherUser", true, {}, true},
                                           UnnamedCase{"TooDeep", false, {}, false},
                                           UnnamedCase{"TooDeepCheck", false, {"--check"}, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace jx::e2e
