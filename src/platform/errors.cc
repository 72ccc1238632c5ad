/*
 * Turns an error number and the source place that raised it into a thrown object, folding the file
 * name and line into two 16-bit halves, and maps each number to its fixed text.
 */
#include "platform/errors.h"

#include <cstdio>

namespace jx {

namespace {

// FNV-1a over the file name gives a stable "segment" for each source file.
std::uint16_t segment_of(const char* file) {
    std::uint32_t hash = 2166136261u;
    for (const char* p = file; *p != '\0'; ++p) {
        // The cast keeps bytes above 127 from sign-extending where char is signed, which would
        // flip the upper hash bits too.
        hash ^= static_cast<unsigned char>(*p);
        hash *= 16777619u;
    }
    // Folds the high half into the low one, so all 32 bits affect the result.
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

JxError::JxError(int number, std::source_location where)
    : m_number(number),
      m_segment(segment_of(where.file_name())),
      m_offset(static_cast<std::uint16_t>(where.line())) {}

std::string JxError::address() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", m_segment, m_offset);
    return text;
}

void raise_error(int number, std::source_location where) { throw JxError(number, where); }

// The views point at string literals, so they stay valid for the whole run.
std::string_view error_text(int number) {
    switch (number) {
        case kIllegalFunctionCall: return "Illegal function call";
        case kOutOfMemory: return "Out of memory";
        case kInternalError: return "Internal error";
        case kBadFileNameOrNumber: return "Bad file name or number";
        case kFileNotFound: return "File not found";
        case kBadFileMode: return "Bad file mode";
        case kFileAlreadyOpen: return "File already open";
        case kDiskFull: return "Disk full";
        case kInputPastEnd: return "Input past end of file";
        case kBadFileName: return "Bad file name";
        case kTooManyFiles: return "Too many files";
        case kDeviceUnavailable: return "Device unavailable";
        case kPermissionDenied: return "Permission denied";
        case kPathFileAccessError: return "Path/File access error";
        case kPathNotFound: return "Path not found";
        default: return "Unprintable error";
    }
}

}  // namespace jx
