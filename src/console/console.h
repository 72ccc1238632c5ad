// The console's nine operations over the screen model, a terminal and the keyboard queue.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/colour.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace jx {

/// The text console. Output reaches the terminal whenever the console is about to wait
/// (a line, a timed wait, the sleep of a polling loop, a child, the end), in one write per
/// wait. Every step looks at the signals; the keyboard is read by key polls and waits, and
/// by the other steps at most once a millisecond.
class Console {
  public:
    /// A key poll never waits. It sends what was drawn once that has been held this long, so
    /// that a screen redrawn right after its poll (the clock) reaches the terminal as one
    /// change, not as a clear and a repaint, while a loop that only polls still shows.
    static constexpr int kPollHoldMs = 25;
    /// Steps other than key polls and waits read the keyboard at most this often.
    static constexpr int kReadIntervalMs = 1;

    explicit Console(Terminal& terminal);

    void clear_screen();
    /// Colours by their `Colour` names or numbers: error 5 when the foreground is outside
    /// 0-31 or the background outside 0-15.
    void set_colour(int foreground, int background);
    void print_text(std::string_view text);
    void print_line(std::string_view text);
    void tab_to(int column);
    /// Shows "? ", edits a line and returns its value; Ctrl+C breaks off the program.
    std::string input_line();
    /// The next key without waiting: "" when none, one character, or 0 and a scan code.
    std::string poll_key();
    /// Waits `seconds` seconds in ticks of 1/18.2 s, less when a key is pressed (the key
    /// stays queued); 0 or less waits for a key only.
    void wait_seconds(int seconds);
    /// Routes Ctrl+S to `handler`, run between two steps, from now on.
    void trap_ctrl_s(std::function<void()> handler);

    /// Takes in what the terminal has sent, then runs the Ctrl+S handler if a press is
    /// pending and acts on a Ctrl+Break. Every console operation starts with this; the
    /// dispatcher calls it between screens.
    void between_steps();
    /// Runs the Ctrl+S handler if a press is pending and acts on a Ctrl+Break, without
    /// reading the terminal, so that keys typed ahead stay there for a child program. The
    /// file, directory and child operations start with this: a press taken in by the line,
    /// poll or wait before them has its handler run first.
    void run_pending();
    /// Sends everything drawn so far to the terminal.
    void flush();
    /// Called by the break before it waits, to close every open file.
    void set_close_files(std::function<void()> close_files) {
        m_close_files = std::move(close_files);
    }
    /// Work that may wait until the screen is out and the console is about to block for input
    /// (the write-out of disk buffers asked for at the start-up): run then, every time.
    void set_idle_work(std::function<void()> work) { m_idle_work = std::move(work); }

    /// Runs `child` with the terminal handed over to it, then takes the terminal back; the
    /// print position is where the child left the cursor, read when a print first needs it. A
    /// hang-up or SIGTERM that came meanwhile ends the program then, as at any other step.
    void run_child(const std::function<void()>& child);

    /// Waits for one key press, first discarding keys already typed, then showing the screen.
    void wait_any_key();

    /// The sleep of a key-polling loop whose passes change nothing on the screen: sends what
    /// was drawn, then waits without a time limit until there is something to act on: a key
    /// (queued for the next poll), a trapped Ctrl+S or a break (acted on by the next step), a
    /// hang-up or SIGTERM (the end). A resize repaints the screen and the sleep goes on. It
    /// returns at once when a key is queued or a press or a break is pending.
    void wait_for_input();

    /// The screen model. Its print position is where a child left the cursor once the
    /// terminal has answered: the answer is waited for here when it is still to come.
    Screen& screen() {
        m_terminal.settle_position(m_screen);
        return m_screen;
    }
    const Screen& screen() const { return m_screen; }

    /// Number of ticks `wait_seconds(seconds)` waits.
    static long ticks_for(int seconds);

  private:
    void take_in_arrivals(bool read_keyboard);
    void note_drawn();
    unsigned read_terminal(int timeout_ms);
    void before_blocking();
    void handle_events(unsigned events);
    [[noreturn]] void do_break();
    Key next_edit_key();
    bool key_arrived() const;

    Terminal& m_terminal;
    Screen m_screen;
    CursorState m_cursor;
    std::deque<Key> m_queue;
    std::function<void()> m_close_files;
    std::function<void()> m_idle_work;

    // Ctrl+S trap.
    std::function<void()> m_handler;
    bool m_trap_armed = false;
    std::atomic<bool> m_trap_pending{false};
    bool m_handler_running = false;
    bool m_break_pending = false;
    bool m_breaking = false;  // the break is closing the files and waiting for its key

    // When a step next reads the keyboard.
    std::uint64_t m_next_read_ms = 0;

    // Drawn and not yet sent: since when.
    bool m_dirty = false;
    std::uint64_t m_dirty_since = 0;
};

}  // namespace jx
