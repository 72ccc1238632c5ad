#include "console/console.h"

#include <cmath>

#include "base/errors.h"
#include "console/line_field.h"

namespace jx {

namespace {

constexpr double kTicksPerSecond = 18.2065;

}  // namespace

Console::Console(Terminal& terminal) : m_terminal(terminal) {}

long Console::ticks_for(int seconds) {
    // 18 ticks a second plus a fifth of the seconds, a remainder of 3 or 4 rounding up.
    return 18L * seconds + seconds / 5 + (seconds % 5 >= 3 ? 1 : 0);
}

// Reads the terminal, waiting up to `timeout_ms` (-1: without limit): the keys it sent go
// into the keyboard queue (a trapped Ctrl+S only marks its handler pending); returns the
// events that came with them.
unsigned Console::read_terminal(int timeout_ms) {
    if (timeout_ms != 0) before_blocking();
    std::vector<Key> keys;
    unsigned events = m_terminal.read_input(timeout_ms, keys);
    m_next_read_ms = m_terminal.now_ms() + kReadIntervalMs;
    for (Key key : keys) {
        if (m_trap_armed && key == Key::character(chr::kCtrlS) && key.trappable) {
            m_trap_pending = true;
            continue;
        }
        m_queue.push_back(key);
    }
    return events;
}

// Sends the screen and does the work that waited for the console to have nothing to do.
void Console::before_blocking() {
    if (!m_idle_work) return;
    flush();
    m_idle_work();
}

// Acts on what arrived besides keys.
void Console::handle_events(unsigned events) {
    if (events & (kEventHangup | kEventTerminate)) {
        throw ProgramExit{(events & kEventHangup) ? 129 : 143};
    }
    if (events & kEventInterrupt) m_break_pending = true;
    if (events & kEventResize) flush();
}

// Takes in what has come: the signals always, the keyboard when asked to or when it was
// last read a millisecond ago or more.
void Console::take_in_arrivals(bool read_keyboard) {
    if (read_keyboard || m_terminal.now_ms() >= m_next_read_ms) {
        handle_events(read_terminal(0));
    } else {
        handle_events(m_terminal.take_events());
    }
}

void Console::between_steps() {
    take_in_arrivals(false);
    run_pending();
}

void Console::run_pending() {
    if (m_breaking) return;  // the break's own closing of the files is no step
    if (m_break_pending) do_break();
    while (m_trap_pending && !m_handler_running && m_handler) {
        m_trap_pending = false;
        m_handler_running = true;
        try {
            m_handler();
        } catch (...) {
            m_handler_running = false;
            throw;
        }
        m_handler_running = false;
    }
}

void Console::flush() {
    m_dirty = false;
    m_terminal.present(m_screen, m_cursor, m_screen.take_beeps());
}

// Notes that something was drawn that the terminal does not show yet.
void Console::note_drawn() {
    if (m_dirty) return;
    m_dirty = true;
    m_dirty_since = m_terminal.now_ms();
}

void Console::clear_screen() {
    between_steps();
    m_terminal.drop_position();  // a clear puts the print position itself
    note_drawn();
    m_screen.clear();
}

void Console::set_colour(int foreground, int background) {
    between_steps();
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
        raise_error(kIllegalFunctionCall);
    }
    m_screen.set_attr(make_attr(foreground, background));
}

void Console::print_text(std::string_view text) {
    between_steps();
    m_terminal.settle_position(m_screen);
    note_drawn();
    m_screen.print_text(text);
}

void Console::print_line(std::string_view text) {
    between_steps();
    m_terminal.settle_position(m_screen);
    note_drawn();
    m_screen.print_line(text);
}

void Console::tab_to(int column) {
    between_steps();
    m_terminal.settle_position(m_screen);
    note_drawn();
    m_screen.tab_to(column);
}

std::string Console::poll_key() {
    take_in_arrivals(m_queue.empty());
    run_pending();
    if (m_queue.empty()) {
        if (m_dirty && m_terminal.now_ms() - m_dirty_since >= kPollHoldMs) flush();
        return {};
    }
    Key key = m_queue.front();
    m_queue.pop_front();
    if (!key.is_extended()) return std::string(1, static_cast<char>(key.ch));
    return std::string{'\0', static_cast<char>(key.scan)};
}

