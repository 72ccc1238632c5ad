// The host file system through the Win32 calls: the W functions throughout, host paths UTF-8
// with "/" or "\" separators, turned into UTF-16 at this boundary.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/host_fs.h"
#include "platform/win_errors.h"
#include "platform/win_text.h"

namespace jx {

namespace {

// The errno value of the last failed call.
int last_error() { return errno_for_windows_error(GetLastError()); }

// A host path as the W functions take it; nothing for one that is no UTF-8, which names
// nothing on Windows.
std::optional<std::wstring> wide(const std::string& path) {
    std::optional<std::u16string> text = utf8_to_utf16(path);
    if (!text) return std::nullopt;
    return std::wstring(text->begin(), text->end());
}

// A name the system gave, as UTF-8; nothing for one with a lone surrogate, which no UTF-8 name
// can stand for.
std::optional<std::string> narrow(const wchar_t* text) {
    const std::wstring_view view(text);
    return utf16_to_utf8(std::u16string(view.begin(), view.end()));
}

// The kind of an entry by its attributes, where they tell it.
EntryKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
    return EntryKind::kFile;
}

// Opens `path` for its information only (no data access), following links; INVALID_HANDLE_VALUE
// and the errno in `err` on a failure.
HANDLE open_for_information(const std::string& path, int& err) {
    const std::optional<std::wstring> name = wide(path);
    if (!name) {
        err = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    err = handle == INVALID_HANDLE_VALUE ? last_error() : 0;
    return handle;
}

// The information of the file `path` names, links followed.
int information_of(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    int err = 0;
    HANDLE handle = open_for_information(path, err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    err = GetFileInformationByHandle(handle, &info) ? 0 : last_error();
    CloseHandle(handle);
    return err;
}

// Are the two the same file?
bool same_file(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// The attributes of `path` itself (a link's own, not its target's).
int attributes_of(const std::string& path, DWORD& attributes) {
    const std::optional<std::wstring> name = wide(path);
    if (!name) return ENOENT;
    attributes = GetFileAttributesW(name->c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? last_error() : 0;
}

// The kind of the entry `path` leads to (links followed).
int followed_kind(const std::string& path, EntryKind& kind) {
    DWORD attributes = 0;
    if (int err = attributes_of(path, attributes); err != 0) return err;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (int err = information_of(path, info); err != 0) return err;
        attributes = info.dwFileAttributes;
    }
    kind = kind_of_attributes(attributes);
    return 0;
}

// Does the last component of `path` spell the entry's name exactly (its long name or its short
// one)? The system finds names without regard to case, but the lookup's rule decides which
// entry a name means, and asks the host for the exact name first: a probe that matched in
// another case must miss, so that the directory's own spelling is found. A root, "." and ".."
// are taken as they are.
bool spelled_exactly(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last.back() == ':') return true;
    if (last.find_first_of("*?") != std::string_view::npos) return false;
    const std::optional<std::wstring> name = wide(path);
    if (!name) return false;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(name->c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    const std::optional<std::string> own = narrow(found.cFileName);
    const std::optional<std::string> short_name = narrow(found.cAlternateFileName);
    return (own && *own == last) || (short_name && !short_name->empty() && *short_name == last);
}

// The claim of a save's new file: a lock on one byte far beyond any content, so that reading
// and writing the file are never in its way and it ends with the handle, also when the process
// is killed. Another save's clean-up that cannot take the lock leaves the file alone.
constexpr DWORD kClaimOffsetHigh = 0x7FFFFFFF;

bool lock_claim(HANDLE handle) {
    OVERLAPPED place{};
    place.OffsetHigh = kClaimOffsetHigh;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &place) != 0;
}

// Every data handle shares everything, as the POSIX calls do: a file this system has open may
// be read, written, renamed and removed by others (and by the save itself).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WinHostFs final : public HostFs {
  public:
    // Names that are no UTF-16 text (a lone surrogate) can be named by nothing the system
    // handles, so they are passed over.
    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        const std::optional<std::wstring> pattern = wide(host_path_in(dir, "*"));
        if (!pattern) return ENOENT;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            // A drive's root holds no "." or "..": an empty one finds nothing at all.
            return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : last_error();
        }
        int err = 0;
        for (;;) {
            const std::wstring_view name(found.cFileName);
            if (name != L"." && name != L"..") {
                std::optional<std::string> host_name = narrow(found.cFileName);
                if (host_name && !visit({*host_name, told_kind(found.dwFileAttributes)})) break;
            }
            if (!FindNextFileW(search, &found)) {
                if (GetLastError() != ERROR_NO_MORE_FILES) err = last_error();
                break;
            }
        }
        FindClose(search);
        return err;
    }

