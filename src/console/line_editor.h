// The line editor of `input_line`: keys in, text and cursor index out. No I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"

namespace jx {

/// What a key did to the line.
enum class EditResult {
    kChanged,  ///< text, cursor or insert mode may have changed
    kBeep,     ///< refused or without meaning: sound a beep, nothing changed
    kIgnored,  ///< no effect and no beep
    kAccept,   ///< Enter: the line is done
    kBreak,    ///< Ctrl+C: the user breaks off the program
};

/// The editing commands a key can stand for.
enum class EditCommand {
    kAccept,        ///< the line is done
    kDeleteBack,    ///< delete before the cursor (under it at index 0)
    kDelete,        ///< delete under the cursor
    kLeft,          ///< cursor one back
    kRight,         ///< cursor one on; at the end of the text, type a blank
    kWordLeft,      ///< cursor to the start of the previous word
    kWordRight,     ///< cursor to the start of the next word
    kHome,          ///< cursor to index 0
    kEnd,           ///< cursor to the end of the text
    kDeleteToEnd,   ///< delete from the cursor to the end
    kErase,         ///< erase the whole line
    kToggleInsert,  ///< insert mode on or off
    kTab,           ///< blanks up to the next multiple of 8 of the cursor index
    kBreak,         ///< break off the program
    kBeep,          ///< no meaning here: beep
    kIgnore,        ///< no meaning here and no beep
    kType,          ///< the key's character goes into the line
};

/// The command `key` stands for in the line editor's key table.
EditCommand edit_command(Key key);

/// Edits one line of at most 255 characters.
class LineEditor {
  public:
    static constexpr std::size_t kMaxLength = 255;

    /// Applies one key by the editor's key table.
    EditResult handle(Key key);

    const std::string& text() const { return m_text; }
    std::size_t cursor() const { return m_cursor; }
    bool insert_mode() const { return m_insert; }
    void reset();

  private:
    EditResult apply(EditCommand command, Key key);
    EditResult type(std::string_view chars);

    std::string m_text;
    std::size_t m_cursor = 0;
    bool m_insert = false;
};

/// The value of an accepted line: leading blanks skipped, a double-quoted value taken up to
/// its closing quote, otherwise up to a comma with trailing blanks removed. Nothing when
/// the line must be typed again (a comma after the value, or text after a closing quote).
std::optional<std::string> extract_value(std::string_view line);

}  // namespace jx
