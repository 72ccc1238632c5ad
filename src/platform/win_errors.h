// Windows error codes as the errno values the host file system seam returns, so that the one
// errno -> numbered error table serves both hosts. Portable: the codes are defined here.
#pragma once

namespace jx {

/// The Windows error codes the system tells apart (the values GetLastError returns).
namespace win_error {
inline constexpr unsigned long kFileNotFound = 2;
inline constexpr unsigned long kPathNotFound = 3;
inline constexpr unsigned long kTooManyOpenFiles = 4;
inline constexpr unsigned long kAccessDenied = 5;
inline constexpr unsigned long kInvalidHandle = 6;
inline constexpr unsigned long kNotEnoughMemory = 8;
inline constexpr unsigned long kOutOfMemory = 14;
inline constexpr unsigned long kInvalidDrive = 15;
inline constexpr unsigned long kWriteProtect = 19;
inline constexpr unsigned long kBadUnit = 20;
inline constexpr unsigned long kNotReady = 21;
inline constexpr unsigned long kSharingViolation = 32;
inline constexpr unsigned long kLockViolation = 33;
inline constexpr unsigned long kHandleDiskFull = 39;
inline constexpr unsigned long kBadNetPath = 53;
inline constexpr unsigned long kDevNotExist = 55;
inline constexpr unsigned long kFileExists = 80;
inline constexpr unsigned long kDiskFull = 112;
inline constexpr unsigned long kInvalidName = 123;
inline constexpr unsigned long kBadPathname = 161;
inline constexpr unsigned long kAlreadyExists = 183;
inline constexpr unsigned long kFilenameExcedRange = 206;
inline constexpr unsigned long kDirectory = 267;  ///< "the directory name is invalid"
inline constexpr unsigned long kNoMediaInDrive = 1112;
inline constexpr unsigned long kDeviceNotConnected = 1167;
}  // namespace win_error

/// The errno value for a Windows error code: file not found ENOENT (53 for the file itself,
/// 76 on the way, as for any host); path not found and a name the system refuses ENOTDIR (76);
/// access denied and write protection EACCES and EROFS (75); a full disk ENOSPC (61); too many
/// open files EMFILE (67); a sharing or lock violation EBUSY (70); an invalid drive ENODEV
/// (68); a drive not ready `kErrnoNotReady` (71); a name too long ENAMETOOLONG (64); no memory
/// ENOMEM (7); an entry that exists EEXIST; anything else EIO (75). 0 for 0.
int errno_for_windows_error(unsigned long code);

}  // namespace jx
