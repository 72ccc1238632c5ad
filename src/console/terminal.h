// What the console needs of a display and keyboard: the real terminal or a headless one.
#pragma once

#include <cstdint>
#include <vector>

#include "console/key.h"
#include "console/screen.h"

namespace jx {

/// The visible cursor: hidden, or an underline or lower-half block at a cell.
struct CursorState {
    enum class Shape { kUnderline, kHalfBlock };
    bool visible = false;
    Shape shape = Shape::kUnderline;
    int row = 1;
    int col = 1;  ///< 81 shows on column 80 (pending wrap)
};

/// Things that arrive besides keys, as bits of `read_input`'s result.
enum InputEvent : unsigned {
    kEventInterrupt = 1u,  ///< Ctrl+Break (SIGINT from outside)
    kEventHangup = 2u,     ///< the terminal went away
    kEventTerminate = 4u,  ///< SIGTERM
    kEventResize = 8u,     ///< the terminal changed size; the display must be repainted
};

/// What the terminal looks like after a child program gave it back, as a terminal finds it.
struct TakeBack {
    bool size_changed = false;
    bool position_known = false;
    /// The position was asked for and its answer is still on its way: `await_position`
    /// gives it.
    bool position_asked = false;
    int row = 1;  ///< where the child left the cursor, 1-based
    int col = 1;
};

/// A display and keyboard the console draws on and reads from.
class Terminal {
  public:
    virtual ~Terminal() = default;

    /// Brings the display in line with `screen` and `cursor` and sounds `beeps` beeps, in
    /// one write.
    virtual void present(const Screen& screen, const CursorState& cursor, int beeps) = 0;
    /// Waits up to `timeout_ms` (-1: without limit) for input, appends the keys that came
    /// and returns the `InputEvent` bits of anything else.
    virtual unsigned read_input(int timeout_ms, std::vector<Key>& keys) = 0;
    /// Waits up to `timeout_ms` for input without taking it: `ready` tells whether some
    /// came; it stays in the terminal for whatever reads next. Returns `InputEvent` bits.
    virtual unsigned wait_input(int timeout_ms, bool& ready) = 0;
    /// The `InputEvent` bits of what arrived besides keys (signals), without looking at the
    /// keyboard and without waiting: cheap enough for every step.
    virtual unsigned take_events() = 0;
    /// Milliseconds on a monotonic clock.
    virtual std::uint64_t now_ms() = 0;
    /// Brings the display in line with `screen` and `cursor`, as `present` does, and gives
    /// the terminal to a child program (its own mode, the cursor shown), in one write.
    virtual void hand_over(const Screen& screen, const CursorState& cursor, int beeps) = 0;
    /// Puts keys that were taken but not used back into the terminal's input, for the child
    /// about to start, where the terminal allows it; otherwise they are dropped.
    virtual void give_back(const std::vector<Key>& keys) { (void)keys; }
    /// Takes the terminal back from a child program, which may have drawn anything on it,
    /// and brings `screen` in line with what the terminal now shows. The one place that
    /// knows what a child leaves: every cell is the child's until the system writes it, the
    /// print position is where the child left the cursor (a new line from row 25, which the
    /// text window never reaches); a terminal whose size changed is cleared.
    /// The print position may come later: the terminal is asked for it at once and its
    /// answer read when something needs it (`settle_position`), so that a frame which does
    /// not need it is not held up.
    void take_back(Screen& screen);
    /// Is the print position where the child left the cursor still to be given to the screen?
    bool position_pending() const { return m_position_pending; }
    /// Gives `screen` the print position where the child left the cursor, when it is still
    /// to come: waits for the terminal's answer (a short time at most). For a print at the
    /// print position.
    void settle_position(Screen& screen);
    /// The child's cursor position is not needed any more (the screen was cleared); its
    /// answer is still taken out of the input when it comes.
    void drop_position() { m_position_pending = false; }

  protected:
    /// The terminal's own part of taking back: its mode and input its own again, what it
    /// knew of its display forgotten, and what it found.
    virtual TakeBack reclaim() = 0;
    /// Waits for the cursor position asked for by `reclaim` (`position_asked`): what came.
    virtual TakeBack await_position() { return {}; }

  private:
    bool m_position_pending = false;
};

}  // namespace jx
