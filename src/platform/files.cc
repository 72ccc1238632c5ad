#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "base/cp437.h"
#include "base/errors.h"
#include "platform/safe_replace.h"

namespace jx {

// What an open file is for.
enum class FileMode {
    kReading,
    /// Written where it stands, its old content cut at the first block written out or at the
    /// close (OutputMode::kInPlace).
    kWriting,
    /// Created when missing, nothing written (OutputMode::kCreateOnly).
    kCreateOnly,
    /// Written through a `SafeReplace`, in effect only once committed
    /// (OutputMode::kAtomicReplace).
    kReplacing,
};

struct FileLayer::OpenFile {
    FileMode mode = FileMode::kReading;
    int handle = -1;                       // the host file (kReplacing: none, `replace` holds it)
    std::unique_ptr<SafeReplace> replace;  // kReplacing: the replacement in progress
    HostPath name;                  // what failed when an error names the file: its full host path
    std::string path;               // host path of the file
    std::string dir;                // host directory holding it
    bool old_content_left = false;  // kWriting: the old content is still to be cut
    std::array<char, kBlockSize> buffer{};
    std::size_t count = 0;        // writing: bytes waiting; reading: bytes in the buffer
    std::size_t position = 0;     // reading: next byte of the buffer
    bool at_end = false;          // reading: the end of the file has been reached
    bool line_feed_ends = false;  // reading: no carriage return before the end, LF ends lines
    std::string ahead;            // reading: bytes read to choose the line ends, not yet taken
    std::size_t ahead_taken = 0;  // reading: how much of `ahead` the buffer has taken
    bool ahead_at_end = false;    // reading: `ahead` runs to the end of the file

    bool writing() const { return mode != FileMode::kReading; }
};

namespace {

constexpr int kEndOfFile = -1;
// How much of a file is kept in memory while its line ends are chosen; a longer file without
// a carriage return is scanned on through a handle of its own, and only its start is kept.
constexpr std::size_t kAheadLimit = 64 * 1024;

// Where a carriage return or a Ctrl+Z (the end of the file) first stands in `bytes`: whether
// the line ends are known from them, and which they are.
std::optional<bool> line_feed_ends_from(std::string_view bytes) {
    constexpr char kMarks[] = {'\r', kEndOfFileByte};
    std::size_t mark = bytes.find_first_of(std::string_view(kMarks, sizeof kMarks));
    if (mark == std::string_view::npos) return std::nullopt;
    return bytes[mark] == kEndOfFileByte;
}

enum class Wildcards { kRefused, kAllowed };

// Refuses a name with a character no file name may hold.
void check_name(std::string_view name, Wildcards wildcards) {
    constexpr std::string_view kForbidden = "\"+,;<=>[]|";
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool bad = static_cast<std::uint8_t>(c) < 32 || kForbidden.find(c) != kForbidden.npos ||
                   (c == ':' && !(i == 1 && drive_letter(name[0]) != 0)) ||
                   ((c == '?' || c == '*') && wildcards == Wildcards::kRefused);
        if (bad) raise_error(kBadFileName);
    }
}

// The value of a raw field: leading blanks, tabs and line feeds skipped, then either the
// text between double quotes or the rest without trailing blanks.
std::string field_value(const std::string& raw) {
    std::size_t start = raw.find_first_not_of(" \t\n");
    if (start == std::string::npos) return {};
    if (raw[start] == '"') {
        std::size_t close = raw.find('"', start + 1);
        return raw.substr(start + 1, close == std::string::npos ? close : close - start - 1);
    }
    return raw.substr(start, raw.find_last_not_of(' ') - start + 1);
}

}  // namespace

FileLayer::FileLayer(HostFs& fs, Drives& drives) : m_fs(fs), m_drives(drives) {}

// A file still open when the program is torn down (a hang-up, SIGTERM) is abandoned, not
// finished: nothing buffered is written and an existing file is not cut, so the file on
// disk stays as it was. Regular ends close files explicitly first.
FileLayer::~FileLayer() { abandon_output(); }

