// The forwarding file system hands on every call, also those the seam gives a default
// (which a forgotten override would keep without a word).
#include "support/forwarding_fs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace jx::test {
namespace {

// Notes the calls that have a default in the seam, then hands them on.
class NotingFs : public ForwardingHostFs {
  public:
    using ForwardingHostFs::ForwardingHostFs;

    int dir_stamp(const std::string& dir, DirStamp& out) override {
        calls.emplace_back("dir_stamp");
        return m_real.dir_stamp(dir, out);
    }
    int can_enter(const std::string& dir) override {
        calls.emplace_back("can_enter");
        return m_real.can_enter(dir);
    }
    int claim_private(int handle, const std::string& path) override {
        calls.emplace_back("claim_private");
        return m_real.claim_private(handle, path);
    }
    void finish_deferred() override {
        calls.emplace_back("finish_deferred");
        m_real.finish_deferred();
    }

    std::vector<std::string> calls;
};

TEST(ForwardingHostFs, HandsOnTheCallsTheSeamGivesADefault) {
    TempDir tmp;
    std::unique_ptr<HostFs> real = make_real_host_fs();
    NotingFs noting(*real);
    ForwardingHostFs forwarding(static_cast<HostFs&>(noting));
    struct Case {
        const char* call;
        std::function<void(HostFs&)> make;
    } cases[] = {
        {"dir_stamp",
         [&](HostFs& fs) {
             DirStamp stamp;
             DirStamp own;
             const int expected = real->dir_stamp(tmp.path(), own);  // a host may keep none
#ifndef _WIN32
             EXPECT_EQ(expected, 0);
#endif
             EXPECT_EQ(fs.dir_stamp(tmp.path(), stamp), expected);
         }},
        {"can_enter", [&](HostFs& fs) { EXPECT_EQ(fs.can_enter(tmp.path()), 0); }},
        {"claim_private",
         [&](HostFs& fs) {
             const std::string path = tmp.path() + "/NEW";
             int handle = -1;
             ASSERT_EQ(fs.create_private(path, 0600, handle), 0);
             EXPECT_EQ(fs.claim_private(handle, path), 0);
             EXPECT_EQ(fs.close(handle), 0);
         }},
        {"finish_deferred", [](HostFs& fs) { fs.finish_deferred(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.call);
        noting.calls.clear();
        test.make(forwarding);
        EXPECT_EQ(noting.calls, std::vector<std::string>{test.call});
    }
}

}  // namespace
}  // namespace jx::test
