// Replacing a file so that a failure or a kill at any point leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/host_fs.h"

namespace jx {

/// How a file is replaced.
enum class ReplaceStrategy {
    /// Everything goes to a new hidden file in the same directory, private from its creation
    /// and given the old file's owner, group and mode, which is synced and renamed over the old
    /// one at the commit.
    kRename,
    /// The old file itself is written over at the commit (its owner or group cannot be kept on
    /// a new file, or it has several hard links): room is reserved first, so a full disk leaves
    /// the old content whole, and the old tail is cut last.
    kWriteInPlace,
};

/// One replacement of a file in progress. Leftovers of earlier interrupted saves of the file
/// are removed when it starts; a symbolic link is followed and the file it names replaced.
/// Nothing but `commit` makes it take effect: one destroyed uncommitted is abandoned.
/// Failures raise the numbered errors of `errors.h`, naming the file, and abandon it first.
class SafeReplace {
  public:
    /// Starts replacing the host file `path`, the entry `name` of the host directory `dir`
    /// (`exists`: the directory holds it). Error 75 for anything but a regular file; what the
    /// host refuses raises its error (53, 70, 76...).
    SafeReplace(HostFs& fs, std::string path, std::string dir, std::string name, bool exists);
    ~SafeReplace() { abandon(); }
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;

    ReplaceStrategy strategy() const { return m_strategy; }
    /// The host path of the file replaced (where a symbolic link leads).
    const std::string& path() const { return m_path; }

    /// Takes the next bytes of the new content. Errors 61 and what the host says.
    void write(std::string_view bytes);
    /// Makes the new content take effect and closes what was open.
    void commit();
    /// Removes the new file and writes nothing in place. Never fails; a second call, or one
    /// after the commit, does nothing.
    void abandon() noexcept;

  private:
    void start(std::string name, bool exists);
    void remove_leftovers(const std::string& name);
    void check(int err, SourcePlace where = SourcePlace::here());
    [[noreturn]] void fail(int number, int host_errno = 0, SourcePlace where = SourcePlace::here());

    HostFs& m_fs;
    std::string m_path;       // the file replaced
    std::string m_dir;        // the host directory holding it
    std::string m_temp_path;  // kRename: the hidden file written instead
    std::string m_pending;    // kWriteInPlace: everything written so far
    int m_handle = -1;        // what is written: the new file, or the old one in place
    int m_old_handle = -1;    // the old file, open while the new one is made
    ReplaceStrategy m_strategy = ReplaceStrategy::kRename;
};

}  // namespace jx
