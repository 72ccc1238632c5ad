#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "base/cp437.h"
#include "console/terminal_real.h"
#include "console/terminal_sequences.h"

namespace jx {

namespace {

// State the control handler and the crash path need: they may only touch these.
HANDLE g_in = INVALID_HANDLE_VALUE;
HANDLE g_out = INVALID_HANDLE_VALUE;
DWORD g_saved_in_mode = 0;
DWORD g_saved_out_mode = 0;
UINT g_saved_input_cp = 0;
UINT g_saved_output_cp = 0;
std::atomic<bool> g_modes_saved{false};
// The program's own modes are set (not a child's, not restored).
std::atomic<bool> g_program_modes{false};
// InputEvent bits the control handler noted, not yet taken.
std::atomic<unsigned> g_events{0};
// Ctrl+C presses that came as a control event, not as a key record: a console that turns
// the key into the event even with processed input off (and another program's Ctrl+C sent
// to the console) still types the key.
std::atomic<unsigned> g_ctrl_c_events{0};
// A child has the console: Ctrl+C and Ctrl+Break are its own.
std::atomic<bool> g_child_runs{false};
// Set to wake a wait on the input when the control handler noted something.
HANDLE g_wake = nullptr;
// Set once the console is restored: the handler of a closing console waits for it.
HANDLE g_restored = nullptr;
std::atomic<RealTerminal::CrashHook> g_crash_hook{nullptr};

// How long the handler of a closing console lets the program end before the system does.
constexpr DWORD kCloseGraceMs = 4000;

void write_raw(const char* bytes, DWORD size) {
    DWORD done = 0;
    while (size > 0 && WriteFile(g_out, bytes, size, &done, nullptr) && done > 0) {
        bytes += done;
        size -= done;
    }
}

// The console's plain state for a crash or a console given up without a screen, with ASCII
// characters designated; nothing allocated, for the crash path.
void write_plain_state() {
    write_raw(seq::kPlainState.data(), static_cast<DWORD>(seq::kPlainState.size()));
    write_raw(seq::kAsciiSet.data(), static_cast<DWORD>(seq::kAsciiSet.size()));
}

// The console as it was found; safe from the handler's thread and the crash path.
void restore_found_modes() {
    if (!g_modes_saved.load()) return;
    SetConsoleMode(g_in, g_saved_in_mode);
    SetConsoleMode(g_out, g_saved_out_mode);
    if (g_saved_input_cp != 0) SetConsoleCP(g_saved_input_cp);
    if (g_saved_output_cp != 0) SetConsoleOutputCP(g_saved_output_cp);
    g_program_modes.store(false);
}

void note_event(unsigned event) {
    g_events.fetch_or(event);
    if (g_wake != nullptr) SetEvent(g_wake);
}

BOOL WINAPI on_control(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            // Ctrl+C is a key; while a child runs it is the child's alone.
            if (!g_child_runs.load()) {
                g_ctrl_c_events.fetch_add(1);
                if (g_wake != nullptr) SetEvent(g_wake);
            }
            return TRUE;
        case CTRL_BREAK_EVENT:
            if (!g_child_runs.load()) note_event(kEventInterrupt);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The program ends as after a hang-up; the system ends the process once this
            // returns, so the handler waits for the console to be restored.
            note_event(kEventHangup);
            if (g_restored != nullptr) WaitForSingleObject(g_restored, kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

// A crash still leaves the console usable: the crash hook (which ends the child) first.
LONG WINAPI on_crash(EXCEPTION_POINTERS* /*info*/) {
    static std::atomic<bool> crashed{false};
    if (crashed.exchange(true)) return EXCEPTION_CONTINUE_SEARCH;
    if (RealTerminal::CrashHook hook = g_crash_hook.load()) hook();
    if (g_program_modes.load()) {
        write_plain_state();
        restore_found_modes();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() (a failed check, an exception nothing catches) goes past the exception filter.
void on_abort(int signo) {
    on_crash(nullptr);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

ConsoleKeyRecord key_record(const KEY_EVENT_RECORD& event) {
    ConsoleKeyRecord record;
    record.key_down = event.bKeyDown != FALSE;
    record.repeat_count = event.wRepeatCount;
    record.virtual_key = event.wVirtualKeyCode;
    record.virtual_scan = event.wVirtualScanCode;
    record.ch = static_cast<char16_t>(event.uChar.UnicodeChar);
    record.control_state = event.dwControlKeyState;
    return record;
}

// Milliseconds left of `timeout_ms` (-1: without limit) begun at `start`.
int time_left(int timeout_ms, std::uint64_t start, std::uint64_t now) {
    if (timeout_ms < 0) return -1;
    std::uint64_t spent = now - start;
    return spent >= static_cast<std::uint64_t>(timeout_ms) ? 0
                                                           : timeout_ms - static_cast<int>(spent);
}

}  // namespace

RealTerminal::RealTerminal(CharsetMode mode, Converters converters) {
    g_in = GetStdHandle(STD_INPUT_HANDLE);
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (g_in == INVALID_HANDLE_VALUE || g_in == nullptr || g_out == INVALID_HANDLE_VALUE ||
        g_out == nullptr) {
        throw NotATerminal();
    }
    if (!GetConsoleMode(g_in, &g_saved_in_mode) || !GetConsoleMode(g_out, &g_saved_out_mode)) {
        throw NotATerminal();
    }
    g_saved_input_cp = GetConsoleCP();
    g_saved_output_cp = GetConsoleOutputCP();
    g_modes_saved.store(true);
    m_display.use_charset("UTF-8", mode, converters);
    if (g_wake == nullptr) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_restored == nullptr) g_restored = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_restored != nullptr) ResetEvent(g_restored);
    if (!enter_program_modes()) {
        restore_found_modes();
        g_modes_saved.store(false);
        throw NotATerminal();
    }
    // Without the handler Ctrl+Break and the close end the process at once, as they would
    // anyway: there is nothing better to do when it cannot be installed.
    m_cell_output = !console_draws_sequences();
    SetConsoleCtrlHandler(on_control, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    std::signal(SIGABRT, on_abort);
    query_size();
}

void RealTerminal::set_crash_hook(CrashHook hook) { g_crash_hook.store(hook); }

// UTF-8 both ways, escape sequences drawn, the keyboard as records: no line editing, no
// echo, Ctrl+C not turned into a signal, window size changes reported. Quick edit and
// insert mode stay as the user has them. A console without virtual terminal processing
// (before Windows 10 1809) cannot be drawn on: false.
bool RealTerminal::enter_program_modes() {
    const DWORD out_mode = g_saved_out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                           ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    const DWORD in_mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
                          (g_saved_in_mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
    if (!SetConsoleMode(g_out, out_mode) || !SetConsoleMode(g_in, in_mode)) return false;
    // The output is UTF-8 throughout; without that code page nothing beyond ASCII shows.
    if (!SetConsoleOutputCP(CP_UTF8)) return false;
    SetConsoleCP(CP_UTF8);  // keys come as UTF-16 records, whatever this says
    g_program_modes.store(true);
    return true;
}

RealTerminal::~RealTerminal() {
    if (!m_restored) {
        if (!m_cell_output) write_plain_state();
        restore_found_modes();
    }
    g_modes_saved.store(false);
    if (g_restored != nullptr) SetEvent(g_restored);
}

void RealTerminal::write_all(const std::string& bytes) {
    write_raw(bytes.data(), static_cast<DWORD>(bytes.size()));
    m_bytes_written += bytes.size();
}

// The window, not the buffer behind it, is the terminal's size; 80x25 when it tells none.
TerminalSize RealTerminal::window_size() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(g_out, &info) && info.srWindow.Bottom >= info.srWindow.Top &&
        info.srWindow.Right >= info.srWindow.Left) {
        return TerminalSize{info.srWindow.Bottom - info.srWindow.Top + 1,
                            info.srWindow.Right - info.srWindow.Left + 1};
    }
    return TerminalSize{};
}

void RealTerminal::query_size() { m_display.set_size(window_size()); }

// Does the console act on escape sequences? One that only says it does stores them as
// text: the cursor moves on over a colour reset written where it stands.
bool RealTerminal::console_draws_sequences() {
    CONSOLE_SCREEN_BUFFER_INFO before;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!GetConsoleScreenBufferInfo(g_out, &before)) return true;
    static constexpr char kProbe[] = "\x1b[m";
    write_raw(kProbe, sizeof kProbe - 1);
    if (!GetConsoleScreenBufferInfo(g_out, &after)) return true;
    const bool moved = after.dwCursorPosition.X != before.dwCursorPosition.X ||
                       after.dwCursorPosition.Y != before.dwCursorPosition.Y;
    if (moved) SetConsoleCursorPosition(g_out, before.dwCursorPosition);
    return !moved;
}

// The screen drawn through the console's cells: the rows that differ from what it shows,
// written whole, then the cursor. The cell's colours are the console's own attribute bits
// (blue 1, green 2, red 4, bright 8; the background four bits up); blinking cannot be shown
// this way and is left out rather than shown as a bright background.
void RealTerminal::present_cells(const Screen& screen, const CursorState& cursor) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(g_out, &info)) return;
    const int rows = std::min(m_display.rows(), Screen::kRows);
    const int cols = std::min(m_display.cols(), Screen::kCols);
    int first = 0;
    int last = -1;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            const std::size_t at = static_cast<std::size_t>((row - 1) * Screen::kCols + col - 1);
            if (m_cells_known && m_cells_shown[at] == screen.cell(row, col)) continue;
            if (first == 0) first = row;
            last = row;
            break;
        }
    }
    if (first != 0) {
        std::vector<CHAR_INFO> cells;
        cells.reserve(static_cast<std::size_t>((last - first + 1) * cols));
        for (int row = first; row <= last; ++row) {
            for (int col = 1; col <= cols; ++col) {
                const Cell cell = screen.cell(row, col);
                CHAR_INFO out{};
                out.Char.UnicodeChar =
                    is_blank_glyph(cell.ch) ? L' ' : static_cast<WCHAR>(cp437_to_unicode(cell.ch));
                out.Attributes = static_cast<WORD>(cell.attr & 0x7F);
                cells.push_back(out);
                m_cells_shown[static_cast<std::size_t>((row - 1) * Screen::kCols + col - 1)] = cell;
            }
        }
        SMALL_RECT region{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + first - 1),
                          static_cast<SHORT>(info.srWindow.Left + cols - 1),
                          static_cast<SHORT>(info.srWindow.Top + last - 1)};
        const COORD size{static_cast<SHORT>(cols), static_cast<SHORT>(last - first + 1)};
        if (WriteConsoleOutputW(g_out, cells.data(), size, COORD{0, 0}, &region)) {
            m_cells_known = true;
        } else {
            m_cells_known = false;
        }
    }
    CONSOLE_CURSOR_INFO shape{cursor.shape == CursorState::Shape::kHalfBlock ? 50UL : 25UL,
                              cursor.visible ? TRUE : FALSE};
    SetConsoleCursorInfo(g_out, &shape);
    if (cursor.visible) {
        const COORD at{static_cast<SHORT>(info.srWindow.Left + std::min(cursor.col, cols) - 1),
                       static_cast<SHORT>(info.srWindow.Top + std::min(cursor.row, rows) - 1)};
        SetConsoleCursorPosition(g_out, at);
    }
}

