#include "base/errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/cp437.h"

namespace jx {

namespace {

// FNV-1a over the file name gives a stable "segment" for each source file.
std::uint16_t segment_of(const char* file) {
    std::uint32_t hash = 2166136261u;
    for (const char* p = file; *p != '\0'; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

thread_local const ErrorSubject* t_innermost = nullptr;

// Room the error trap gets back when memory runs out: enough for a screen's output, the
// report line and the exception objects on the way.
constexpr std::size_t kReserveBytes = 1u << 20;
char* g_reserve = nullptr;

// Every number the system raises: its text, and the message the error trap prints for it
// ("" when it prints none).
struct ErrorTexts {
    int number;
    std::string_view text;
    std::string_view trap_message;
};

constexpr ErrorTexts kErrorTexts[] = {
    {kIllegalFunctionCall, "Illegal function call", ""},
    {kOutOfMemory, "Out of memory", "Out of memory error. Make more memory available"},
    {kInternalError, "Internal error", "Internal program error. Contact authors"},
    {kBadFileNameOrNumber, "Bad file name or number", ""},
    {kFileNotFound, "File not found", "File not found...Please check your setup"},
    {kBadFileMode, "Bad file mode", ""},
    {kFileAlreadyOpen, "File already open", ""},
    {kDiskFull, "Disk full", "DISK FULL....Need more space"},
    {kInputPastEnd, "Input past end of file", ""},
    {kBadFileName, "Bad file name", ""},
    {kTooManyFiles, "Too many files", ""},
    {kDeviceUnavailable, "Device unavailable", ""},
    {kPermissionDenied, "Permission denied", ""},
    {kDiskNotReady, "Disk not ready", ""},
    {kPathFileAccessError, "Path/File access error", ""},
    {kPathNotFound, "Path not found", ""},
};

const ErrorTexts* texts_of(int number) {
    for (const ErrorTexts& texts : kErrorTexts) {
        if (texts.number == number) return &texts;
    }
    return nullptr;
}

}  // namespace

JxError::JxError(int number, SourcePlace where, std::string subject, int host_errno)
    : m_number(number),
      m_segment(segment_of(where.file)),
      m_offset(static_cast<std::uint16_t>(where.line)),
      m_subject(std::move(subject)),
      m_host_errno(host_errno) {}

std::string JxError::address() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", m_segment, m_offset);
    return text;
}

void raise_error(int number, SourcePlace where) {
    const ErrorSubject* subject = ErrorSubject::innermost();
    throw JxError(number, where, subject != nullptr ? subject->host_text() : std::string());
}

void raise_error(int number, std::string_view subject, SourcePlace where) {
    throw JxError(number, where, std::string(subject));
}

void raise_error(int number, std::string_view subject, int host_errno, SourcePlace where) {
    throw JxError(number, where, std::string(subject), host_errno);
}

void raise_host_error(int host_errno, int missing, std::string_view subject, SourcePlace where) {
    raise_error(error_for_errno(host_errno, missing), subject, host_errno, where);
}

ErrorSubject::ErrorSubject(std::string_view text)
    : m_host_text(cp437_to_host(text)), m_outer(t_innermost) {
    t_innermost = this;
}

ErrorSubject::ErrorSubject(const HostPath& path) : m_host_text(path.bytes), m_outer(t_innermost) {
    t_innermost = this;
}

ErrorSubject::~ErrorSubject() { t_innermost = m_outer; }

const ErrorSubject* ErrorSubject::innermost() { return t_innermost; }

std::string_view error_text(int number) {
    const ErrorTexts* texts = texts_of(number);
    return texts != nullptr ? texts->text : "Unprintable error";
}

std::string_view trap_message(int number) {
    const ErrorTexts* texts = texts_of(number);
    return texts != nullptr ? texts->trap_message : "";
}

// Maps a host errno value to the system's error number.
int error_for_errno(int err, int missing) {
    switch (err) {
        case ENOENT:
            return missing;
        case ENOTDIR:
            return kPathNotFound;
        case ENOSPC:
#ifdef EDQUOT  // not in every C library (Windows has no quota errno)
        case EDQUOT:
#endif
        case EFBIG:  // a file-size limit: no more room for this file
            return kDiskFull;
        case EMFILE:
        case ENFILE:
            return kTooManyFiles;
        case ENODEV:  // a drive the system does not have
            return kDeviceUnavailable;
        case EBUSY:
        case ETXTBSY:
            return kPermissionDenied;
        case kErrnoNotReady:
            return kDiskNotReady;
        case ENAMETOOLONG:
            return kBadFileName;
        case ENOMEM:
            return kOutOfMemory;
        default:
            return kPathFileAccessError;  // EACCES, EPERM, EROFS, EISDIR and the rest
    }
}

std::size_t format_error_line(int number, std::string_view subject, std::string_view reason,
                              const TerminalText& terminal, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    // The reason, made first so that a long subject is cut rather than the reason lost; a
    // reason that does not fit its own room is left out.
    char tail[128];
    LineBuffer reason_part{tail, sizeof tail};
    if (!reason.empty() && !(reason_part.append(" (") &&
                             append_shown(reason_part, reason, terminal, TextOrigin::kHost) &&
                             reason_part.append(")"))) {
        reason_part.used = 0;
    }
    LineBuffer line{out, capacity};
    char head[32];
    int head_length = std::snprintf(head, sizeof head, "jxlist: error %d: ", number);
    line.append(std::string_view(head, static_cast<std::size_t>(head_length)));
    line.append(error_text(number));
    line.kept = reason_part.used;
    if (!subject.empty() && line.append(": ")) {
        append_shown(line, subject, terminal, TextOrigin::kHost);
    }
    line.kept = 0;
    line.append(std::string_view(tail, reason_part.used));
    out[line.used++] = '\n';
    return line.used;
}

// The C library's text for the errno value; the program keeps the C locale for messages, so
// it is the same on every system.
std::string_view host_reason(int host_errno) {
    if (host_errno == 0) return {};
    return std::strerror(host_errno);
}

void write_error_line(int fd, const JxError& error, const TerminalText& terminal) {
    char line[1024];
    std::size_t length =
        format_error_line(error.number(), error.subject(), host_reason(error.host_errno()),
                          terminal, line, sizeof line);
    std::size_t done = 0;
    while (done < length) {
        // At most the line's 1024 bytes: Windows' write takes an unsigned int count.
        ssize_t n = ::write(fd, line + done, static_cast<unsigned>(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void reserve_memory() {
    if (g_reserve == nullptr) g_reserve = new (std::nothrow) char[kReserveBytes];
}

void release_memory_reserve() {
    delete[] g_reserve;
    g_reserve = nullptr;
}

}  // namespace jx
