// The real terminal: raw mode on standard input and output, diff-based output, key
// decoding, signals, and restoration of the terminal on every way out. Its jobs stand in
// files of their own: raw-mode input and output in terminal_real.cc, the hand-over to a
// child and the taking back in terminal_hand_over.cc, the process's signals in
// terminal_signals.{h,cc}.
#pragma once

#ifdef _WIN32
// The Windows console's terminal, under the same name and with the same functions.
#include "console/terminal_win.h"
#else
#include <termios.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/terminal.h"
#include "console/terminal_display.h"
#include "console/terminal_signals.h"

namespace jx {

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
    void hand_over(const Screen& screen, const CursorState& cursor, int beeps) override;
    void give_back(const std::vector<Key>& keys) override;

    /// Has a hang-up (SIGHUP, or the terminal gone) or SIGTERM come that no step has taken
    /// yet? A terminal found gone counts as a hang-up from then on. For the wait for a child,
    /// in which the console takes no steps.
    bool must_end();

    /// Leaves the terminal as it was found, the cursor after `screen`'s print position.
    void restore(const Screen& screen);

    /// A function that the handler of a fatal signal calls before it restores the terminal
    /// and dies; it must be async-signal-safe. nullptr: none.
    using CrashHook = process_signals::CrashHook;
    static void set_crash_hook(CrashHook hook) { process_signals::set_crash_hook(hook); }
    /// The signals the terminal catches or ignores (SIGINT ignored while a child runs
    /// among them), which a child it hands over to must get back at their defaults.
    static std::vector<int> changed_signals() { return process_signals::changed(); }
    /// What the terminal shows beyond ASCII on a line written to standard error.
    const TerminalText& text_shown() const { return m_display.text_shown(); }

    /// Bytes written to the terminal so far (for measurements).
    std::uint64_t bytes_written() const { return m_bytes_written; }

  protected:
    /// Its mode, SIGINT caught again, the keys typed meanwhile, and the size; what the
    /// renderer knew forgotten: all of it when the size changed, else the cells, and the
    /// cursor's position asked for.
    TakeBack reclaim() override;
    /// Waits for the cursor report asked for at the take-back, up to its time limit.
    TakeBack await_position() override;

  private:
    int mode_change_when(const struct termios& to) const;
    void enter_raw();
    unsigned take_signal_events();
    bool notice_shows();
    bool poll_input(int wait_ms, bool& input);
    void query_size();
    TerminalSize window_size() const;
    void write_all(const std::string& bytes);
    void frame(const Screen& screen, const CursorState& cursor, int beeps, std::string& out);
    void ask_cursor_position();
    void await_report(int wait_ms);
    void end_report_wait();
    void clear_non_blocking() const;
    void take_typed_ahead();
    void reclaim_foreground() const;
    void sound_pending_beep();

    struct termios m_found_mode {};  // the terminal's own mode, as the system found it
    // Did the system's process group hold the terminal's foreground when a child got it?
    bool m_foreground_at_hand_over = false;
    // The renderer, the size, the notice, the keys read while waiting for a cursor report
    // or typed while a child ran, the beep.
    TerminalDisplay m_display;
    KeyDecoder m_decoder;
    // The cursor position asked for at a take-back: until its report has come, or its time
    // is up, what the terminal sends is held, so that no key is decoded from the report or
    // from what came after it.
    static constexpr int kReportTimeoutMs = 300;
    bool m_report_awaited = false;
    std::uint64_t m_report_deadline = 0;
    std::string m_report_bytes;  // what came meanwhile, the report's start perhaps
    TakeBack m_report;           // the position, once its report came
    // The descriptors whose open files are looked at after a child (one each): standard
    // input, and output and error where they are files of their own.
    std::vector<int> m_own_files;
    bool m_restored = false;
    std::uint64_t m_bytes_written = 0;
};

}  // namespace jx

#endif  // _WIN32
