// The configuration record and the configuration file JXLIST.CFG.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace jx {

/// One menu slot: the directory of a program and its name. Empty directory: empty slot.
struct ProgramSlot {
    std::string directory;
    std::string program;
    bool empty() const { return directory.empty(); }
};

/// Everything the system remembers between runs.
struct ConfigRecord {
    static constexpr int kSlots = 12;
    std::string user_name;
    std::string home_drive;
    std::string home_dir;
    std::array<ProgramSlot, kSlots> slots;
    std::string root_dir;

    /// Slot `k`, counted from 1.
    ProgramSlot& slot(int k) { return slots.at(static_cast<std::size_t>(k - 1)); }
    const ProgramSlot& slot(int k) const { return slots.at(static_cast<std::size_t>(k - 1)); }
};

/// The slot number 1-12 that a typed choice names exactly, or 0 ("01" and "13" name none).
int slot_number(std::string_view choice);

/// The file's name; found in any letter case.
inline constexpr std::string_view kConfigName = "JXLIST.CFG";

/// Is the configuration file in the current directory?
bool config_exists(FileLayer& files);

/// Reads lines 1 to 27 into the record, each field stored as soon as it is read; `root_dir`
/// is left alone. Error 62 when the file ends early, 53 when it is missing.
void read_config(FileLayer& files, ConfigRecord& record);

/// The fields `read_config` fills, in file order (lines 1 to 27): the user name, the home
/// drive, the home directory, the twelve program names, the twelve directories.
inline constexpr std::size_t kConfigFieldsRead = 3 + 2 * ConfigRecord::kSlots;
std::array<std::string*, kConfigFieldsRead> config_fields(ConfigRecord& record);

/// Replaces the configuration file with the record's 28 lines, atomically and keeping its
/// owner, group and mode (`OutputMode::kAtomicReplace`). Whatever fails or is thrown before
/// the new file is complete leaves the old one whole.
void write_config(FileLayer& files, const ConfigRecord& record);

/// The 28 lines `write_config` writes for the record: the user name, the home drive, the home
/// directory, the twelve program names, the twelve directories, the root directory.
std::vector<std::string> config_lines(const ConfigRecord& record);

/// The line a value is written as: the value itself, or the value in double quotes when
/// read back plainly it would lose blanks or split (a comma, a line end).
std::string config_line(std::string_view value);

/// Can the file hold `value` so that it reads back unchanged and no later field moves?
/// False for a Ctrl+Z (which ends the file), a NUL, and a value that needs quotes but
/// holds a double quote.
bool config_value_storable(std::string_view value);

}  // namespace jx
