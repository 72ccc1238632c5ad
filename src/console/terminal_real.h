// The real terminal: raw mode on standard input and output, diff-based output, key
// decoding, signals, and restoration of the terminal on every way out.
#pragma once

#ifdef _WIN32
// The Windows console's terminal, under the same name and with the same functions.
#include "console/terminal_win.h"
#else

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/terminal.h"

namespace jx {

/// Thrown when standard input or output is not a terminal.
class NotATerminal : public std::runtime_error {
  public:
    NotATerminal() : std::runtime_error("standard input and output must be a terminal") {}
};

class RealTerminal : public Terminal {
  public:
    /// Puts the terminal in raw mode and installs the signal handlers; characters are drawn
    /// and read in the locale's character set, or drawn in plain ASCII when `mode` says so,
    /// with the converters `converters` allows. Throws NotATerminal.
    explicit RealTerminal(CharsetMode mode = CharsetMode::kAuto,
                          Converters converters = Converters::kSystem);
    /// Restores the terminal's own mode and leaves the cursor after the last text.
    ~RealTerminal() override;

    void present(const Screen& screen, const CursorState& cursor, int beeps) override;
    /// Keys typed while the window is too small, and the notice asking for a larger one
    /// shows, are dropped: they are not returned and end no wait. Q (or q) typed at the
    /// notice quits: throws ProgramExit with code 1, the code of Q at the main menu.
    unsigned read_input(int timeout_ms, std::vector<Key>& keys) override;
    /// As `read_input` while the notice shows: what is typed is read, and Q quits.
    unsigned wait_input(int timeout_ms, bool& ready) override;
    /// The flags the signal handlers set; no system call unless the window changed size.
    unsigned take_events() override { return take_signal_events(); }
    std::uint64_t now_ms() override;
    void hand_over() override;
    void give_back(const std::vector<Key>& keys) override;
    TakeBack take_back() override;

    /// Has a hang-up (SIGHUP, or the terminal gone) or SIGTERM come that no step has taken
    /// yet? A terminal found gone counts as a hang-up from then on. For the wait for a child,
    /// in which the console takes no steps.
    bool must_end();

    /// Leaves the terminal as it was found, the cursor after `screen`'s print position.
    void restore(const Screen& screen);

    /// A function that the handler of a fatal signal calls before it restores the terminal
    /// and dies; it must be async-signal-safe. nullptr: none.
    using CrashHook = void (*)();
    static void set_crash_hook(CrashHook hook);
    /// The signals the terminal catches or ignores (SIGINT ignored while a child runs
    /// among them), which a child it hands over to must get back at their defaults.
    static std::vector<int> changed_signals();
    /// What the terminal shows beyond ASCII on a line written to standard error.
    const TerminalText& text_shown() const { return m_text_shown; }

    /// Bytes written to the terminal so far (for measurements).
    std::uint64_t bytes_written() const { return m_bytes_written; }

  private:
    void enter_raw();
    unsigned take_signal_events();
    bool notice_shows();
    bool poll_input(int wait_ms, bool& input);
    void query_size();
    void write_all(const std::string& bytes);
    bool read_cursor_position(int& row, int& col);
    void take_typed_ahead();
    void sound_pending_beep();
    bool starts_burst();

    Renderer m_renderer;
    KeyDecoder m_decoder;
    TerminalText m_text_shown;
    std::vector<Key> m_early_keys;  // keys read while waiting for a cursor report
    bool m_restored = false;
    bool m_beep_pending = false;  // characters were dropped from the input: a beep is due
    // Refusals closer together than this are one burst: one beep.
    static constexpr std::uint64_t kBurstGapMs = 100;
    bool m_refused_before = false;
    std::uint64_t m_last_refusal_ms = 0;  // when a beep was last due
    bool m_size_known = false;
    int m_rows = 0;
    int m_cols = 0;
    std::uint64_t m_bytes_written = 0;
};

}  // namespace jx

#endif  // _WIN32
