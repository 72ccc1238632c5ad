#include "console/terminal_display.h"

#include "base/errors.h"

namespace jx {

void TerminalDisplay::use_charset(const std::string& codeset, CharsetMode mode,
                                  Converters converters) {
    m_renderer.set_glyphs(GlyphTable::for_terminal(codeset, mode, converters));
    m_text_shown = terminal_text_for(codeset, mode, converters);
}

void TerminalDisplay::set_size(TerminalSize size) {
    m_rows = size.rows;
    m_cols = size.cols;
    m_renderer.set_size(size.rows, size.cols);
}

bool TerminalDisplay::take_back_size(TerminalSize size) {
    const bool changed = size.rows != m_rows || size.cols != m_cols;
    set_size(size);
    if (changed) {
        m_renderer.forget_terminal();
    } else {
        m_renderer.forget_cells();
    }
    return changed;
}

void TerminalDisplay::drop_hidden_keys(std::vector<Key>& keys, std::size_t first) const {
    bool quit = false;
    if (m_renderer.notice_shown()) {
        for (std::size_t i = first; i < keys.size(); ++i) {
            if (keys[i] == Key::character('Q') || keys[i] == Key::character('q')) quit = true;
        }
    }
    keys.resize(first);
    if (quit) throw ProgramExit{1};
}

void TerminalDisplay::keep_early_keys(const std::vector<Key>& keys) {
    m_early_keys.insert(m_early_keys.end(), keys.begin(), keys.end());
}

bool TerminalDisplay::beep_sounds(int beeps, std::uint64_t now_ms) {
    const bool sounds = (beeps > 0 || m_beep_pending) && starts_burst(now_ms);
    m_beep_pending = false;
    return sounds;
}

void TerminalDisplay::frame(const Screen& screen, const CursorState& cursor, int beeps,
                            std::uint64_t now_ms, std::string& out) {
    m_renderer.render(screen, cursor, out);
    if (beep_sounds(beeps, now_ms)) out += '\a';
}

// Does a refusal now start a burst of its own? Input comes in pieces (a paste is read as
// the terminal hands it on), so refusals closer together than kBurstGapMs are one burst,
// which sounded its beep at its start.
bool TerminalDisplay::starts_burst(std::uint64_t now_ms) {
    const bool starts = !m_refused_before || now_ms - m_last_refusal_ms >= kBurstGapMs;
    m_refused_before = true;
    m_last_refusal_ms = now_ms;
    return starts;
}

}  // namespace jx