// Looks for a plain file matching the name in its directory.
bool FileLayer::file_exists(std::string_view name) {
    if (m_before_step) m_before_step();
    ErrorSubject subject(name);
    check_name(name, Wildcards::kAllowed);
    if (name.empty()) return false;
    const std::optional<ParentDir> parent = m_drives.find_parent(name);
    if (!parent) return false;
    std::string pattern = cp437_to_host(parent->last.empty() ? "*" : parent->last);
    bool found = false;
    if (int err = m_drives.lookup().any_match(parent->dir, pattern, Want::kVisibleFile, found);
        err != 0) {
        int number = error_for_errno(err, kPathNotFound);
        if (number == kPathNotFound) return false;
        raise_error(number, parent->last.empty() ? parent->dir : host_path_in(parent->dir, pattern),
                    err);
    }
    return found;
}

// Opens the file for writing: created at once when missing, its old content kept until the
// first block goes out (kInPlace) or until it is renamed over at the close (kAtomicReplace).
void FileLayer::open_output(std::string_view name, OutputMode mode) {
    if (m_before_step) m_before_step();
    ErrorSubject subject(name);
    if (m_open) raise_error(kFileAlreadyOpen);
    if (name.empty()) raise_error(kBadFileNameOrNumber);
    check_name(name, Wildcards::kRefused);
    FileTarget target = m_drives.resolve_file(name);
    if (target.kind == EntryKind::kDirectory) raise_error(kPathFileAccessError, target.path());

    auto file = std::make_unique<OpenFile>();
    file->name = HostPath{target.path()};
    file->path = target.path();
    file->dir = target.dir;
    if (mode == OutputMode::kAtomicReplace) {
        // Whatever fails on the way is abandoned whole by the replacement itself.
        file->mode = FileMode::kReplacing;
        file->replace = std::make_unique<SafeReplace>(m_fs, file->path, file->dir,
                                                      std::move(target.name), target.exists);
        // A symbolic link followed: errors name the file replaced.
        file->path = file->replace->path();
        file->name = HostPath{file->path};
        m_open = std::move(file);
        return;
    }
    if (int err = m_fs.open_write(file->path, false, file->handle); err != 0) {
        raise_host_error(err, kPathNotFound, file->path);
    }
    file->mode = mode == OutputMode::kInPlace ? FileMode::kWriting : FileMode::kCreateOnly;
    file->old_content_left = file->mode == FileMode::kWriting;
    m_open = std::move(file);
}

// Opens an existing file for reading at its first byte.
void FileLayer::open_input(std::string_view name) {
    if (m_before_step) m_before_step();
    ErrorSubject subject(name);
    if (m_open) raise_error(kFileAlreadyOpen);
    if (name.empty()) raise_error(kBadFileNameOrNumber);
    check_name(name, Wildcards::kRefused);
    FileTarget target = m_drives.resolve_file(name);
    // Found missing by the lookup, not by a failing call: no reason of the host's.
    if (!target.exists) raise_error(kFileNotFound, target.path());
    if (target.kind == EntryKind::kDirectory) raise_error(kPathFileAccessError, target.path());

    auto file = std::make_unique<OpenFile>();
    file->name = HostPath{target.path()};
    file->path = target.path();
    file->dir = target.dir;
    if (int err = m_fs.open_read(file->path, file->handle); err != 0) {
        raise_host_error(err, kFileNotFound, file->path);
    }
    start_reading(std::move(file));
}

// Opens a host path as it is given, for reading.
int FileLayer::open_host_input(const std::string& path) {
    if (m_before_step) m_before_step();
    if (m_open) raise_error(kFileAlreadyOpen);
    auto file = std::make_unique<OpenFile>();
    file->path = path;
    std::size_t slash = path.rfind('/');
    file->dir = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    if (int err = m_fs.open_read(file->path, file->handle); err != 0) return err;
    start_reading(std::move(file));
    return 0;
}

// Makes the file opened for reading the open file, its line ends chosen; a failure on the
// way leaves no file open.
void FileLayer::start_reading(std::unique_ptr<OpenFile> file) {
    m_open = std::move(file);
    try {
        choose_line_ends(*m_open);
    } catch (...) {
        abandon_output();
        throw;
    }
}

bool FileLayer::reads_line_feed_ends() const {
    return m_open && m_open->mode == FileMode::kReading && m_open->line_feed_ends;
}

