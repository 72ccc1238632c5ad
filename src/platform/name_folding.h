// Host names compared without regard to letter case: the folded form of a name and the
// wildcard match, both by the code page 437 upper-case folding.
#pragma once

#include <string>
#include <string_view>

namespace jx {

/// A host name in the form in which names are compared without regard to letter case:
/// each character's code page 437 form, folded to upper case with the system's folding
/// (values 0-255); a character the set does not have, or a byte that is no UTF-8, becomes a
/// value above 255 that only the same character or byte gives.
std::u32string folded_name(std::string_view host_name);
/// Is `key` the folded form of the host name `host_name`? (As `folded_name(host_name) ==
/// key`, without building it.)
bool folds_to(std::string_view host_name, std::u32string_view key);

/// Does the host name `name` match `pattern`, where ? stands for one character and * for any
/// run of them, and letters match without regard to case as `folded_name` folds them?
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace jx
