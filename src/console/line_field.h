// The line field of the "? " prompt: a line edited on the screen model through the line
// editor, drawn from the print position on (wrapping past column 80, scrolling the window
// at row 24) with the edit cursor on it, and its value once Enter accepts it ("Redo from
// start" while it is none). It knows no terminal: the console hands it the keys.
#pragma once

#include <string>

#include "console/key.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace jx {

/// What the line field needs of the console it runs on: the keys, the screen sent, the break.
class LineFieldHost {
  public:
    virtual ~LineFieldHost() = default;
    /// The next key, waiting for one; a pending break comes as Ctrl+C.
    virtual Key next_key() = 0;
    /// Whether a key (or a break) is there without waiting.
    virtual bool key_arrived() const = 0;
    /// Sends what was drawn to the terminal.
    virtual void flush() = 0;
    /// Ends the program after Ctrl+C: "*Break*" follows at the print position.
    [[noreturn]] virtual void break_off() = 0;
};

/// Shows "? " at the print position of `screen`, edits a line there and returns its value.
/// The edit cursor is drawn into `cursor` while the line is edited and hidden after it; the
/// print position is then column 1 of the row below the cursor.
std::string edit_line_field(Screen& screen, CursorState& cursor, LineFieldHost& host);

}  // namespace jx