// A file that holds no carriage return before its end (its last byte or a Ctrl+Z), as an
// editor of this system's host writes it, has its lines ended by line feeds alone; any other
// is read with carriage returns as line ends. The blocks read to find that out are kept for
// the reader, so a small file is read once.
void FileLayer::choose_line_ends(OpenFile& file) {
    std::array<char, kBlockSize> block{};
    while (file.ahead.size() < kAheadLimit) {
        std::size_t got = 0;
        if (int err = m_fs.read(file.handle, block.data(), kBlockSize, got); err != 0) {
            raise_host_error(err, kPathFileAccessError, file.path);
        }
        if (got == 0) {
            file.ahead_at_end = true;
            file.line_feed_ends = true;
            return;
        }
        file.ahead.append(block.data(), got);
        if (std::optional<bool> known = line_feed_ends_from({block.data(), got})) {
            file.line_feed_ends = *known;
            return;
        }
    }
    file.line_feed_ends = !carriage_return_beyond(file);
}

// Is there a carriage return in the file after what `ahead` holds, before the end? Read
// through a handle of its own, which is closed again.
bool FileLayer::carriage_return_beyond(const OpenFile& file) {
    int handle = -1;
    if (int err = m_fs.open_read(file.path, handle); err != 0) {
        raise_host_error(err, kFileNotFound, file.path);
    }
    std::array<char, kBlockSize> block{};
    std::size_t skip = file.ahead.size();
    for (;;) {
        std::size_t got = 0;
        if (int err = m_fs.read(handle, block.data(), kBlockSize, got); err != 0) {
            m_fs.close(handle);
            raise_host_error(err, kPathFileAccessError, file.path);
        }
        if (got == 0) break;
        std::string_view bytes(block.data(), got);
        const std::size_t skipped = std::min(skip, got);
        skip -= skipped;
        if (std::optional<bool> known = line_feed_ends_from(bytes.substr(skipped))) {
            m_fs.close(handle);
            return !*known;
        }
    }
    m_fs.close(handle);
    return false;
}

// Appends the text and CR LF to the block buffer, writing out every full block.
void FileLayer::write_line(std::string_view text) {
    if (m_before_step) m_before_step();
    if (!m_open) raise_error(kBadFileNameOrNumber);
    ErrorSubject subject(m_open->name);
    if (m_open->mode == FileMode::kReading || m_open->mode == FileMode::kCreateOnly) {
        raise_error(kBadFileMode);
    }
    for (std::string_view bytes : {text, std::string_view("\r\n")}) {
        while (!bytes.empty()) {
            OpenFile& file = *m_open;
            std::size_t room = std::min(kBlockSize - file.count, bytes.size());
            std::memcpy(file.buffer.data() + file.count, bytes.data(), room);
            file.count += room;
            bytes.remove_prefix(room);
            if (file.count == kBlockSize) write_block();
        }
    }
}

// Reads one field: quoted across line ends, or up to a comma or a line end.
std::string FileLayer::read_field() {
    if (m_before_step) m_before_step();
    if (!m_open) raise_error(kBadFileNameOrNumber);
    ErrorSubject subject(m_open->name);
    if (m_open->writing()) raise_error(kInputPastEnd);
    skip_blanks();
    if (peek_byte() == kEndOfFile) raise_error(kInputPastEnd);

    const int line_end = m_open->line_feed_ends ? int{'\n'} : int{'\r'};
    std::string raw;
    int c;
    if (peek_byte() == '"') {
        raw += static_cast<char>(take_byte());
        while ((c = take_byte()) != kEndOfFile && c != '"') {
            if (c != 0) raw += static_cast<char>(c);
        }
        if (c == '"') {
            skip_blanks();
            c = peek_byte();
            if (c == ',' || c == line_end) take_byte();
            if (c == '\r' && peek_byte() == '\n') take_byte();
        }
        return field_value(raw);
    }
    if (line_end == '\n') {
        while ((c = take_byte()) != kEndOfFile && c != ',' && c != '\n') {
            if (c != 0) raw += static_cast<char>(c);
        }
        return field_value(raw);
    }
    // A line feed is dropped, and a carriage return right after line feeds with it.
    bool after_line_feed = false;
    while ((c = take_byte()) != kEndOfFile && c != ',') {
        if (c == '\r' && !after_line_feed) {
            if (peek_byte() == '\n') take_byte();
            break;
        }
        if (c == '\n' || c == '\r') {
            after_line_feed = c == '\n';
        } else if (c != 0) {
            raw += static_cast<char>(c);
            after_line_feed = false;
        }
    }
    return field_value(raw);
}