void Console::wait_seconds(int seconds) {
    between_steps();
    flush();
    const bool unlimited = seconds <= 0;
    const auto duration_ms = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(ticks_for(seconds)) * 1000.0 / kTicksPerSecond));
    const std::uint64_t deadline = m_terminal.now_ms() + (unlimited ? 0 : duration_ms);
    for (;;) {
        int timeout = -1;
        if (!unlimited) {
            std::uint64_t now = m_terminal.now_ms();
            if (now >= deadline) return;
            timeout = static_cast<int>(deadline - now);
        }
        // The key is left where it is: for the next poll or line, or for a child or
        // whatever reads the terminal after the program. With the trap armed it has to be
        // read, since it may be the trapped Ctrl+S, which never stays for anyone: it is
        // marked pending and its handler runs before the next operation. Other keys then
        // wait in the queue, and a child gets them back where the terminal allows it.
        bool ready = false;
        before_blocking();
        handle_events(m_terminal.wait_input(timeout, ready));
        if (ready && m_trap_armed) {
            handle_events(read_terminal(0));
        }
        if (ready || m_break_pending) return;
    }
}

void Console::trap_ctrl_s(std::function<void()> handler) {
    between_steps();
    m_handler = std::move(handler);
    m_trap_armed = true;
}

void Console::wait_any_key() {
    m_queue.clear();
    // Throw away what was typed before, in the terminal too, and only then show the prompt:
    // a key typed once the prompt can be seen is the key it waits for.
    for (;;) {
        std::vector<Key> typed;
        unsigned events = m_terminal.read_input(0, typed);
        if (events & (kEventHangup | kEventTerminate)) handle_events(events);
        if (typed.empty() && events == 0) break;
    }
    flush();
    before_blocking();
    for (;;) {
        std::vector<Key> keys;
        unsigned events = m_terminal.read_input(-1, keys);
        if (events & (kEventHangup | kEventTerminate)) handle_events(events);
        if (events & kEventResize) flush();
        if (!keys.empty() || (events & kEventInterrupt)) return;
    }
}

void Console::wait_for_input() {
    flush();
    while (m_queue.empty() && !m_trap_pending && !m_break_pending) {
        handle_events(read_terminal(-1));
    }
}

// Ends the program after Ctrl+C at a line prompt or a Ctrl+Break.
void Console::do_break() {
    m_break_pending = false;
    m_breaking = true;
    m_queue.clear();
    m_cursor.visible = false;
    m_terminal.settle_position(m_screen);
    m_screen.print_text("*Break*");
    if (m_close_files) m_close_files();
    m_screen.new_line();
    m_screen.print_text("Press any key to return to system");
    wait_any_key();
    m_screen.new_line();
    flush();
    throw ProgramExit{0};
}

// Takes the next key for the editor, waiting for one.
Key Console::next_edit_key() {
    while (m_queue.empty()) {
        unsigned events = read_terminal(-1);
        handle_events(events);
        if (m_break_pending) return Key::character(chr::kCtrlC);
    }
    Key key = m_queue.front();
    m_queue.pop_front();
    return key;
}

// Is a key there without waiting: queued with the keys already read (a break counts, as the
// Ctrl+C it stands for)? The terminal is not asked again: a key typed alone costs no extra
// system call, and a paste comes in reads of many keys each.
bool Console::key_arrived() const { return !m_queue.empty() || m_break_pending; }

std::string Console::input_line() {
    between_steps();
    m_terminal.settle_position(m_screen);
    // The field takes its keys from the queue (a break as Ctrl+C), sends the screen through
    // the console and ends the program through the console's break.
    struct Host : LineFieldHost {
        Console& console;
        explicit Host(Console& owner) : console(owner) {}
        Key next_key() override { return console.next_edit_key(); }
        bool key_arrived() const override { return console.key_arrived(); }
        void flush() override { console.flush(); }
        [[noreturn]] void break_off() override { console.do_break(); }
    };
    Host host(*this);
    return edit_line_field(m_screen, m_cursor, host);
}

void Console::run_child(const std::function<void()>& child) {
    // Keys still in the terminal stay there for the child; keys the console already took
    // (the one that ended a wait, say) are handed back to the terminal where it allows.
    run_pending();
    std::vector<Key> queued(m_queue.begin(), m_queue.end());
    m_queue.clear();
    if (!queued.empty()) m_terminal.give_back(queued);
    m_terminal.settle_position(m_screen);  // the child starts where the last one stopped
    m_cursor.visible = true;
    m_cursor.shape = CursorState::Shape::kUnderline;
    m_cursor.row = m_screen.row();
    m_cursor.col = m_screen.col();
    m_dirty = false;
    m_terminal.hand_over(m_screen, m_cursor, m_screen.take_beeps());
    struct TakeBackGuard {
        Console& console;
        ~TakeBackGuard() {
            console.m_terminal.take_back(console.m_screen);
            console.m_cursor.visible = false;
        }
    };
    {
        TakeBackGuard guard{*this};
        child();
    }
    // A hang-up or SIGTERM that cut the wait for the child short ends the program now.
    handle_events(m_terminal.take_events());
}

}  // namespace jx
