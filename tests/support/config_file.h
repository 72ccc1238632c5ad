// Configuration files for the tests: JXLIST.CFG as the program writes it for a record, and
// files of any lines for those it never writes (too short, too long, blanks kept).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config.h"

namespace jx::test {

/// The fields of a configuration by name; `slots` maps slot numbers (1-12) to their entries,
/// the slots it leaves out are empty.
struct ConfigFields {
    std::string user_name{};
    std::string home_drive{};
    std::string home_dir{};
    std::map<int, ProgramSlot> slots{};
    std::string root_dir{};
};

/// The record of these fields.
ConfigRecord config_record(const ConfigFields& fields);

/// JXLIST.CFG as the program writes `record`: its 28 lines, each ended by CR LF.
std::string config_bytes(const ConfigRecord& record);

/// A file of exactly these lines, each ended by CR LF, nothing quoted or added.
std::string raw_config_bytes(const std::vector<std::string>& lines);

/// The lines "v1", "v2", ... "v<n>": a file in which every field can be told apart.
std::vector<std::string> numbered_lines(int n);

}  // namespace jx::test
