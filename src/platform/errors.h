// Numbered errors: the one failure type of the system, and the text of each number.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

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
    kPathFileAccessError = 75,
    kPathNotFound = 76,
};

/// A failing operation throws this; only the error trap (or the report for an
/// untrapped error) catches it. `segment:offset` name the place that raised it.
class JxError {
public:
    JxError(int number, std::source_location where);
    int number() const { return m_number; }
    std::uint16_t segment() const { return m_segment; }
    std::uint16_t offset() const { return m_offset; }
    /// "SSSS:OOOO" in upper-case hexadecimal.
    std::string address() const;

private:
    int m_number;
    std::uint16_t m_segment;
    std::uint16_t m_offset;
};

/// Raises error `number` at the caller's place.
[[noreturn]] void raise_error(int number,
                              std::source_location where = std::source_location::current());

/// The system's text for an error number ("Illegal function call"); "Unprintable error"
/// for a number without one.
std::string_view error_text(int number);

/// Thrown to end the process with an exit code once everything has been restored.
struct ProgramExit {
    int code;
};

}  // namespace jx
