// Text at the Windows boundary, portable so that it is tested on every host: strict UTF-8 to
// and from UTF-16, the command line a Windows program is started with, the search of a
// program's name with the extensions that make a file a program there, and which paths are
// absolute.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

/// `text` as UTF-16, or nothing when it is not strict UTF-8 (an overlong form, a surrogate, a
/// cut-off character, a stray byte): such a name names nothing on Windows.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);
/// `text` as UTF-8, or nothing when it holds a surrogate without its partner.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

/// The command line that starts `program` with `args`: the program's path in double quotes
/// when it holds a blank or a tab (or is empty), then each argument after one blank as it is,
/// since the command interpreter reads its line itself ("C:/A B/CMD.EXE" /C LINE).
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

/// The extensions that make a file a program when PATHEXT is not set.
inline constexpr std::string_view kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";

/// Does the last component of `word` have an extension (a dot after its first character with
/// something after it)?
bool has_extension(std::string_view word);

/// The program a first word names in one directory: a word with an extension as it is, one
/// without tried with each extension of `pathext` in order (";" between them, empty entries
/// skipped, `kDefaultPathExt` when it is empty). `find` is asked for a name (looked up without
/// regard to case) and gives the directory's own name for it, or "" when there is none; the
/// first answer wins. "" when none.
std::string find_with_extensions(std::string_view word, std::string_view pathext,
                                 const std::function<std::string(const std::string&)>& find);

/// Is `path` absolute on Windows: a drive letter, a colon and a separator ("C:/", "c:\"), or
/// two separators (a share, "//server/share")?
bool is_windows_absolute(std::string_view path);

/// One entry of a Windows PATH as a directory: the double quotes around it (or around part of
/// it, which the system allows) removed.
std::string windows_path_entry(std::string_view entry);

}  // namespace jx
