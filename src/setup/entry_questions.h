// The questions that the setup wizard and the change screen share: the two slot prompts, the
// yes/no rule, the confirmation of a typed value, the reading of a value for the
// configuration file, and the dialogues for the name, the home directory and a slot, each
// with its confirmation.
#pragma once

#include <string>
#include <string_view>

#include "menu/app.h"

namespace jx {

/// The question for a slot's directory; the slot number follows it on the same line.
inline constexpr std::string_view DIRECTORY_PROMPT =
    " Directory name where the program is located... DOS (NOT C:\\DOS)";
/// The question for a slot's program name; the slot number follows it on the same line.
inline constexpr std::string_view PROGRAM_PROMPT =
    " Enter the name of the program you wish to run...EDIT (NO EXTENSION)";

/// Is the answer a no? Only "N" or "n" is; anything else, an empty line included, is yes.
bool is_no(std::string_view answer);

/// Shows a typed value in colour `value_colour` from column 3, then `question` and " Y/N",
/// and reads the answer; true when it is yes.
bool confirm(Console& con, Colour value_colour, std::string_view value, std::string_view question);

/// Reads a line that is to be stored in the configuration file. A value the file could not
/// hold unchanged (a Ctrl+Z, for one) is refused like a malformed line: "Redo from start",
/// and the line is read again.
std::string read_value(Console& con);

/// Asks for the user's name on the current screen and shows it for confirmation; true when
/// the answer is yes.
bool ask_name(App& app);

/// Clears the screen, asks for the home directory and shows it for confirmation; true when
/// the answer is yes.
bool ask_home_dir(App& app);

/// Clears the screen, asks for slot `k`'s directory (folded to upper case for slots 1 and 2)
/// and program name (stored as typed) and asks whether they are correct; true when the
/// answer is yes.
bool ask_slot(App& app, int k);

}  // namespace jx