void RealTerminal::present(const Screen& screen, const CursorState& cursor, int beeps) {
    if (m_cell_output) {
        present_cells(screen, cursor);
        if (m_display.beep_sounds(beeps, now_ms())) write_raw("\a", 1);
        return;
    }
    std::string out;
    m_display.frame(screen, cursor, beeps, now_ms(), out);
    if (!out.empty()) write_all(out);
}

std::uint64_t RealTerminal::now_ms() { return GetTickCount64(); }

unsigned RealTerminal::take_events() {
    unsigned events = g_events.exchange(0);
    if (m_resized) {
        m_resized = false;
        query_size();
        events |= kEventResize;
    }
    return events;
}

bool RealTerminal::must_end() { return (g_events.load() & kEventHangup) != 0; }

bool RealTerminal::notice_shows() { return m_display.too_small(); }

// Appends the Ctrl+C presses that came as control events, unless the notice shows.
void RealTerminal::take_ctrl_c_events(std::vector<Key>& keys, std::size_t first) {
    const unsigned presses = g_ctrl_c_events.exchange(0);
    if (presses == 0 || notice_shows()) return;
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(first), presses,
                Key::character(chr::kCtrlC));
}

// Waits up to `wait_ms` (-1: without limit) for console input or the control handler;
// `input` tells whether records are waiting. Returns kEventHangup when the console cannot be
// waited on any more.
unsigned RealTerminal::wait_for(int wait_ms, bool& input) {
    input = false;
    HANDLE handles[2] = {g_in, g_wake};
    const DWORD count = g_wake != nullptr ? 2 : 1;
    const DWORD timeout = wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms);
    DWORD got = WaitForMultipleObjects(count, handles, FALSE, timeout);
    if (got == WAIT_FAILED) return kEventHangup;
    if (got != WAIT_OBJECT_0) return 0;
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(g_in, &waiting)) return kEventHangup;
    input = waiting > 0;
    return 0;
}

