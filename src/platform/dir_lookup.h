// Names looked up in host directories without regard to case, with few system calls: the
// exact name probed first, a directory read only when that misses, and what it held for a
// name remembered while the directory stays unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_fs.h"

namespace jx {

/// What a looked-up entry has to be.
enum class Want {
    kAny,
    kDirectory,
    /// A regular file the host does not hide (`HostFs::is_hidden`).
    kVisibleFile,
    /// An executable regular file.
    kExecutable,
};

/// Looks names up in host directories, without regard to case as `folded_name` folds names:
/// the entry of the exact name wins, otherwise the first in byte order of the names whose
/// folded form matches, among the entries that are what is wanted. So a lookup first asks for the
/// exact name alone (one stat); only when that is not what is wanted is the directory read, as a
/// stream, keeping nothing but the names that match. Those names are remembered for the
/// directory while its stamp (device, inode, time of the last change) stays the same, and
/// only when that time had settled when the directory was read. Whether a remembered entry
/// is what is wanted is asked afresh each time, since that can change without the directory
/// changing (a file made executable, a link's target).
class DirLookup {
  public:
    /// Directories remembered at most, and names per directory.
    static constexpr std::size_t kMaxDirectories = 256;
    static constexpr std::size_t kMaxNamesPerDirectory = 32;

    explicit DirLookup(HostFs& fs) : m_fs(fs) {}

    /// The entry of the host directory `dir` that the host name `name` names without regard
    /// to case and that is what `want` asks for, with its kind (links followed; kOther for a
    /// link that leads nowhere); nothing when there is none. Returns 0, or the errno of
    /// reading the directory.
    int find(const std::string& dir, std::string_view name, Want want,
             std::optional<DirEntry>& found);

    /// Does the host directory `dir` hold an entry that `want` asks for whose name `pattern`
    /// matches (? one character, * any run, letters folded as `wildcard_match` folds them)?
    /// A pattern without wildcards is looked up as `find` does. Returns 0 or the errno of
    /// reading the directory.
    int any_match(const std::string& dir, std::string_view pattern, Want want, bool& found);

  private:
    struct Candidate {
        std::string name;
        std::optional<EntryKind> kind;  // as the directory told it
    };
    struct NameMatches {
        std::u32string key;                 // the folded name
        std::vector<Candidate> candidates;  // in byte order
    };
    struct RememberedDir {
        DirStamp stamp;
        std::vector<NameMatches> names;
        std::uint64_t last_use = 0;
    };

    RememberedDir* remembered(const std::string& dir);
    void remember(const std::string& dir, const DirStamp& stamp, std::u32string key,
                  std::vector<Candidate> candidates);
    bool is_wanted(const std::string& dir, std::string_view name,
                   std::optional<EntryKind> told_kind, bool listed, Want want, EntryKind& kind);
    std::optional<DirEntry> choose(const std::string& dir, std::string_view name,
                                   const std::vector<Candidate>& candidates, Want want);

    HostFs& m_fs;
    std::unordered_map<std::string, RememberedDir> m_dirs;
    std::uint64_t m_uses = 0;
};

}  // namespace jx
