// Numbered errors: the one failure type of the system, the text and the trap's message of
// each number, what failed, and the line that reports an error on standard error at the end
// (its texts made safe by `terminal_text.h`).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/terminal_text.h"

namespace jx {

/// Error numbers raised by the console, file, directory and child-program operations.
enum ErrorNumber : int {
    kIllegalFunctionCall = 5,
    kOutOfMemory = 7,
    kInternalError = 51,
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kBadFileName = 64,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
};

/// Where in the source an error is raised: a default argument of `SourcePlace::here()` is
/// the place of the call. (Not std::source_location, which some compilers of the supported
/// toolchains, clang 14 with libstdc++ 12 among them, cannot use.)
struct SourcePlace {
    static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE()) {
        return SourcePlace{file, line};
    }
    const char* file;
    unsigned line;
};

/// A failing operation throws this; only the error trap (or the report for an
/// untrapped error) catches it. `segment:offset` name the place that raised it; the
/// subject names what failed (the directory, the command, the file), in host bytes; the
/// host errno tells why, where a call of the host failed.
class JxError {
  public:
    JxError(int number, SourcePlace where, std::string subject = {}, int host_errno = 0);
    int number() const { return m_number; }
    std::uint16_t segment() const { return m_segment; }
    std::uint16_t offset() const { return m_offset; }
    /// What failed, in host bytes: a file or directory by its full host path, a command line
    /// as given; "" when not known.
    const std::string& subject() const { return m_subject; }
    /// The errno of the host call whose failure this error stands for; 0 when the error comes
    /// from no failing call (a check of the system's own, a lookup that found nothing).
    int host_errno() const { return m_host_errno; }
    /// "SSSS:OOOO" in upper-case hexadecimal.
    std::string address() const;

  private:
    int m_number;
    std::uint16_t m_segment;
    std::uint16_t m_offset;
    std::string m_subject;
    int m_host_errno;
};

/// Raises error `number` at the caller's place, naming the innermost `ErrorSubject` in
/// force (if any) as what failed.
[[noreturn]] void raise_error(int number, SourcePlace where = SourcePlace::here());
/// Raises error `number` naming `subject` (host bytes: a program, a file) as what failed.
[[noreturn]] void raise_error(int number, std::string_view subject,
                              SourcePlace where = SourcePlace::here());
/// Raises error `number` for a host call that failed with `host_errno`, naming `subject`
/// (host bytes) as what failed.
[[noreturn]] void raise_error(int number, std::string_view subject, int host_errno,
                              SourcePlace where = SourcePlace::here());
/// Raises the numbered error for a host call on `subject` (host bytes) that failed with
/// `host_errno`: the number `error_for_errno(host_errno, missing)` gives.
[[noreturn]] void raise_host_error(int host_errno, int missing, std::string_view subject,
                                   SourcePlace where = SourcePlace::here());

/// A host path (host bytes), named as what failed.
struct HostPath {
    std::string bytes;
};

/// While it lives, an error raised without a subject of its own names this text (a code
/// page 437 text of the system: a file name, a directory, a command line as given) as what
/// failed. The innermost one in force wins.
class ErrorSubject {
  public:
    explicit ErrorSubject(std::string_view text);
    /// Names a host path, as it is.
    explicit ErrorSubject(const HostPath& path);
    ~ErrorSubject();
    ErrorSubject(const ErrorSubject&) = delete;
    ErrorSubject& operator=(const ErrorSubject&) = delete;

    /// The text in host bytes.
    const std::string& host_text() const { return m_host_text; }
    /// The innermost subject in force, nullptr when none.
    static const ErrorSubject* innermost();

  private:
    std::string m_host_text;
    const ErrorSubject* m_outer;
};

/// The system's text for an error number ("Illegal function call"); "Unprintable error"
/// for a number without one.
std::string_view error_text(int number);
/// The message the error trap prints for a number ("DISK FULL....Need more space"), or ""
/// when it prints none.
std::string_view trap_message(int number);

/// The errno value of a drive that is not ready (no medium in it); a value of its own where the
/// host's C library has none.
#ifdef ENOMEDIUM
inline constexpr int kErrnoNotReady = ENOMEDIUM;
#else
inline constexpr int kErrnoNotReady = 4001;
#endif

/// The numbered error for a failed host call: `missing` is the number for ENOENT (53 when it
/// was the file itself, 76 when a directory on the path); ENOTDIR 76; EACCES, EPERM, EROFS,
/// EISDIR 75; ENOSPC, EDQUOT, EFBIG 61; EMFILE, ENFILE 67; ENODEV 68; EBUSY, ETXTBSY 70;
/// `kErrnoNotReady` 71; ENAMETOOLONG 64; ENOMEM 7; anything else 75.
int error_for_errno(int err, int missing);

/// The line that reports an error on standard error, "jxlist: error N: <text>", then
/// ": <subject>" when the subject is not empty, then " (<reason>)" when the reason is not
/// empty, then a line feed; subject and reason (host bytes) as `shown_on_terminal` shows
/// them. Writes at most `capacity` bytes to `out` and returns how many; a line too long is
/// cut short in its subject, keeping the reason, and still ends with a line feed. Allocates
/// nothing.
std::size_t format_error_line(int number, std::string_view subject, std::string_view reason,
                              const TerminalText& terminal, char* out, std::size_t capacity);
/// The system's reason for the errno value `host_errno` ("Permission denied"); "" for 0.
std::string_view host_reason(int host_errno);
/// Writes the report line of `error` to descriptor `fd` in one write, with the system's
/// reason for its host errno; allocates nothing.
void write_error_line(int fd, const JxError& error, const TerminalText& terminal);

/// Sets memory aside that `release_memory_reserve` gives back when memory runs out, so
/// the error trap still has room to report it. Does nothing when memory is already set
/// aside.
void reserve_memory();
void release_memory_reserve();

/// Thrown to end the process with an exit code once everything has been restored.
struct ProgramExit {
    int code;
};

}  // namespace jx