// Reads up to `at_most` of the records that are waiting: keys appended (each as often as it
// repeats), a size change noted, `pressed` set when a key went down.
unsigned RealTerminal::take_records(std::vector<Key>& keys, bool& pressed, DWORD at_most) {
    INPUT_RECORD records[kRecordsAtOnce];
    DWORD got = 0;
    at_most = std::min<DWORD>(at_most, kRecordsAtOnce);
    if (!ReadConsoleInputW(g_in, records, at_most, &got)) return kEventHangup;
    for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
            m_resized = true;
            continue;
        }
        if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, menu
        WinKeyResult result = m_reader.translate(key_record(records[i].Event.KeyEvent));
        pressed = pressed || result.pressed;
        if (result.dropped) m_display.note_dropped();
        keys.insert(keys.end(), static_cast<std::size_t>(result.count), result.key);
    }
    return 0;
}

unsigned RealTerminal::read_input(int timeout_ms, std::vector<Key>& keys) {
    const std::size_t first = keys.size();
    if (m_display.hand_on_early_keys(keys, [this] { return notice_shows(); })) timeout_ms = 0;
    const std::uint64_t start = now_ms();
    for (;;) {
        unsigned events = take_events();
        take_ctrl_c_events(keys, first);
        if (events != 0 || keys.size() > first) return events;
        bool input = false;
        events = wait_for(time_left(timeout_ms, start, now_ms()), input);
        if (events != 0) return events;
        if (input) {
            // Keys go by the size when they are read: typed while the notice shows, they
            // are dropped, but Q quits.
            bool pressed = false;
            events = take_records(keys, pressed);
            if (events != 0) return events;
            if (m_resized) query_size();
            if (notice_shows()) m_display.drop_hidden_keys(keys, first);
        }
        if (keys.size() > first || m_resized || g_events.load() != 0 ||
            g_ctrl_c_events.load() != 0) {
            continue;
        }
        if (timeout_ms >= 0 && now_ms() - start >= static_cast<std::uint64_t>(timeout_ms)) {
            return 0;
        }
    }
}

