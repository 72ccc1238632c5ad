/*
 * Loads and saves the configuration record as a text file with one value per line. config_fields
 * fixes the order in which read_config fills the record, and config_lines repeats that order for
 * writing and adds the root directory, so the two must change together. needs_quotes decides both
 * how config_line writes a value and what config_value_storable refuses.
 */
#include "config/config.h"

namespace jx {

namespace {

bool needs_quotes(std::string_view value) {
    if (value.empty()) return false;
    char first = value.front();
    if (first == ' ' || first == '\t' || first == '\n' || first == '"') return true;
    // A closing tab needs no quotes, unlike a closing space; an opening blank of either kind does.
    if (value.back() == ' ') return true;
    return value.find_first_of(",\r\n") != std::string_view::npos;
}

}  // namespace

int slot_number(std::string_view choice) {
    for (int k = 1; k <= ConfigRecord::kSlots; ++k) {
        if (choice == std::to_string(k)) return k;
    }
    return 0;
}

bool config_exists(FileLayer& files) { return files.file_exists(kConfigName); }

std::array<std::string*, kConfigFieldsRead> config_fields(ConfigRecord& record) {
    std::array<std::string*, kConfigFieldsRead> fields{};
    std::size_t i = 0;
    fields[i++] = &record.user_name;
    fields[i++] = &record.home_drive;
    fields[i++] = &record.home_dir;
    for (auto& slot : record.slots) fields[i++] = &slot.program;
    for (auto& slot : record.slots) fields[i++] = &slot.directory;
    return fields;
}

void read_config(FileLayer& files, ConfigRecord& record) {
    files.close_files();
    files.open_input(kConfigName);
    // If a read throws, the fields after it keep their old values. The input is not closed here;
    // write_config closes files before it opens its output.
    for (std::string* field : config_fields(record)) *field = files.read_field();
}

std::string config_line(std::string_view value) {
    if (!needs_quotes(value)) return std::string(value);
    std::string line;
    line.reserve(value.size() + 2);
    line += '"';
    line += value;
    line += '"';
    return line;
}

bool config_value_storable(std::string_view value) {
    if (value.find(kEndOfFileByte) != std::string_view::npos) return false;
    if (value.find('\0') != std::string_view::npos) return false;
    // config_line adds quotes without escaping inner ones, so a quote inside a quoted value would
    // end it early. A value such as in"side is written bare and is accepted.
    return !(needs_quotes(value) && value.find('"') != std::string_view::npos);
}

std::vector<std::string> config_lines(const ConfigRecord& record) {
    std::vector<std::string> lines;
    lines.reserve(3 + 2 * ConfigRecord::kSlots + 1);
    lines.push_back(config_line(record.user_name));
    lines.push_back(config_line(record.home_drive));
    lines.push_back(config_line(record.home_dir));
    for (const auto& slot : record.slots) lines.push_back(config_line(slot.program));
    for (const auto& slot : record.slots) lines.push_back(config_line(slot.directory));
    lines.push_back(config_line(record.root_dir));
    return lines;
}

// Every line is made before the file is opened, and the replacement takes effect only at its
// commit: whatever fails in between (memory, the disk, a break) abandons it, the old file
// whole.
void write_config(FileLayer& files, const ConfigRecord& record) {
    const std::vector<std::string> lines = config_lines(record);
    files.close_files();
    files.open_output(kConfigName, OutputMode::kAtomicReplace);
    try {
        for (const std::string& line : lines) files.write_line(line);
        files.commit_output();
    } catch (...) {
        // Drops the unfinished replacement, then lets the caller see the original error.
        files.abandon_output();
        throw;
    }
}

}  // namespace jx
