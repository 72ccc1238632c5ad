// What every real terminal keeps of its display, whatever system it runs on: the renderer
// and the size it draws for, the notice that asks for a larger window and the keys it
// drops, the keys read early and kept for the next read, and the beep that a burst of
// refusals sounds once. Portable: the terminal that owns it reads the size, the clock and
// the keys from its system and hands them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "console/charset_codec.h"
#include "console/glyph_table.h"
#include "console/key.h"
#include "console/renderer.h"
#include "console/terminal.h"

namespace jx {

/// Thrown when standard input or output is not a terminal that can be drawn on.
class NotATerminal : public std::runtime_error {
  public:
    NotATerminal() : std::runtime_error("standard input and output must be a terminal") {}
};

/// A window's size in character cells.
struct TerminalSize {
    int rows = Screen::kRows;
    int cols = Screen::kCols;
};

class TerminalDisplay {
  public:
    /// Characters drawn in `codeset` (or in plain ASCII when `mode` says so), and the same
    /// set told for the lines written to standard error.
    void use_charset(const std::string& codeset, CharsetMode mode, Converters converters);
    Renderer& renderer() { return m_renderer; }
    const Renderer& renderer() const { return m_renderer; }
    /// What the terminal shows beyond ASCII on a line written to standard error.
    const TerminalText& text_shown() const { return m_text_shown; }

    /// The window's size as the system reports it; the renderer draws for it.
    void set_size(TerminalSize size);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    /// The size read again after a child: what the renderer knew is forgotten, all of it
    /// when the size changed (true), else the cells.
    bool take_back_size(TerminalSize size);

    /// Is the window too small, so that the notice asking for a larger one is drawn?
    bool too_small() const { return m_renderer.too_small(); }
    /// Drops the keys from `first` on, typed while the notice shows: no key acts on a screen
    /// the user cannot see. Q (or q), typed once the notice is on the terminal, quits: throws
    /// ProgramExit with code 1, the code of Q at the main menu.
    void drop_hidden_keys(std::vector<Key>& keys, std::size_t first) const;

    /// Keeps keys read before their time (by a wait, or while a child ran) for the next read.
    void keep_early_keys(const std::vector<Key>& keys);
    bool has_early_keys() const { return !m_early_keys.empty(); }
    /// Hands the kept keys on to `keys`, unless `notice_shows()` (asked only when keys are
    /// kept) says they are hidden; either way they are kept no longer. True when keys were
    /// handed on.
    template <typename NoticeShows>
    bool hand_on_early_keys(std::vector<Key>& keys, NoticeShows notice_shows) {
        if (m_early_keys.empty()) return false;
        const bool shown = !notice_shows();
        if (shown) keys.insert(keys.end(), m_early_keys.begin(), m_early_keys.end());
        m_early_keys.clear();
        return shown;
    }

    /// A wait while the notice shows: what `read_input` reads (into the vector it is given)
    /// is dropped and ends no wait; keys come back only when the window grew meanwhile, and
    /// they stay for whatever reads next (`ready` tells whether any did). Returns the events
    /// `read_input` returned.
    template <typename ReadInput>
    unsigned wait_while_hidden(bool& ready, ReadInput read_input) {
        std::vector<Key> typed;
        const unsigned events = read_input(typed);
        keep_early_keys(typed);
        ready = !typed.empty();
        return events;
    }

    /// Characters were dropped from the input: a beep is due.
    void note_dropped() { m_beep_pending = true; }
    bool beep_pending() const { return m_beep_pending; }
    /// Does a frame with `beeps` beeps, at `now_ms`, sound one? A burst of refusals sounds one
    /// beep, not a string of them, the characters dropped from the input included; the
    /// dropped characters' beep is due no longer either way.
    bool beep_sounds(int beeps, std::uint64_t now_ms);
    /// The bytes that bring the display in line with `screen` and `cursor`, with the beep of
    /// `beeps` beeps if it sounds.
    void frame(const Screen& screen, const CursorState& cursor, int beeps, std::uint64_t now_ms,
               std::string& out);

  private:
    bool starts_burst(std::uint64_t now_ms);

    Renderer m_renderer;
    TerminalText m_text_shown;
    int m_rows = 0;
    int m_cols = 0;
    std::vector<Key> m_early_keys;  // keys read early, for the next read
    bool m_beep_pending = false;    // characters were dropped from the input: a beep is due
    // Refusals closer together than this are one burst: one beep.
    static constexpr std::uint64_t kBurstGapMs = 100;
    bool m_refused_before = false;
    std::uint64_t m_last_refusal_ms = 0;  // when a beep was last due
};

}  // namespace jx
