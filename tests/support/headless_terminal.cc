/*
 * Plays a script of keys and events against a virtual clock, so that timed behaviour runs without
 * real delay and gives the same times on each run. The clock moves when the system waits or a test
 * advances it. An entry is due its delay after m_last_arrival, the time the entry before it was
 * taken out; reads, event checks and hand-overs take entries from the front. Presenting copies the
 * screen, so later drawing does not change what shown() returns.
 */
#include "support/headless_terminal.h"

namespace jx {

void HeadlessTerminal::type(std::string_view chars, std::uint64_t delay_ms) {
    // With nothing queued the first delay counts from now; otherwise it counts from the arrival of
    // the entry before it.
    if (m_script.empty()) m_last_arrival = m_now;
    for (char c : chars) {
        m_script.push_back({delay_ms, true, Key::character(static_cast<std::uint8_t>(c)), 0});
        delay_ms = 0;
    }
}

void HeadlessTerminal::press(Key key, std::uint64_t delay_ms) {
    if (m_script.empty()) m_last_arrival = m_now;
    m_script.push_back({delay_ms, true, key, 0});
}

void HeadlessTerminal::raise(unsigned events, std::uint64_t delay_ms) {
    if (m_script.empty()) m_last_arrival = m_now;
    m_script.push_back({delay_ms, false, Key{}, events});
}

void HeadlessTerminal::present(const Screen& screen, const CursorState& cursor, int beeps) {
    m_shown = screen;
    m_cursor = cursor;
    ++m_presents;
    m_beeps += beeps;
    if (keep_log) present_times.push_back(m_now);
}

// Moves the clock to the next scripted input if it is due within the wait (true), or to
// the end of the wait (false).
bool HeadlessTerminal::advance_to_input(int timeout_ms) {
    if (m_script.empty()) {
        // A wait without a limit could not end with an empty script, so the test is told instead
        // of hanging.
        if (timeout_ms < 0) throw ScriptExhausted();
        m_now += static_cast<std::uint64_t>(timeout_ms);
        return false;
    }
    // With the last arrival at 100, a delay of 50, the clock at 120 and a wait of 20, the entry is
    // due at 150: the clock stops at 140 and nothing arrives.
    std::uint64_t due = m_last_arrival + m_script.front().delay_ms;
    if (due > m_now) {
        if (timeout_ms >= 0 && due > m_now + static_cast<std::uint64_t>(timeout_ms)) {
            m_now += static_cast<std::uint64_t>(timeout_ms);
            return false;
        }
        m_now = due;
    }
    return true;
}

// Notes a read or wait that starts now, when the log is kept.
HeadlessTerminal::InputCall* HeadlessTerminal::log_input(InputCall::Kind kind, int timeout_ms) {
    if (!keep_log) return nullptr;
    input_calls.push_back({kind, timeout_ms, m_now, m_now});
    // The pointer holds until the next call is logged, as the vector may then move its entries.
    return &input_calls.back();
}

// Delivers what the script has due by the end of the wait.
unsigned HeadlessTerminal::read_input(int timeout_ms, std::vector<Key>& keys) {
    InputCall* call = log_input(InputCall::Kind::kRead, timeout_ms);
    bool due = advance_to_input(timeout_ms);
    if (call != nullptr) call->to_ms = m_now;
    if (!due) return 0;
    unsigned events = 0;
    while (!m_script.empty() && m_last_arrival + m_script.front().delay_ms <= m_now) {
        Entry entry = m_script.front();
        m_script.pop_front();
        // The next delay runs from this reading, not from when the entry was due; undelayed keys
        // therefore come in the same read.
        m_last_arrival = m_now;
        if (entry.is_key) {
            keys.push_back(entry.key);
        } else {
            events |= entry.events;
            break;  // an event is reported on its own
        }
    }
    return events;
}

// Tells whether input comes within the wait, leaving it to be read.
unsigned HeadlessTerminal::wait_input(int timeout_ms, bool& ready) {
    InputCall* call = log_input(InputCall::Kind::kWait, timeout_ms);
    ready = advance_to_input(timeout_ms);
    if (call != nullptr) call->to_ms = m_now;
    return 0;
}

unsigned HeadlessTerminal::take_events() {
    // A key in front holds back an event behind it, which keeps the script's order.
    if (m_script.empty() || m_script.front().is_key) return 0;
    if (m_last_arrival + m_script.front().delay_ms > m_now) return 0;
    unsigned events = m_script.front().events;
    m_script.pop_front();
    m_last_arrival = m_now;
    return events;
}

void HeadlessTerminal::hand_over(const Screen& screen, const CursorState& cursor, int beeps) {
    present(screen, cursor, beeps);
    ++m_hand_overs;
    // Keys handed back go before the script's due keys, as the system had already read them.
    child_input.insert(child_input.end(), given_back.begin(), given_back.end());
    given_back.clear();
    while (!m_script.empty() && m_script.front().is_key &&
           m_last_arrival + m_script.front().delay_ms <= m_now) {
        child_input.push_back(m_script.front().key);
        m_script.pop_front();
        m_last_arrival = m_now;
    }
}

TakeBack HeadlessTerminal::reclaim() {
    // A size change is reported at once; otherwise the position is only asked for here and
    // await_position() brings the answer.
    if (next_take_back.size_changed) return next_take_back;
    return TakeBack{.position_asked = true};
}

TakeBack HeadlessTerminal::await_position() {
    ++m_position_waits;
    return next_take_back;
}

}  // namespace jx
