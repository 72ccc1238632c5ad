// Helpers shared by the tests: temporary directory trees, directory listings.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/host_fs.h"

namespace jx::test {

/// Does the host's file system ignore letter case (one entry for "Apps" and "apps")?
#ifdef _WIN32
inline constexpr bool kHostIgnoresCase = true;
#else
inline constexpr bool kHostIgnoresCase = false;
#endif

/// The entries of the host directory `dir` as `fs` reads them (without "." and ".."), each
/// with its kind, links followed (kOther for one that leads nowhere), in any order. Returns 0
/// or the errno of reading the directory.
int list_dir(HostFs& fs, const std::string& dir, std::vector<DirEntry>& out);

/// The entry of `entries` that `name` names without regard to letter case: an exact match
/// wins, otherwise the first in byte order of the names whose folded form matches (as
/// `folded_name` folds them). `want` filters by kind (nothing: any kind). Returns nullptr when
/// none matches. The rule over a whole listing, which `DirLookup` follows without listing.
const DirEntry* find_entry(const std::vector<DirEntry>& entries, std::string_view name,
                           std::optional<EntryKind> want = std::nullopt);

/// A fresh directory under the system's temporary directory, removed with everything in it
/// when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    /// Creates the directory `relative` (and its parents) below this one; returns its path.
    std::string make_dir(std::string_view relative) const;
    /// Writes `bytes` to the file `relative` below this one; returns its path.
    std::string write_file(std::string_view relative, std::string_view bytes) const;
    /// The bytes of the file `relative` below this one (empty when missing).
    std::string read_file(std::string_view relative) const;
    /// The names of this directory's entries, sorted.
    std::vector<std::string> entries() const;
    /// Creates a chain of directories below this one, each made relative to the one above,
    /// whose path is at least `length` bytes long (longer than the host takes in one call,
    /// if asked); returns its path.
    std::string make_deep_dir(std::size_t length) const;

  private:
    std::string m_path;
};

/// Opens the directory `path`, however long, one component after the other from the root;
/// -1 when it cannot be opened.
int open_deep_dir(const std::string& path);
/// Writes `bytes` to the file `name` in the directory `dir`, however long its path.
void write_file_in(const std::string& dir, const std::string& name, std::string_view bytes);
/// The bytes of the file `name` in the directory `dir`, however long its path (empty when
/// missing).
std::string read_file_in(const std::string& dir, const std::string& name);

/// Is the process `pid` gone (or a zombie nobody has reaped yet)?
bool process_gone(int pid);

/// A text of `n` characters that shows where each one went: "1234567890123...".
std::string digits(int n);

/// The number of the error an action raises, 0 when it raises none.
int error_of(const std::function<void()>& action);
/// The error an action raises, whole; nothing when it raises none.
std::optional<JxError> raised(const std::function<void()>& action);

}  // namespace jx::test
