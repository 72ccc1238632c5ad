/*
 * Builds test records and the bytes of files from them. config_bytes takes its lines from
 * config_lines and shares raw_config_bytes for the line ends, so both kinds of file end their
 * lines alike.
 */
#include "support/config_file.h"

namespace jx::test {

ConfigRecord config_record(const ConfigFields& fields) {
    ConfigRecord record;
    record.user_name = fields.user_name;
    record.home_drive = fields.home_drive;
    record.home_dir = fields.home_dir;
    for (const auto& [number, slot] : fields.slots) record.slot(number) = slot;
    record.root_dir = fields.root_dir;
    return record;
}

std::string config_bytes(const ConfigRecord& record) {
    return raw_config_bytes(config_lines(record));
}

std::string raw_config_bytes(const std::vector<std::string>& lines) {
    std::string bytes;
    // The last line gets its CR LF too; no lines at all give an empty string.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> numbered_lines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("v" + std::to_string(i));
    return lines;
}

}  // namespace jx::test