// Looks at the first waiting record without taking it when it types a key; a record that
// types nothing is taken, and `pressed` tells whether it was a key going down (a lone
// Shift). Returns kEventHangup when the console cannot be read.
unsigned RealTerminal::look_at_first_record(bool& pressed) {
    pressed = false;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!PeekConsoleInputW(g_in, &record, 1, &got)) return kEventHangup;
    if (got == 0) return 0;
    if (record.EventType == KEY_EVENT) {
        WinKeyReader probe = m_reader;
        if (probe.translate(key_record(record.Event.KeyEvent)).count > 0) {
            pressed = true;
            return 0;
        }
    }
    std::vector<Key> none;
    return take_records(none, pressed, 1);
}

unsigned RealTerminal::wait_input(int timeout_ms, bool& ready) {
    if (notice_shows()) {
        return m_display.wait_while_hidden(
            ready, [&](std::vector<Key>& typed) { return read_input(timeout_ms, typed); });
    }
    ready = m_display.has_early_keys() || g_ctrl_c_events.load() != 0;
    if (ready) return 0;
    const std::uint64_t start = now_ms();
    for (;;) {
        unsigned events = take_events();
        if (events != 0) return events;
        int wait = time_left(timeout_ms, start, now_ms());
        if (timeout_ms >= 0 && wait == 0) return 0;
        bool input = false;
        events = wait_for(wait, input);
        if (events != 0) return events;
        if (g_ctrl_c_events.load() != 0) {
            ready = true;
            return 0;
        }
        while (input) {
            bool pressed = false;
            events = look_at_first_record(pressed);
            if (events != 0) return events;
            if (pressed) {
                ready = true;
                return 0;
            }
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(g_in, &waiting)) return kEventHangup;
            input = waiting > 0;
        }
    }
}

