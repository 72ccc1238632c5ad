// Windows error codes to errno values.
#include "platform/win_errors.h"

#include <cerrno>

#include "base/errors.h"

namespace jx {

// Translates a Windows error code into an errno value through one stateless switch, in which codes
// that should end in the same numbered error share a case. The result is meant for
// error_for_errno, and the tests chain the two calls that way. Zero gives zero and every listed
// failure gives a nonzero value, so a caller can test the result itself for failure.
int errno_for_windows_error(unsigned long code) {
    switch (code) {
        case 0:
            return 0;
        case win_error::kFileNotFound:
            return ENOENT;
        case win_error::kPathNotFound:
        case win_error::kInvalidName:
        case win_error::kBadPathname:
        case win_error::kBadNetPath:
        case win_error::kDirectory:
            // Kept apart from ENOENT, whose number depends on the caller's `missing` argument:
            // code 3 must give 76 even when `missing` is 53.
            return ENOTDIR;
        case win_error::kAccessDenied:
            return EACCES;
        case win_error::kWriteProtect:
            return EROFS;
        case win_error::kDiskFull:
        case win_error::kHandleDiskFull:
            return ENOSPC;
        case win_error::kTooManyOpenFiles:
            return EMFILE;
        case win_error::kSharingViolation:
        case win_error::kLockViolation:
            return EBUSY;
        case win_error::kInvalidDrive:
        case win_error::kBadUnit:
        case win_error::kDevNotExist:
        case win_error::kDeviceNotConnected:
            return ENODEV;
        case win_error::kNotReady:
        case win_error::kNoMediaInDrive:
            return kErrnoNotReady;
        case win_error::kFilenameExcedRange:
            return ENAMETOOLONG;
        case win_error::kNotEnoughMemory:
        case win_error::kOutOfMemory:
            return ENOMEM;
        case win_error::kFileExists:
        case win_error::kAlreadyExists:
            return EEXIST;
        case win_error::kInvalidHandle:
            return EBADF;
        default:
            return EIO;
    }
}

}  // namespace jx
