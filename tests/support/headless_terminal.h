// A terminal without a display for the tests: scripted keys on a virtual clock, and the
// screen as it was last presented.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace jx {

/// Thrown when the system waits for a key and the script has none left.
class ScriptExhausted : public std::runtime_error {
  public:
    ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

class HeadlessTerminal : public Terminal {
  public:
    /// Scripts character keys, the first `delay_ms` after the previous scripted input
    /// arrived (or after now), the rest right after it.
    void type(std::string_view chars, std::uint64_t delay_ms = 0);
    /// Scripts one key.
    void press(Key key, std::uint64_t delay_ms = 0);
    /// Scripts an event (`InputEvent` bits) such as a break from outside.
    void raise(unsigned events, std::uint64_t delay_ms = 0);
    /// Is scripted input still waiting to arrive?
    bool script_pending() const { return !m_script.empty(); }

    void present(const Screen& screen, const CursorState& cursor, int beeps) override;
    unsigned read_input(int timeout_ms, std::vector<Key>& keys) override;
    unsigned wait_input(int timeout_ms, bool& ready) override;
    /// A scripted event that is due and next in the script stands for a signal.
    unsigned take_events() override;
    std::uint64_t now_ms() override { return m_now; }
    /// Presents the screen; the child reads the keys that are waiting in the terminal when it
    /// starts.
    void hand_over(const Screen& screen, const CursorState& cursor, int beeps) override;
    void give_back(const std::vector<Key>& keys) override {
        given_back.insert(given_back.end(), keys.begin(), keys.end());
    }

    /// Moves the virtual clock on.
    void advance(std::uint64_t ms) { m_now += ms; }

    const Screen& shown() const { return m_shown; }
    const CursorState& cursor() const { return m_cursor; }
    int presents() const { return m_presents; }
    int beeps() const { return m_beeps; }
    int hand_overs() const { return m_hand_overs; }
    /// How many times the system waited for the cursor position a take-back asked for.
    int position_waits() const { return m_position_waits; }

    /// One look of the console at the keyboard: a read or a wait, with its time limit (-1:
    /// none) and the virtual times it started and ended.
    struct InputCall {
        enum class Kind { kRead, kWait };
        Kind kind;
        int timeout_ms;
        std::uint64_t from_ms;
        std::uint64_t to_ms;
    };
    /// Keeps `input_calls` and `present_times` from now on (off, a long run's memory stays
    /// flat).
    bool keep_log = false;
    /// Every read and wait while the log is kept, in order (signal checks are not kept).
    std::vector<InputCall> input_calls;
    /// The virtual time of every present while the log is kept.
    std::vector<std::uint64_t> present_times;

    /// What the next take-back reports. The position in it is asked for at the take-back and
    /// answered when the system waits for it, as a real terminal's answer comes later.
    TakeBack next_take_back;
    /// Keys handed back to the terminal for a child.
    std::vector<Key> given_back;
    /// Keys a child program read from the terminal.
    std::vector<Key> child_input;

  protected:
    TakeBack reclaim() override;
    TakeBack await_position() override;

  private:
    bool advance_to_input(int timeout_ms);
    InputCall* log_input(InputCall::Kind kind, int timeout_ms);

    struct Entry {
        std::uint64_t delay_ms;
        bool is_key;
        Key key;
        unsigned events;
    };

    std::deque<Entry> m_script;
    std::uint64_t m_now = 0;
    std::uint64_t m_last_arrival = 0;
    Screen m_shown;
    CursorState m_cursor;
    int m_presents = 0;
    int m_beeps = 0;
    int m_hand_overs = 0;
    int m_position_waits = 0;
};

}  // namespace jx
