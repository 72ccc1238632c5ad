// Host names compared without regard to letter case: the folded form of a name and the
// wildcard match, both by the code page 437 upper-case folding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

namespace jx {

/// A host name in the form in which names are compared without regard to letter case:
/// each character's code page 437 form, folded to upper case with the system's folding
/// (values 0-255); a character the set does not have, or a byte that is no UTF-8, becomes a
/// value above 255 that only the same character or byte gives.
std::u32string folded_name(std::string_view host_name);
/// Is `key` the folded form of the host name `host_name`? (As `folded_name(host_name) ==
/// key`, without building it.)
bool folds_to(std::string_view host_name, std::u32string_view key);

/// The entry of `entries` that `name` names without regard to letter case: an exact match
/// wins, otherwise the first in byte order of the names whose folded form matches.
/// `want` filters by kind (nothing: any kind). Returns nullptr when none matches. This is the
/// rule over a whole listing; `DirLookup` follows it without listing where it can.
const DirEntry* find_entry(const std::vector<DirEntry>& entries, std::string_view name,
                           std::optional<EntryKind> want = std::nullopt);

/// Does the host name `name` match `pattern`, where ? stands for one character and * for any
/// run of them, and letters match without regard to case as `folded_name` folds them?
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace jx