void RealTerminal::hand_over(const Screen& screen, const CursorState& cursor, int beeps) {
    // The frame, then the child starts with ASCII characters, plain colours and the cursor
    // shown as an underline, in the console's own modes and code pages: one write where the
    // console takes escape sequences.
    if (m_cell_output) {
        present(screen, cursor, beeps);
        SetConsoleTextAttribute(g_out, 0x07);
        CONSOLE_CURSOR_INFO shape{25, TRUE};
        SetConsoleCursorInfo(g_out, &shape);
    } else {
        std::string out;
        m_display.frame(screen, cursor, beeps, now_ms(), out);
        m_display.renderer().ensure_ascii_set(out);
        out += seq::kResetColours;
        out += seq::kUnderlineCursor;
        out += seq::kShowCursor;
        write_all(out);
    }
    g_child_runs.store(true);
    restore_found_modes();
}

// Puts character keys back into the console's input as key records, for the child.
void RealTerminal::give_back(const std::vector<Key>& keys) {
    std::vector<INPUT_RECORD> records;
    for (Key key : keys) {
        if (key.is_extended()) continue;
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        const char32_t code = key.ch < 0x20 ? key.ch : cp437_to_unicode(key.ch);
        record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(code);
        records.push_back(record);
    }
    DWORD written = 0;
    if (!records.empty()) {
        WriteConsoleInputW(g_in, records.data(), static_cast<DWORD>(records.size()), &written);
    }
}

// The console's modes set again; what the child left is read from the console itself: the
// window's size and the cursor's place in it. Keys typed while it ran wait as records.
TakeBack RealTerminal::reclaim() {
    g_child_runs.store(false);
    // A console that refuses the modes now is going away: its close is the hang-up.
    enter_program_modes();
    TakeBack back;
    back.size_changed = m_display.take_back_size(window_size());
    m_cells_known = false;
    if (back.size_changed) return back;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(g_out, &info)) {
        const int row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
        const int col = info.dwCursorPosition.X - info.srWindow.Left + 1;
        if (row >= 1 && col >= 1) {
            back.position_known = true;
            back.row = std::min(row, Screen::kRows);
            back.col = std::min(col, Screen::kCols);
        }
    }
    return back;
}

void RealTerminal::restore(const Screen& screen) {
    if (m_restored) return;
    if (m_cell_output) {
        SetConsoleTextAttribute(g_out, 0x07);
        CONSOLE_CURSOR_INFO shape{25, TRUE};
        SetConsoleCursorInfo(g_out, &shape);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(g_out, &info)) {
            const int row = std::min(screen.row(), std::min(m_display.rows(), Screen::kRows));
            const int col = std::min(screen.col(), Screen::kCols);
            SetConsoleCursorPosition(g_out, COORD{static_cast<SHORT>(info.srWindow.Left + col - 1),
                                                  static_cast<SHORT>(info.srWindow.Top + row - 1)});
        }
    } else {
        std::string out;
        m_display.renderer().finish(screen, out);
        write_all(out);
    }
    restore_found_modes();
    m_restored = true;
    if (g_restored != nullptr) SetEvent(g_restored);
}

}  // namespace jx