    // A name in another case than the entry's is no entry of that name (see `spelled_exactly`).
    int kind_of(const std::string& path, EntryKind& kind) override {
        if (int err = followed_kind(path, kind); err != 0) return err;
        return spelled_exactly(path) ? 0 : ENOENT;
    }

    // The extension makes a program (the lookup tries PATHEXT's): any regular file may be one.
    bool is_executable(const std::string& path) override {
        EntryKind kind = EntryKind::kOther;
        return followed_kind(path, kind) == 0 && kind == EntryKind::kFile && spelled_exactly(path);
    }

    // Hidden and system files are left out of the searches for files; dot files are not
    // hidden here.
    bool is_hidden(const std::string& dir, std::string_view name) override {
        DWORD attributes = 0;
        if (attributes_of(host_path_in(dir, name), attributes) != 0) return false;
        return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    }

    int can_enter(const std::string& dir) override {
        EntryKind kind = EntryKind::kOther;
        if (int err = followed_kind(dir, kind); err != 0) return err;
        return kind == EntryKind::kDirectory ? 0 : ENOTDIR;
    }

    // No owner, group or mode bits: the mode tells only whether the file is read-only.
    int status(const std::string& path, FileStatus& out) override {
        DWORD own = 0;
        if (int err = attributes_of(path, own); err != 0) return err;
        BY_HANDLE_FILE_INFORMATION info{};
        if (int err = information_of(path, info); err != 0) return err;
        out.is_link = (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        out.kind = kind_of_attributes(info.dwFileAttributes);
        out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        out.uid = 0;
        out.gid = 0;
        out.links = info.nNumberOfLinks;
        return 0;
    }

    // The final name of the file, as a drive path with "/" separators ("\\?\C:\A" is C:/A, a
    // share "\\?\UNC\HOST\SHARE" //HOST/SHARE).
    int resolve_links(const std::string& path, std::string& out) override {
        int err = 0;
        HANDLE handle = open_for_information(path, err);
        if (handle == INVALID_HANDLE_VALUE) return err;
        std::wstring name(MAX_PATH, L'\0');
        DWORD length = 0;
        for (;;) {
            length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0 || length < name.size()) break;
            name.resize(length + 1);
        }
        err = length == 0 ? last_error() : 0;
        CloseHandle(handle);
        if (err != 0) return err;
        name.resize(length);
        std::wstring_view view(name);
        std::wstring plain;
        if (view.starts_with(L"\\\\?\\UNC\\")) {
            plain = L"\\\\" + std::wstring(view.substr(8));
        } else if (view.starts_with(L"\\\\?\\")) {
            plain = view.substr(4);
        } else {
            plain = view;
        }
        std::optional<std::string> host = narrow(plain.c_str());
        if (!host) return ENOENT;
        for (char& c : *host) {
            if (c == '\\') c = '/';
        }
        out = *host;
        return 0;
    }

    int open_read(const std::string& path, int& handle) override {
        return open_regular(path, GENERIC_READ, OPEN_EXISTING, handle);
    }

    int open_write(const std::string& path, bool exclusive, int& handle) override {
        return open_regular(path, GENERIC_WRITE, exclusive ? CREATE_NEW : OPEN_ALWAYS, handle);
    }

    // The new file takes the security of its directory; the mode has no meaning here.
    int create_private(const std::string& path, unsigned mode, int& handle) override {
        (void)mode;
        const std::optional<std::wstring> name = wide(path);
        if (!name) return ENOENT;
        HANDLE file = CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return last_error();
        handle = keep(file, path);
        return 0;
    }

    int claim_private(int handle, const std::string& path) override {
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        if (!lock_claim(file)) {
            if (GetLastError() == ERROR_LOCK_VIOLATION) return EEXIST;
            // A file system without locks: no clean-up can lock a file there either.
            if (GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) {
                return last_error();
            }
        }
        BY_HANDLE_FILE_INFORMATION mine{};
        if (!GetFileInformationByHandle(file, &mine)) return last_error();
        BY_HANDLE_FILE_INFORMATION named{};
        if (int err = information_of(path, named); err != 0) return err == ENOENT ? EEXIST : err;
        return same_file(mine, named) ? 0 : EEXIST;
    }

