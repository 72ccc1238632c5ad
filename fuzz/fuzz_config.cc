// The field reader and the configuration file. From any bytes as JXLIST.CFG (in any letter
// case, or beside a file whose name differs only by case): the reader ends, every field read
// can be stored again, and a record read, written and read again is unchanged, in the same
// file, which holds exactly its 28 lines and nothing left over, the other file untouched. From any
// 28 storable values: written into a new file, they read back as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "config/config.h"
#include "fuzz_check.h"
#include "memory_fs.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace jx::fuzz {
namespace {

// The 27 values `read_config` fills, in file order.
std::vector<std::string> fields_of(const ConfigRecord& record) {
    std::vector<std::string> fields = {record.user_name, record.home_drive, record.home_dir};
    for (const auto& slot : record.slots) fields.push_back(slot.program);
    for (const auto& slot : record.slots) fields.push_back(slot.directory);
    return fields;
}

std::string describe(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  " + std::to_string(i + 1) + ": \"" + escaped(fields[i]) + "\"\n";
    }
    return out;
}

// The bytes of a file holding the record's 28 lines.
std::string file_of(const ConfigRecord& record) {
    std::string bytes;
    for (const std::string& field : fields_of(record)) bytes += config_line(field) + "\r\n";
    return bytes + config_line(record.root_dir) + "\r\n";
}

// A drive C at "/" of the in-memory file system, the root current.
struct System {
    MemoryFs fs;
    Drives drives{fs,
                  [](char letter) -> std::optional<std::string> {
                      if (letter == 'C') return "/";
                      return std::nullopt;
                  },
                  "/"};
    FileLayer files{fs, drives};
};

// Every field of the file, read one after the other until error 62.
std::vector<std::string> all_fields(System& system, std::size_t size) {
    std::vector<std::string> fields;
    system.files.open_input(kConfigName);
    for (;;) {
        try {
            fields.push_back(system.files.read_field());
        } catch (const JxError& error) {
            JX_CHECK(error.number() == kInputPastEnd, "error " + std::to_string(error.number()));
            break;
        }
        // Each field takes at least one byte, and the end is met once.
        JX_CHECK(fields.size() <= size, "more fields than bytes");
    }
    system.files.close_files();
    return fields;
}

// Another file whose name differs from JXLIST.CFG only by case; the exact name wins.
constexpr const char* kDecoyName = "jxlist.cfg";
constexpr const char* kDecoyContent = "DECOY\r\nD\r\nDECOY\r\n";

// Writes the record over the configuration file and checks what the directory then holds:
// the file `name` with exactly the record's lines and, when there is one, the decoy as it was.
void write_and_check(System& system, const ConfigRecord& record, const std::string& name,
                     bool decoy) {
    write_config(system.files, record);
    JX_CHECK(!system.files.is_open() && system.fs.open_count() == 0, "a file left open");
    std::vector<std::string> names = system.fs.files_in("/");
    std::vector<std::string> want_names = {name};
    if (decoy) want_names = {name, kDecoyName};
    std::sort(want_names.begin(), want_names.end());
    std::string listing;
    for (const std::string& entry : names) listing += " \"" + escaped(entry) + "\"";
    JX_CHECK(names == want_names, "directory holds" + listing);
    const std::string* bytes = system.fs.content("/" + name);
    std::string want = file_of(record);
    JX_CHECK(*bytes == want,
             "file holds \"" + escaped(*bytes) + "\"\nnot \"" + escaped(want) + "\"");
    if (decoy) {
        JX_CHECK(*system.fs.content(std::string("/") + kDecoyName) == kDecoyContent,
                 "the decoy file was changed");
    }
}

// Reads the configuration back and compares it with `want`.
void read_back(System& system, const ConfigRecord& want, const std::string& input) {
    ConfigRecord again;
    read_config(system.files, again);
    system.files.close_files();
    JX_CHECK(fields_of(again) == fields_of(want), "input \"" + escaped(input) + "\"\nwritten\n" +
                                                      describe(fields_of(want)) + "read back\n" +
                                                      describe(fields_of(again)));
}

// The file name in one of three letter cases.
std::string name_in_case(unsigned choice) {
    switch (choice % 3) {
        case 0:
            return "JXLIST.CFG";
        case 1:
            return "jxlist.cfg";
        default:
            return "JxList.Cfg";
    }
}

// Any bytes as the configuration file.
void file_round_trip(const std::string& input) {
    System system;
    const bool decoy = input.size() % 4 == 3;
    std::string name =
        decoy ? std::string(kConfigName) : name_in_case(static_cast<unsigned>(input.size() % 3));
    system.fs.put("/" + name, input, 0600);
    if (decoy) system.fs.put(std::string("/") + kDecoyName, kDecoyContent);
    JX_CHECK(config_exists(system.files), "file not found as " + name);

    std::vector<std::string> fields = all_fields(system, input.size());
    for (const std::string& field : fields) {
        JX_CHECK(field.find(kEndOfFileByte) == std::string::npos &&
                     field.find('\0') == std::string::npos,
                 "field \"" + escaped(field) + "\" holds Ctrl+Z or NUL");
    }

    ConfigRecord record;
    try {
        read_config(system.files, record);
    } catch (const JxError& error) {
        JX_CHECK(error.number() == kInputPastEnd && fields.size() < 27,
                 "error " + std::to_string(error.number()) + " with " +
                     std::to_string(fields.size()) + " fields");
        return;
    }
    system.files.close_files();
    std::vector<std::string> got = fields_of(record);
    JX_CHECK(std::vector<std::string>(fields.begin(), fields.begin() + 27) == got,
             "read_config differs from the fields read one by one");
    for (const std::string& field : got) {
        JX_CHECK(config_value_storable(field),
                 "field \"" + escaped(field) + "\" read but not storable");
    }
    record.root_dir = fields.size() > 27 ? fields[27] : "\\";
    if (!config_value_storable(record.root_dir)) record.root_dir = "\\";

    write_and_check(system, record, name, decoy);
    JX_CHECK(system.fs.mode("/" + name) == 0600, "mode not kept");
    read_back(system, record, input);
    // Once written, the file is its own fixed point.
    write_and_check(system, record, name, decoy);
}

// A value made storable: no Ctrl+Z, no NUL, and no double quote where it needs quotes.
std::string storable(std::string value) {
    std::erase(value, kEndOfFileByte);
    std::erase(value, '\0');
    if (!config_value_storable(value)) std::erase(value, '"');
    JX_CHECK(config_value_storable(value), "value \"" + escaped(value) + "\" still not storable");
    return value;
}

// 28 values taken from the bytes, written into a new file and read back.
void record_round_trip(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    ConfigRecord record;
    record.user_name = storable(provider.ConsumeRandomLengthString(300));
    record.home_drive = storable(provider.ConsumeRandomLengthString(300));
    record.home_dir = storable(provider.ConsumeRandomLengthString(300));
    for (auto& slot : record.slots)
        slot.program = storable(provider.ConsumeRandomLengthString(300));
    for (auto& slot : record.slots)
        slot.directory = storable(provider.ConsumeRandomLengthString(300));
    record.root_dir = storable(provider.ConsumeRandomLengthString(300));

    System system;
    write_and_check(system, record, std::string(kConfigName), false);
    read_back(system, record, std::string(reinterpret_cast<const char*>(data), size));
}

}  // namespace
}  // namespace jx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jx::fuzz::file_round_trip(std::string(reinterpret_cast<const char*>(data), size));
    jx::fuzz::record_round_trip(data, size);
    return 0;
}