// Writes out and closes the open file, if any; a replacement is finished only by its
// writer's commit_output, never here (the error trap, the break and the program's end close
// files with a save perhaps half made).
void FileLayer::close_files() {
    if (m_before_step) m_before_step();
    if (!m_open) return;
    if (m_open->mode == FileMode::kReplacing) return abandon_output();
    ErrorSubject subject(m_open->name);
    if (m_open->writing()) {
        write_block();
        finish_output();
        return;
    }
    m_fs.close(m_open->handle);
    m_open.reset();
}

void FileLayer::commit_output() {
    if (m_before_step) m_before_step();
    if (!m_open || !m_open->writing()) raise_error(kBadFileNameOrNumber);
    ErrorSubject subject(m_open->name);
    write_block();
    finish_output();
}

void FileLayer::abandon_output() noexcept {
    if (!m_open) return;
    OpenFile& file = *m_open;
    if (file.handle >= 0) m_fs.close(file.handle);
    if (file.replace) file.replace->abandon();
    m_open.reset();
}

// Closes the files, then has the host write out the buffers of the file system that holds
// the current directory (never of every file system: that would wait for everybody's data).
// A failure loses nothing: every file written was synced when it was closed.
void FileLayer::reset_disks() {
    close_files();
    m_fs.sync_file_system(m_drives.current_dir());
}

// The byte at the read position, refilling the block; a byte 26 ends the file for good.
int FileLayer::peek_byte() {
    OpenFile& file = *m_open;
    if (file.at_end) return kEndOfFile;
    if (file.position == file.count) {
        std::size_t got = 0;
        if (file.ahead_taken < file.ahead.size()) {
            // What was read at the open to choose the line ends comes first.
            got = std::min(kBlockSize, file.ahead.size() - file.ahead_taken);
            std::memcpy(file.buffer.data(), file.ahead.data() + file.ahead_taken, got);
            file.ahead_taken += got;
        } else if (file.ahead_at_end) {
            got = 0;
        } else if (int err = m_fs.read(file.handle, file.buffer.data(), kBlockSize, got);
                   err != 0) {
            raise_host_error(err, kPathFileAccessError, file.path);
        }
        file.position = 0;
        file.count = got;
        if (got == 0) file.at_end = true;
    }
    if (!file.at_end && file.buffer[file.position] == kEndOfFileByte) file.at_end = true;
    return file.at_end ? kEndOfFile : static_cast<std::uint8_t>(file.buffer[file.position]);
}

// The byte at the read position, moving past it.
int FileLayer::take_byte() {
    int c = peek_byte();
    if (c != kEndOfFile) ++m_open->position;
    return c;
}

// Skips blanks (character 32 only).
void FileLayer::skip_blanks() {
    while (peek_byte() == ' ') take_byte();
}

// Writes out the waiting bytes, first cutting the old content while it is left; a
// replacement takes them.
void FileLayer::write_block() {
    OpenFile& file = *m_open;
    if (file.replace) {
        try {
            file.replace->write({file.buffer.data(), file.count});
        } catch (...) {
            m_open.reset();
            throw;
        }
        file.count = 0;
        return;
    }
    if (file.old_content_left) {
        if (int err = m_fs.truncate(file.handle); err != 0) {
            fail_output(error_for_errno(err, kPathFileAccessError), err);
        }
        file.old_content_left = false;
    }
    if (file.count == 0) return;
    std::size_t put = 0;
    if (int err = m_fs.write(file.handle, file.buffer.data(), file.count, put); err != 0) {
        fail_output(error_for_errno(err, kPathFileAccessError), err);
    }
    if (put < file.count) fail_output(kDiskFull);
    file.count = 0;
}

// Closes a written file; a replacement is committed.
void FileLayer::finish_output() {
    OpenFile& file = *m_open;
    if (file.replace) {
        try {
            file.replace->commit();
        } catch (...) {
            m_open.reset();
            throw;
        }
        m_open.reset();
        return;
    }
    int err = m_fs.close(file.handle);
    file.handle = -1;
    if (err != 0) fail_output(error_for_errno(err, kPathFileAccessError), err);
    m_open.reset();
}

// Closes and forgets the output file (removing an unfinished replacement), then raises,
// naming the file.
void FileLayer::fail_output(int number, int host_errno, SourcePlace where) {
    const std::string path = m_open->name.bytes;
    abandon_output();
    raise_error(number, path, host_errno, where);
}

}  // namespace jx