    int read(int handle, void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        const DWORD wanted = size > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(size);
        DWORD count = 0;
        if (!ReadFile(file, buffer, wanted, &count, nullptr)) return last_error();
        got = count;
        return 0;
    }

    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        put = 0;
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        const char* bytes = static_cast<const char*>(buffer);
        while (put < size) {
            const std::size_t left = size - put;
            const DWORD wanted = left > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(left);
            DWORD count = 0;
            if (!WriteFile(file, bytes + put, wanted, &count, nullptr)) return last_error();
            if (count == 0) return 0;
            put += count;
        }
        return 0;
    }

    int truncate(int handle) override {
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return last_error();
        return SetEndOfFile(file) ? 0 : last_error();
    }

    // The end of the file is set without moving the position.
    int set_length(int handle, std::size_t length) override {
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        if (length > static_cast<std::size_t>(LLONG_MAX)) return EFBIG;
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
        return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0
                                                                                     : last_error();
    }

    // Room is reserved only beyond what the file holds: an allocation below its length would
    // cut the old content before the new one is written.
    int reserve(int handle, std::size_t length) override {
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        if (length > static_cast<std::size_t>(LLONG_MAX)) return EFBIG;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file, &size)) return last_error();
        if (static_cast<LONGLONG>(length) <= size.QuadPart) return 0;
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
        if (SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) return 0;
        const DWORD code = GetLastError();
        if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return ENOSPC;
        return 0;  // a file system that cannot reserve
    }

    int sync(int handle) override {
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        return FlushFileBuffers(file) ? 0 : last_error();
    }

    int close(int handle) override {
        if (handle >= 0 && static_cast<std::size_t>(handle) < m_released.size() &&
            m_released[static_cast<std::size_t>(handle)]) {
            m_released[static_cast<std::size_t>(handle)] = false;
            return 0;
        }
        HANDLE file = handle_of(handle);
        if (file == INVALID_HANDLE_VALUE) return EBADF;
        m_handles[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
        m_private[static_cast<std::size_t>(handle)].clear();
        return CloseHandle(file) ? 0 : last_error();
    }

    // Windows files have no owner a save could lose: the replacement keeps the old file's
    // security, so every file may be "given" its owner and the save renames.
    int set_owner(int handle, unsigned uid, unsigned gid) override {
        (void)uid;
        (void)gid;
        return handle_of(handle) == INVALID_HANDLE_VALUE ? EBADF : 0;
    }
    bool can_give_owner(unsigned uid, unsigned gid) override {
        (void)uid;
        (void)gid;
        return true;
    }
    // The replacement keeps the old file's attributes; nothing is set on the new one.
    int set_mode(int handle, unsigned mode) override {
        (void)mode;
        return handle_of(handle) == INVALID_HANDLE_VALUE ? EBADF : 0;
    }

    // Over an existing file ReplaceFileW, which keeps its security, attributes and streams;
    // otherwise a move written through. Where the replacement took the old file away but could
    // not give the new one its name, the move finishes it.
    int rename(const std::string& from, const std::string& to) override {
        const std::optional<std::wstring> source = wide(from);
        const std::optional<std::wstring> target = wide(to);
        if (!source || !target) return ENOENT;
        if (GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES) {
            release_private(from);
            if (ReplaceFileW(target->c_str(), source->c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                return 0;
            }
            if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return last_error();
        }
        return MoveFileExW(source->c_str(), target->c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : last_error();
    }

    int remove(const std::string& path) override {
        const std::optional<std::wstring> name = wide(path);
        if (!name) return ENOENT;
        return DeleteFileW(name->c_str()) ? 0 : last_error();
    }

    int remove_unused(const std::string& path) override {
        const std::optional<std::wstring> name = wide(path);
        if (!name) return ENOENT;
        HANDLE file = CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // One that may not be opened cannot be asked whether a save holds it.
            const DWORD code = GetLastError();
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) return EBUSY;
            return last_error();
        }
        int err = 0;
        BY_HANDLE_FILE_INFORMATION info{};
        BY_HANDLE_FILE_INFORMATION named{};
        if (!GetFileInformationByHandle(file, &info)) {
            err = last_error();
        } else if (GetFileType(file) != FILE_TYPE_DISK ||
                   (info.dwFileAttributes &
                    (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            err = EINVAL;
        } else if (!lock_claim(file)) {
            err = GetLastError() == ERROR_LOCK_VIOLATION ? EBUSY : last_error();
        } else if (information_of(path, named) != 0 || !same_file(info, named)) {
            // Removed and made again under the same name while it was opened: not this one.
            err = EBUSY;
        } else if (!DeleteFileW(name->c_str())) {
            err = last_error();
        }
        CloseHandle(file);
        return err;
    }

    // A directory's entries are written with the files moved into it (MOVEFILE_WRITE_THROUGH).
    int sync_dir(const std::string& dir) override {
        (void)dir;
        return 0;
    }

    // Nothing is flushed beyond the files this system wrote, each by its own flush.
    int sync_file_system(const std::string& dir) override {
        (void)dir;
        return 0;
    }

    ~WinHostFs() override {
        for (HANDLE file : m_handles) {
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }

  private:
    static constexpr DWORD kMaxTransfer = 1u << 30;

    // Opens `path` only when it is a regular file (or missing, where `disposition` creates
    // it): a directory is refused with EISDIR, a device (CON, NUL, a port) with ENXIO, also
    // when it turns out to be one once opened.
    int open_regular(const std::string& path, DWORD access, DWORD disposition, int& handle) {
        const std::optional<std::wstring> name = wide(path);
        if (!name) return ENOENT;
        EntryKind kind = EntryKind::kFile;
        if (followed_kind(path, kind) == 0 && kind != EntryKind::kFile) {
            return kind == EntryKind::kDirectory ? EISDIR : ENXIO;
        }
        HANDLE file = CreateFileW(name->c_str(), access, kShareAll, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return last_error();
        BY_HANDLE_FILE_INFORMATION info{};
        int err = 0;
        if (GetFileType(file) != FILE_TYPE_DISK) {
            err = ENXIO;
        } else if (!GetFileInformationByHandle(file, &info)) {
            err = last_error();
        } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            err = EISDIR;
        }
        if (err != 0) {
            CloseHandle(file);
            return err;
        }
        handle = keep(file);
        return 0;
    }

    // A small non-negative number for an open handle: the first free slot. `path` names a
    // save's new file, which the rename may have to hold another way.
    int keep(HANDLE file, const std::string& path = {}) {
        for (std::size_t i = 0; i < m_handles.size(); ++i) {
            if (m_handles[i] == INVALID_HANDLE_VALUE && !m_released[i]) {
                m_handles[i] = file;
                m_private[i] = path;
                return static_cast<int>(i);
            }
        }
        m_handles.push_back(file);
        m_private.push_back(path);
        m_released.push_back(false);
        return static_cast<int>(m_handles.size() - 1);
    }

    // ReplaceFileW takes the new file only when nothing else has it open, so a save's new
    // file still open is closed first (its claim ends a moment before the rename); its slot
    // stays taken until the save closes it.
    void release_private(const std::string& path) {
        for (std::size_t i = 0; i < m_handles.size(); ++i) {
            if (m_handles[i] == INVALID_HANDLE_VALUE || m_private[i] != path) continue;
            CloseHandle(m_handles[i]);
            m_handles[i] = INVALID_HANDLE_VALUE;
            m_private[i].clear();
            m_released[i] = true;
        }
    }

    HANDLE handle_of(int handle) const {
        if (handle < 0 || static_cast<std::size_t>(handle) >= m_handles.size()) {
            return INVALID_HANDLE_VALUE;
        }
        return m_handles[static_cast<std::size_t>(handle)];
    }

    // The kind the directory tells for an entry; nothing for a link, whose target decides.
    static std::optional<EntryKind> told_kind(DWORD attributes) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::nullopt;
        return kind_of_attributes(attributes);
    }

    std::vector<HANDLE> m_handles;
    std::vector<std::string> m_private;  // for each slot, the path of a save's new file
    std::vector<bool> m_released;        // closed for the rename, not yet by the save
};

}  // namespace

std::unique_ptr<HostFs> make_real_host_fs() { return std::make_unique<WinHostFs>(); }

// The system's own drive letters, asked afresh each time (a drive plugged in or taken away).
DriveRoots windows_drive_roots() {
    return [](char letter) -> std::optional<std::string> {
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        const DWORD drives = GetLogicalDrives();
        if ((drives & (DWORD{1} << (letter - 'A'))) == 0) return std::nullopt;
        std::string root = "X:/";
        root[0] = letter;
        return root;
    };
}

}  // namespace jx
