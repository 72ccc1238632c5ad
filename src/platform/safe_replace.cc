#include "platform/safe_replace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace jx {

namespace {

// The hidden name of a replacement of the file `name` in progress: ".NAME.new-" and eight
// hexadecimal digits.
constexpr std::string_view kTempMark = ".new-";
constexpr std::size_t kTempDigits = 8;

bool is_temp_of(std::string_view entry, std::string_view name) {
    if (entry.size() != 1 + name.size() + kTempMark.size() + kTempDigits) return false;
    if (entry[0] != '.' || entry.substr(1, name.size()) != name) return false;
    entry.remove_prefix(1 + name.size());
    if (!entry.starts_with(kTempMark)) return false;
    entry.remove_prefix(kTempMark.size());
    return std::all_of(entry.begin(), entry.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Creates the hidden file `temp_path` and claims it as this save's; EEXIST when the name is
// taken, or was lost to another save's clean-up before the claim (which then removes it).
int create_and_claim(HostFs& fs, const std::string& temp_path, unsigned mode, int& handle) {
    if (int err = fs.create_private(temp_path, mode, handle); err != 0) return err;
    const int err = fs.claim_private(handle, temp_path);
    if (err == 0) return 0;
    fs.close(std::exchange(handle, -1));
    // Unclaimed but still this save's own: another save's clean-up cannot mark it either.
    if (err != EEXIST) fs.remove(temp_path);
    return err;
}

// Creates a new hidden file beside the file `name` of `dir`, exclusively and with the
// permission bits `mode`, claimed as this save's, and names it in `temp_path`.
int create_temp_beside(HostFs& fs, const std::string& dir, const std::string& name, unsigned mode,
                       std::string& temp_path, int& handle) {
    static std::uint32_t counter = 0;
    auto tag =
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    int err = EEXIST;
    for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", tag ^ ++counter);
        temp_path = host_path_in(dir, "." + name + std::string(kTempMark) + suffix);
        err = create_and_claim(fs, temp_path, mode, handle);
    }
    if (err != 0) temp_path.clear();
    return err;
}

}  // namespace

SafeReplace::SafeReplace(HostFs& fs, std::string path, std::string dir, std::string name,
                         bool exists)
    : m_fs(fs), m_path(std::move(path)), m_dir(std::move(dir)) {
    try {
        start(std::move(name), exists);
    } catch (...) {
        abandon();
        throw;
    }
}

// Chooses the strategy and opens what is written: a new private file with the old one's
// owner, group and mode, or the old file itself where those cannot be kept on a new one. What
// it leaves open on a failure is abandoned by the constructor.
void SafeReplace::start(std::string name, bool exists) {
    FileStatus old;
    bool regular = false;
    if (exists) {
        int err = m_fs.status(m_path, old);
        // ENOENT: a link that leads nowhere; writing through it creates what it names.
        if (err != 0 && err != ENOENT) raise_host_error(err, kFileNotFound, m_path);
        if (err == 0 && old.kind != EntryKind::kFile) raise_error(kPathFileAccessError, m_path);
        regular = err == 0;
        if (regular && old.is_link) {
            std::string real;
            if (err = m_fs.resolve_links(m_path, real); err != 0) {
                raise_host_error(err, kFileNotFound, m_path);
            }
            std::size_t slash = real.rfind('/');
            m_path = real;
            m_dir = slash == 0 ? "/" : real.substr(0, slash);
            name = real.substr(slash + 1);
        }
        // A file that may not be written in place may not be replaced either.
        if (err = m_fs.open_write(m_path, false, m_old_handle); err != 0) {
            raise_host_error(err, kPathNotFound, m_path);
        }
    }
    remove_leftovers(name);
    // Write over the old file: more than one name shares it, it was just created, or a new
    // file could not be given its owner and group. That is known before any new file is
    // made, so a directory that takes none does not stop a file that can be written.
    auto write_in_place = [&] {
        m_handle = std::exchange(m_old_handle, -1);
        m_strategy = ReplaceStrategy::kWriteInPlace;
    };
    if (exists && (!regular || old.links > 1 || !m_fs.can_give_owner(old.uid, old.gid))) {
        return write_in_place();
    }

    // Never readable wider than the old file: its owner's bits only until it is the owner's.
    unsigned mode = regular ? (old.mode & 0600) : 0666;
    if (int err = create_temp_beside(m_fs, m_dir, name, mode, m_temp_path, m_handle); err != 0) {
        raise_host_error(err, kPathNotFound, m_path);
    }
    if (!regular) return;
    if (m_fs.set_owner(m_handle, old.uid, old.gid) != 0) {
        // Refused after all (a file system that keeps no owners, a missing capability).
        m_fs.close(std::exchange(m_handle, -1));
        m_fs.remove(m_temp_path);
        m_temp_path.clear();
        return write_in_place();
    }
    m_fs.close(std::exchange(m_old_handle, -1));
    if (int err = m_fs.set_mode(m_handle, old.mode); err != 0) {
        raise_host_error(err, kPathFileAccessError, m_path);
    }
}

// Removes what interrupted saves of the file `name` left in its directory; one still in use by
// a save in progress stays, and a failure to remove one does not hold up this save.
void SafeReplace::remove_leftovers(const std::string& name) {
    std::vector<std::string> leftovers;
    const int err = m_fs.scan_dir(m_dir, [&](const ScannedEntry& entry) {
        if (is_temp_of(entry.name, name)) leftovers.emplace_back(entry.name);
        return true;
    });
    if (err != 0) return;
    for (const std::string& entry : leftovers) m_fs.remove_unused(host_path_in(m_dir, entry));
}

// Written over in place, the bytes wait for the commit; renamed, they go to the new file.
void SafeReplace::write(std::string_view bytes) {
    if (m_strategy == ReplaceStrategy::kWriteInPlace) {
        m_pending.append(bytes);
        return;
    }
    if (bytes.empty()) return;
    std::size_t put = 0;
    check(m_fs.write(m_handle, bytes.data(), bytes.size(), put));
    if (put < bytes.size()) fail(kDiskFull);
}

// In place: room reserved, the new content, then the new length. Renamed: synced and renamed
// into place.
void SafeReplace::commit() {
    if (m_strategy == ReplaceStrategy::kWriteInPlace) {
        check(m_fs.reserve(m_handle, m_pending.size()));
        std::size_t put = 0;
        check(m_fs.write(m_handle, m_pending.data(), m_pending.size(), put));
        if (put < m_pending.size()) fail(kDiskFull);
        check(m_fs.set_length(m_handle, m_pending.size()));
        check(m_fs.sync(m_handle));
        const int err = m_fs.close(std::exchange(m_handle, -1));
        check(err);
        return;
    }
    check(m_fs.sync(m_handle));
    // Renamed while it is still open and claimed, so that another save's clean-up can never
    // take it for a leftover; closed once it is in place, when what the close says (after the
    // sync) changes nothing. A failure to sync its directory loses nothing of it either.
    check(m_fs.rename(m_temp_path, m_path));
    m_temp_path.clear();
    m_fs.sync_dir(m_dir);
    m_fs.close(std::exchange(m_handle, -1));
}

void SafeReplace::abandon() noexcept {
    if (m_handle >= 0) m_fs.close(std::exchange(m_handle, -1));
    if (m_old_handle >= 0) m_fs.close(std::exchange(m_old_handle, -1));
    if (!m_temp_path.empty()) m_fs.remove(std::exchange(m_temp_path, {}));
}

void SafeReplace::check(int err, SourcePlace where) {
    if (err != 0) fail(error_for_errno(err, kPathFileAccessError), err, where);
}

// Abandons the replacement, then raises, naming the file.
void SafeReplace::fail(int number, int host_errno, SourcePlace where) {
    abandon();
    raise_error(number, m_path, host_errno, where);
}

}  // namespace jx
