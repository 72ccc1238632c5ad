// The real terminal in the Windows console: UTF-8 output with virtual terminal processing,
// drawn by the same renderer as elsewhere; keys from console key records; Ctrl+Break and the
// console's close through a control handler; the console's modes and code pages restored on
// every way out. Declared by console/terminal_real.h in the Windows build, under the same
// name, so that the program's entry point is one for both systems.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/charset_codec.h"
#include "console/glyph_table.h"
#include "console/terminal.h"
#include "console/terminal_display.h"
#include "console/win_keys.h"

namespace jx {

class RealTerminal : public Terminal {
  public:
    /// Switches the console to UTF-8 output with virtual terminal processing and to key
    /// records without processed input (Ctrl+C a key), window size changes reported;
    /// installs the control handler. Characters are drawn in UTF-8, or in plain ASCII when
    /// `mode` says so. Throws NotATerminal.
    explicit RealTerminal(CharsetMode mode = CharsetMode::kAuto,
                          Converters converters = Converters::kSystem);
    /// Restores the console's own modes and code pages.
    ~RealTerminal() override;
    RealTerminal(const RealTerminal&) = delete;
    RealTerminal& operator=(const RealTerminal&) = delete;

    void present(const Screen& screen, const CursorState& cursor, int beeps) override;
    /// Keys typed while the window is too small, and the notice asking for a larger one
    /// shows, are dropped; Q (or q) typed at the notice throws ProgramExit with code 1.
    unsigned read_input(int timeout_ms, std::vector<Key>& keys) override;
    /// Any key going down ends the wait, a lone Shift, Ctrl or Alt included; a key that
    /// types something stays in the console's input for whatever reads next.
    unsigned wait_input(int timeout_ms, bool& ready) override;
    /// What the control handler noted, and a size change seen in the input: no system call.
    unsigned take_events() override;
    std::uint64_t now_ms() override;
    void hand_over(const Screen& screen, const CursorState& cursor, int beeps) override;
    void give_back(const std::vector<Key>& keys) override;

    /// Has the console been closed (or the user logged off, or the system shut down) and no
    /// step taken it yet? For the wait for a child, in which the console takes no steps.
    bool must_end();

    /// Leaves the console as it was found, the cursor after `screen`'s print position.
    void restore(const Screen& screen);

    /// A function that a crash calls before it restores the console; nullptr: none.
    using CrashHook = void (*)();
    static void set_crash_hook(CrashHook hook);
    /// No signals are changed for a child here: the list is empty.
    static std::vector<int> changed_signals() { return {}; }
    /// What the console shows beyond ASCII on a line written to standard error.
    const TerminalText& text_shown() const { return m_display.text_shown(); }

    /// Bytes written to the console so far (for measurements).
    std::uint64_t bytes_written() const { return m_bytes_written; }

  protected:
    /// The console's modes set again; the size and the cursor's place read from the console.
    TakeBack reclaim() override;

  private:
    bool enter_program_modes();
    bool notice_shows();
    void take_ctrl_c_events(std::vector<Key>& keys, std::size_t first);
    unsigned wait_for(int wait_ms, bool& input);
    unsigned take_records(std::vector<Key>& keys, bool& pressed,
                          unsigned long at_most = kRecordsAtOnce);
    unsigned look_at_first_record(bool& pressed);
    void query_size();
    TerminalSize window_size() const;
    void write_all(const std::string& bytes);
    bool console_draws_sequences();
    void present_cells(const Screen& screen, const CursorState& cursor);

    static constexpr unsigned long kRecordsAtOnce = 64;  // console records read at a time
    // The renderer, the size, the notice, the keys read by a wait while the notice showed,
    // the beep.
    TerminalDisplay m_display;
    WinKeyReader m_reader;
    bool m_restored = false;
    bool m_resized = false;  // a size change came with the input, not yet reported
    // A console that takes the escape sequences for text (one that accepts virtual terminal
    // processing but does not do it) is drawn cell by cell through the console's own calls;
    // `m_cells_shown` is what it shows then, `m_cells_known` whether that is still so.
    bool m_cell_output = false;
    bool m_cells_known = false;
    std::array<Cell, Screen::kRows * Screen::kCols> m_cells_shown{};
    std::uint64_t m_bytes_written = 0;
};

}  // namespace jx
