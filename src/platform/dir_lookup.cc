#include "platform/dir_lookup.h"

#include <algorithm>

#include "platform/name_folding.h"

namespace jx {

namespace {

// A directory remembers no name that more entries than this match.
constexpr std::size_t kMaxCandidates = 64;

// Can the exact name be asked for on its own? Not when the host would read it as something
// else: a path, a name cut short at a zero byte, the directory itself or its parent.
bool can_probe(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("?*") != std::string_view::npos;
}

}  // namespace

// Is the entry `name` of `dir` what is wanted? `told_kind` is what the directory said of
// it; `listed` tells that the entry is known to be there, so that a link leading nowhere
// is one of kind kOther rather than nothing.
bool DirLookup::is_wanted(const std::string& dir, std::string_view name,
                          std::optional<EntryKind> told_kind, bool listed, Want want,
                          EntryKind& kind) {
    const std::string path = host_path_in(dir, name);
    if (want == Want::kExecutable) {
        if (told_kind && *told_kind != EntryKind::kFile) return false;
        kind = EntryKind::kFile;
        return m_fs.is_executable(path);
    }
    if (told_kind) {
        kind = *told_kind;
    } else if (m_fs.kind_of(path, kind) != 0) {
        if (!listed) return false;
        kind = EntryKind::kOther;
    }
    switch (want) {
        case Want::kAny:
            return true;
        case Want::kDirectory:
            return kind == EntryKind::kDirectory;
        case Want::kVisibleFile:
            return kind == EntryKind::kFile && !m_fs.is_hidden(dir, name);
        case Want::kExecutable:
            break;
    }
    return false;
}

// The exact name first, then the others in byte order.
std::optional<DirEntry> DirLookup::choose(const std::string& dir, std::string_view name,
                                          const std::vector<Candidate>& candidates, Want want) {
    EntryKind kind = EntryKind::kOther;
    for (const Candidate& candidate : candidates) {
        if (candidate.name != name) continue;
        if (is_wanted(dir, candidate.name, candidate.kind, true, want, kind)) {
            return DirEntry{candidate.name, kind};
        }
        break;
    }
    for (const Candidate& candidate : candidates) {
        if (candidate.name != name &&
            is_wanted(dir, candidate.name, candidate.kind, true, want, kind)) {
            return DirEntry{candidate.name, kind};
        }
    }
    return std::nullopt;
}

DirLookup::RememberedDir* DirLookup::remembered(const std::string& dir) {
    auto found = m_dirs.find(dir);
    return found == m_dirs.end() ? nullptr : &found->second;
}

// Keeps the names of `dir` that fold to `key`; a directory seen with another stamp forgets
// what it held before, and the directory used longest ago makes room for a new one.
void DirLookup::remember(const std::string& dir, const DirStamp& stamp, std::u32string key,
                         std::vector<Candidate> candidates) {
    if (candidates.size() > kMaxCandidates) return;
    RememberedDir* entry = remembered(dir);
    if (entry != nullptr && !entry->stamp.same_directory_unchanged(stamp)) {
        entry->names.clear();
        entry->stamp = stamp;
    }
    if (entry == nullptr) {
        if (m_dirs.size() >= kMaxDirectories) {
            auto oldest = std::min_element(
                m_dirs.begin(), m_dirs.end(),
                [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
            m_dirs.erase(oldest);
        }
        entry = &m_dirs[dir];
        entry->stamp = stamp;
    }
    std::vector<NameMatches>& names = entry->names;
    auto same_key = std::find_if(names.begin(), names.end(),
                                 [&](const NameMatches& matches) { return matches.key == key; });
    if (same_key != names.end()) {
        same_key->candidates = std::move(candidates);
    } else {
        if (names.size() >= kMaxNamesPerDirectory) names.erase(names.begin());
        names.push_back({std::move(key), std::move(candidates)});
    }
    entry->last_use = ++m_uses;
}

int DirLookup::find(const std::string& dir, std::string_view name, Want want,
                    std::optional<DirEntry>& found) {
    found.reset();
    std::u32string key = folded_name(name);
    std::optional<DirStamp> stamp;

    // What the directory held for this name, while it is unchanged.
    if (RememberedDir* entry = remembered(dir)) {
        auto matches = std::find_if(entry->names.begin(), entry->names.end(),
                                    [&](const NameMatches& m) { return m.key == key; });
        if (matches != entry->names.end()) {
            DirStamp now;
            if (m_fs.dir_stamp(dir, now) == 0) stamp = now;
            if (stamp && stamp->same_directory_unchanged(entry->stamp)) {
                entry->last_use = ++m_uses;
                found = choose(dir, name, matches->candidates, want);
                return 0;
            }
            m_dirs.erase(dir);
        }
    }

    // The exact name wins whenever it is what is wanted.
    if (can_probe(name)) {
        EntryKind kind = EntryKind::kOther;
        if (is_wanted(dir, name, std::nullopt, false, want, kind)) {
            found = DirEntry{std::string(name), kind};
            return 0;
        }
    }

    // The stamp is read before the directory, so that a change while it is read shows.
    if (!stamp) {
        DirStamp now;
        if (m_fs.dir_stamp(dir, now) == 0) stamp = now;
    }
    std::vector<Candidate> candidates;
    int err = m_fs.scan_dir(dir, [&](const ScannedEntry& entry) {
        if (folds_to(entry.name, key)) candidates.push_back({std::string(entry.name), entry.kind});
        return true;
    });
    if (err != 0) return err;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
    found = choose(dir, name, candidates, want);
    if (stamp && stamp->settled) remember(dir, *stamp, std::move(key), std::move(candidates));
    return 0;
}

int DirLookup::any_match(const std::string& dir, std::string_view pattern, Want want, bool& found) {
    found = false;
    if (!has_wildcards(pattern)) {
        std::optional<DirEntry> entry;
        int err = find(dir, pattern, want, entry);
        found = entry.has_value();
        return err;
    }
    return m_fs.scan_dir(dir, [&](const ScannedEntry& entry) {
        if (!wildcard_match(pattern, entry.name)) return true;
        EntryKind kind = EntryKind::kOther;
        found = is_wanted(dir, entry.name, entry.kind, true, want, kind);
        return !found;
    });
}

}  // namespace jx
