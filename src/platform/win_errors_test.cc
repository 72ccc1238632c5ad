// Tests of Windows error codes as the numbered errors they give.
#include "platform/win_errors.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace jx {
namespace {

// The numbered error a Windows failure gives, through the one errno table, with `missing`
// the number for a name that is not there (53 the file itself, 76 a directory on the way).
TEST(WindowsErrors, CodesGiveTheNumberedErrors) {
    struct Case {
        unsigned long code;
        int missing;
        int number;
    };
    const Case cases[] = {
        {2, 53, 53},     // file not found
        {2, 76, 76},     // ... on the way to a file
        {3, 53, 76},     // path not found: never 53
        {123, 53, 76},   // a name the system refuses
        {161, 53, 76},   // a bad path name
        {267, 53, 76},   // a directory name that is no directory
        {5, 53, 75},     // access denied
        {19, 53, 75},    // write protected
        {112, 53, 61},   // disk full
        {39, 53, 61},    // handle disk full
        {4, 53, 67},     // too many open files
        {32, 53, 70},    // sharing violation
        {33, 53, 70},    // lock violation
        {15, 53, 68},    // invalid drive
        {21, 53, 71},    // not ready
        {1112, 53, 71},  // no medium in the drive
        {206, 53, 64},   // file name too long
        {8, 53, 7},      // not enough memory
        {14, 53, 7},     // out of memory
        {87, 53, 75},    // anything else: an invalid parameter
        {1, 53, 75},     // an invalid function
        {50, 53, 75},    // not supported
        {0xFFFFFFFFul, 53, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int err = errno_for_windows_error(c.code);
        EXPECT_NE(err, 0);
        EXPECT_EQ(error_for_errno(err, c.missing), c.number);
    }
}

// The save and the clean-up of leftovers tell these apart by their errno.
TEST(WindowsErrors, WhatTheSharedCodeTellsApart) {
    EXPECT_EQ(errno_for_windows_error(0), 0);
    EXPECT_EQ(errno_for_windows_error(80), EEXIST);   // file exists: another name is tried
    EXPECT_EQ(errno_for_windows_error(183), EEXIST);  // already exists
    EXPECT_EQ(errno_for_windows_error(2), ENOENT);    // a link that leads nowhere
    EXPECT_EQ(errno_for_windows_error(32), EBUSY);    // in use: a leftover is left alone
}

}  // namespace
}  // namespace jx
