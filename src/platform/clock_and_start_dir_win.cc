// The Windows wall clock and start directory.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/clock_and_start_dir.h"
#include "platform/win_errors.h"
#include "platform/win_text.h"

namespace jx {

namespace {

class WinWallClock : public WallClock {
  public:
    ClockReading now() override {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        ClockReading reading;
        reading.year = local.wYear;
        reading.month = local.wMonth;
        reading.day = local.wDay;
        reading.hour = local.wHour;
        reading.minute = local.wMinute;
        reading.second = local.wSecond;
        reading.hundredths = local.wMilliseconds / 10;
        return reading;
    }
};

// The longest path the system's calls take without a long-path prefix, its end included.
constexpr std::size_t kMaxWindowsPath = MAX_PATH;

}  // namespace

std::unique_ptr<WallClock> make_real_wall_clock() { return std::make_unique<WinWallClock>(); }

// GetCurrentDirectoryW with a buffer of the size it asks for, as UTF-8 with "/" separators and
// the drive letter in upper case, as the drives name their roots ("C:/").
int query_host_current_dir(std::string& name) {
    name.clear();
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return errno_for_windows_error(GetLastError());
        if (length < buffer.size()) break;
        buffer.resize(length);
    }
    buffer.resize(length);
    std::optional<std::string> text = utf16_to_utf8(std::u16string(buffer.begin(), buffer.end()));
    if (!text) return ENOENT;
    for (char& c : *text) {
        if (c == '\\') c = '/';
    }
    if (text->size() >= 2 && (*text)[1] == ':' && (*text)[0] >= 'a' && (*text)[0] <= 'z') {
        (*text)[0] = static_cast<char>((*text)[0] - 'a' + 'A');
    }
    // "C:" alone is the root.
    if (text->size() == 2 && (*text)[1] == ':') *text += '/';
    name = std::move(*text);
    return 0;
}

// Every host path is absolute and must fit the system's limit, so a start directory that has
// no such name ends the program before anything is opened.
std::string host_start_directory(const CurrentDirQuery& query) {
    std::string name;
    int err = query(name);
    if (err == 0 && !is_windows_absolute(name)) {
        err = ENOENT;
        name.clear();
    }
    if (err == 0 && name.size() >= kMaxWindowsPath) err = ENAMETOOLONG;
    if (err != 0) raise_host_error(err, kPathNotFound, name.empty() ? "." : name);
    return name;
}

}  // namespace jx
