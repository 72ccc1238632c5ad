#include "platform/clock_and_start_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "base/errors.h"
#include "support/test_support.h"

namespace jx {
namespace {

// The error the start directory raises under `query`; nothing when it names one.
std::optional<JxError> raised(const CurrentDirQuery& query, std::string* named = nullptr) {
    try {
        std::string dir = host_start_directory(query);
        if (named != nullptr) *named = dir;
    } catch (const JxError& error) {
        return error;
    }
    return std::nullopt;
}

struct FailingQueryCase {
    const char* name;
    int err;              // what the query fails with (0: it answers)
    std::string answer;   // the name it gives
    int number;           // the error raised
    std::string subject;  // what it names
    int host_errno;       // the reason it gives
};

// A directory the host cannot name is never taken for another one: each way ends in the
// error of the failure, naming the directory as far as it is known.
TEST(StartDirectory, ADirectoryTheHostCannotNameIsAnErrorNotTheRoot) {
    const std::string too_long = "/" + std::string(PATH_MAX, 'd');
    const FailingQueryCase cases[] = {
        {"removed, its old name known", ENOENT, "/home/ann/gone", kPathNotFound, "/home/ann/gone",
         ENOENT},
        {"removed, no name left", ENOENT, "", kPathNotFound, ".", ENOENT},
        {"a name longer than a path may be", 0, too_long, kBadFileName, too_long, ENAMETOOLONG},
        {"the host says the name is too long", ENAMETOOLONG, "", kBadFileName, ".", ENAMETOOLONG},
        {"outside the process's root", 0, "(unreachable)/srv", kPathNotFound, ".", ENOENT},
        {"a parent that may not be read", EACCES, "", kPathFileAccessError, ".", EACCES},
    };
    for (const FailingQueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<JxError> error = raised([&c](std::string& name) {
            name = c.answer;
            return c.err;
        });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number(), c.number);
        EXPECT_EQ(error->subject(), c.subject);
        EXPECT_EQ(error->host_errno(), c.host_errno);
    }
}

TEST(StartDirectory, TheLongestNameAPathMayHaveIsTaken) {
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'd');
    std::string named;
    EXPECT_FALSE(raised(
        [&longest](std::string& name) {
            name = longest;
            return 0;
        },
        &named));
    EXPECT_EQ(named, longest);
}

// The real query, run in directories the test makes: the process's own current directory
// is moved for a moment and put back.
class RealStartDirectory : public ::testing::Test {
  protected:
    RealStartDirectory() : m_back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~RealStartDirectory() override {
        if (m_back >= 0) {
            EXPECT_EQ(::fchdir(m_back), 0);
            ::close(m_back);
        }
    }

    test::TempDir dir;

  private:
    int m_back;
};

TEST_F(RealStartDirectory, ARemovedDirectoryIsError76NamingIt) {
    const std::string gone = dir.make_dir("gone");
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    std::optional<JxError> error = raised(query_host_current_dir);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), kPathNotFound);
    EXPECT_EQ(error->subject(), gone);
    EXPECT_EQ(error->host_errno(), ENOENT);
}

TEST_F(RealStartDirectory, ADirectoryDeeperThanAPathMayReachIsError64NamingIt) {
    const std::string deep = dir.make_deep_dir(PATH_MAX + 200);
    const int fd = test::open_deep_dir(deep);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchdir(fd), 0);
    ::close(fd);
    std::optional<JxError> error = raised(query_host_current_dir);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), kBadFileName);
    EXPECT_EQ(error->subject(), deep);
    EXPECT_EQ(error->host_errno(), ENAMETOOLONG);
}

TEST_F(RealStartDirectory, AnOrdinaryDirectoryIsItsName) {
    const std::string here = dir.make_dir("here");
    ASSERT_EQ(::chdir(here.c_str()), 0);
    std::string named;
    EXPECT_FALSE(raised(query_host_current_dir, &named));
    EXPECT_EQ(named, here);
}

}  // namespace
}  // namespace jx
