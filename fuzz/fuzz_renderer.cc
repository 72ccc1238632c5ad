// The renderer. A screen model is changed by any sequence of printing, colours, positions,
// clears, scrolls and cell writes, with frames rendered between them, programs that draw on
// the terminal, size changes and the final hand-back. Every byte the renderer sends is one
// of its own escape sequences, a line feed of a scroll, or the glyph of a cell in UTF-8: no
// byte of the content becomes a control or an escape sequence. A terminal emulator fed the
// output shows, after every frame, each cell of the model with its glyph and colours, what
// a program left in the cells the system has not written since (moved with the scrolls),
// and the cursor where the model has it; a frame repeated unchanged sends nothing.
#include <fuzzer/FuzzedDataProvider.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "fuzz_check.h"

namespace jx::fuzz {
namespace {

// Turns a 3-bit colour of a cell's attribute into the terminal's palette index. The two number
// blue and red the other way round, so bits 0 and 2 swap places: 1 becomes 4, 6 becomes 3, and 0,
// 2, 5 and 7 stay.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The glyph of every code page 437 byte.
const std::set<char32_t>& glyphs() {
    static const std::set<char32_t> set = [] {
        std::set<char32_t> out;
        for (int b = 0; b < 256; ++b) out.insert(cp437_to_unicode(static_cast<std::uint8_t>(b)));
        return out;
    }();
    return set;
}

// Checks that `out` is made of the renderer's own sequences and glyphs only.
void check_bytes(const std::string& out, bool uses_dec = false) {
    auto whole = [&] { return "output \"" + escaped(out) + "\""; };
    bool in_region = false;  // between ESC [1;24r and ESC [r
    bool may_feed = false;   // right after ESC [24H or a line feed within the region
    // The header has no increment: each branch below steps over exactly what it recognised, so a
    // sequence is judged whole and its parameters are never taken for text.
    for (std::size_t i = 0; i < out.size();) {
        auto byte = static_cast<std::uint8_t>(out[i]);
        if (byte == 0x1b && i + 2 < out.size() && out[i + 1] == '(') {
            // The G0 character set: ASCII again, or the DEC special graphics set (which a
            // UTF-8 table never asks for).
            JX_CHECK(out[i + 2] == 'B' || (out[i + 2] == '0' && uses_dec),
                     "a foreign character set \"" + escaped(out.substr(i, 3)) + "\" in " + whole());
            may_feed = false;
            i += 3;
            continue;
        }
        if (byte == 0x1b) {
            JX_CHECK(i + 1 < out.size() && out[i + 1] == '[',
                     "a bare Esc at " + std::to_string(i) + " in " + whole());
            // A control sequence is read by its grammar: parameter bytes 0x30 to 0x3F,
            // intermediate bytes 0x20 to 0x2F, then one final byte. For ESC [2 q that gives
            // parameters 2, one space as intermediate and the final byte q.
            std::size_t at = i + 2;
            std::string params, intermediates;
            while (at < out.size() && out[at] >= 0x30 && out[at] <= 0x3F) params += out[at++];
            while (at < out.size() && out[at] >= 0x20 && out[at] <= 0x2F)
                intermediates += out[at++];
            JX_CHECK(at < out.size() && out[at] >= 0x40 && out[at] <= 0x7E,
                     "an unfinished sequence at " + std::to_string(i) + " in " + whole());
            const char final_byte = out[at];
            // Both tests also pass for empty parameters, which leave the terminal its defaults.
            // The moves along a row take one number at most, while positions and colours may hold
            // several separated by semicolons.
            const bool digits = params.find_first_not_of("0123456789") == std::string::npos;
            const bool numbers = params.find_first_not_of("0123456789;") == std::string::npos;
            bool known = false;
            switch (final_byte) {
                case 'H':
                    known = intermediates.empty() && numbers &&
                            std::count(params.begin(), params.end(), ';') <= 1;
                    break;
                case 'G':
                case 'C':
                case 'D':
                    known = intermediates.empty() && digits;
                    break;
                case 'm':
                    known = intermediates.empty() && numbers;
                    break;
                case 'J':
                    known = intermediates.empty() && params == "2";
                    break;
                case 'r':
                    known = intermediates.empty() && (params.empty() || params == "1;24");
                    break;
                case 'l':
                case 'h':
                    known = intermediates.empty() && params == "?25";
                    break;
                case 'q':
                    known =
                        intermediates == " " && (params == "0" || params == "2" || params == "4");
                    break;
                default:
                    break;
            }
            JX_CHECK(known, "a foreign sequence \"" + escaped(out.substr(i, at + 1 - i)) +
                                "\" in " + whole());
            // The region flag outlives other sequences, but the permission for line feeds is
            // worked out anew after each one: ESC [24H inside the region grants it, and a colour
            // or ESC [24;1H withdraws it.
            if (final_byte == 'r') in_region = !params.empty();
            may_feed = in_region && final_byte == 'H' && params == "24";
            i = at + 1;
            continue;
        }
        if (byte == '\n') {
            // The permission is left standing here, so ESC [24H followed by three line feeds is
            // accepted as a scroll by three rows.
            JX_CHECK(may_feed,
                     "a line feed outside a scroll at " + std::to_string(i) + " in " + whole());
            ++i;
            continue;
        }
        may_feed = false;
        JX_CHECK(byte >= 0x20 && byte != 0x7F, "control byte " + std::to_string(byte) + " at " +
                                                   std::to_string(i) + " in " + whole());
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const Utf8Char character = decode_utf8(out, i);
        JX_CHECK(character.status == Utf8Status::kValid,
                 "broken UTF-8 at " + std::to_string(i) + " in " + whole());
        const char32_t code = character.code;
        // Well-formed UTF-8 can still carry a control: C2 85 decodes to U+0085. The lower bound
        // refuses that range whatever the glyph set holds.
        JX_CHECK(code >= 0xA0 && glyphs().count(code),
                 "code point " + std::to_string(code) + " is no glyph, in " + whole());
        i += character.length;
    }
}

// A cell as the emulator shows it.
struct Shown {
    std::array<std::uint32_t, 2> chars{};
    // An index into the palette, or -1 for the default colour and for one given as RGB, so that
    // default and palette black (0) compare as different.
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false, italic = false;
    int underline = 0;
    bool operator==(const Shown&) const = default;
};

int index_of(const VTermColor& colour, bool foreground) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    return colour.indexed.idx;
}

std::string describe(const Shown& shown) {
    return "U+" + std::to_string(shown.chars[0]) + " fg " + std::to_string(shown.fg) + " bg " +
           std::to_string(shown.bg) + (shown.blink ? " blink" : "") + (shown.bold ? " bold" : "") +
           (shown.reverse ? " reverse" : "") + (shown.underline ? " underline" : "");
}

// The emulated terminal: libvterm with a record of what the output asked of it.
class Emulator {
  public:
    Emulator(int rows, int cols) : m_rows(rows), m_cols(cols) {
        m_vt = vterm_new(rows, cols);
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_set_callbacks(m_screen, &kCallbacks, this);
        vterm_screen_set_unrecognised_fallbacks(m_screen, &kFallbacks, this);
        vterm_screen_reset(m_screen, 1);
    }
    ~Emulator() { vterm_free(m_vt); }
    // The class owns the libvterm handle and libvterm holds a pointer to this object; a copy would
    // free the handle twice and its callbacks would report to the first emulator.
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Feeds bytes from the system (strict) or from a program (anything it may do).
    void feed(const std::string& bytes, bool strict) {
        // Both fields are set before the write because the callbacks run inside it. Clearing the
        // complaint ties a failure to these bytes; with strict off, complain() records nothing,
        // yet cursor visibility and shape are still followed.
        m_strict = strict;
        m_complaint.clear();
        vterm_input_write(m_vt, bytes.data(), bytes.size());
        JX_CHECK(m_complaint.empty(), m_complaint + " from \"" + escaped(bytes) + "\"");
    }
    void resize(int rows, int cols) {
        m_rows = rows;
        m_cols = cols;
        vterm_set_size(m_vt, rows, cols);
    }
    Shown cell(int row, int col) const {
        VTermScreenCell vc{};
        vterm_screen_get_cell(m_screen, VTermPos{row - 1, col - 1}, &vc);
        Shown out;
        // When the first character is 0 the second is forced to 0 too, so that leftovers in it
        // cannot make two empty cells differ.
        out.chars = {vc.chars[0], vc.chars[0] ? vc.chars[1] : 0};
        out.fg = index_of(vc.fg, true);
        out.bg = index_of(vc.bg, false);
        out.bold = vc.attrs.bold;
        out.blink = vc.attrs.blink;
        out.reverse = vc.attrs.reverse;
        out.italic = vc.attrs.italic;
        out.underline = vc.attrs.underline;
        return out;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
        return pos;
    }
    bool cursor_visible() const { return m_cursor_visible; }
    int cursor_shape() const { return m_cursor_shape; }
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

  private:
    // Visibility and shape are recorded for the cursor checks, and blinking is let through, since
    // a cursor style sets it along with the shape. A change to another property, such as the title
    // or the alternate screen, is a complaint.
    static int on_prop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Emulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->m_cursor_visible = value->boolean != 0;
        } else if (prop == VTERM_PROP_CURSORSHAPE) {
            self->m_cursor_shape = value->number;
        } else if (prop != VTERM_PROP_CURSORBLINK) {
            self->complain("terminal property " + std::to_string(prop) + " set");
        }
        return 1;
    }
    static int on_bell(void* user) {
        static_cast<Emulator*>(user)->complain("a bell");
        return 1;
    }
    static int on_control(unsigned char control, void* user) {
        static_cast<Emulator*>(user)->complain("unknown control " + std::to_string(control));
        return 1;
    }
    static int on_csi(const char*, const long[], int, const char*, char command, void* user) {
        static_cast<Emulator*>(user)->complain(std::string("unknown CSI ") + command);
        return 1;
    }
    static int on_osc(const char*, std::size_t, void* user) {
        static_cast<Emulator*>(user)->complain("an OSC string");
        return 1;
    }
    static int on_dcs(const char*, std::size_t, void* user) {
        static_cast<Emulator*>(user)->complain("a DCS string");
        return 1;
    }
    void complain(const std::string& what) {
        if (m_strict && m_complaint.empty()) m_complaint = what;
    }

    // The entries go by position in libvterm's struct: on_prop is the fourth and on_bell the
    // fifth. The table is static, so its address stays valid for as long as an emulator uses it.
    static constexpr VTermScreenCallbacks kCallbacks = {nullptr,  nullptr, nullptr, &on_prop,
                                                        &on_bell, nullptr, nullptr, nullptr};
    // Called for input libvterm does not handle itself. The third entry, for plain escape
    // sequences, is empty, so those raise no complaint here; check_bytes() refuses them in the
    // system's output.
    static constexpr VTermParserCallbacks kFallbacks = {nullptr, &on_control, nullptr, &on_csi,
                                                        &on_osc, &on_dcs,     nullptr};

    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_rows, m_cols;
    bool m_strict = true;
    std::string m_complaint;
    bool m_cursor_visible = true;
    int m_cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
};

// The model, the renderer, the emulator, and what a program left in each cell.
class Session {
  public:
    explicit Session(FuzzedDataProvider& in) : m_in(in) {}

    void run() {
        // At most 399 steps run, which bounds the time a long input takes. The last frame and
        // hand-back follow in either case; if no bytes are left, the provider yields its lowest
        // values, here a hidden underline cursor at 1,1.
        int steps = 0;
        while (m_in.remaining_bytes() > 0 && ++steps < 400) step();
        render();
        finish();
    }

  private:
    void step() {
        const std::uint64_t scrolls = m_screen.scroll_count();
        switch (m_in.ConsumeIntegralInRange(0, 13)) {
            case 0:
                m_screen.print_char(m_in.ConsumeIntegral<std::uint8_t>());
                break;
            case 1:
                m_screen.print_text(m_in.ConsumeRandomLengthString(120));
                break;
            case 2:
                m_screen.set_attr(m_in.ConsumeIntegral<std::uint8_t>());
                break;
            case 3: {
                // Rows 0 and 26 and columns 0, 81 and 82 lie outside the 25 by 80 screen, and the
                // check at the end of step() must hold after them too. The row is drawn in its own
                // statement because C++ leaves the order of function arguments open, and one input
                // must give one run.
                int row = m_in.ConsumeIntegralInRange(0, 26);
                m_screen.set_position(row, m_in.ConsumeIntegralInRange(0, 82));
                break;
            }
            case 4:
                m_screen.clear();
                break;
            case 5:
                m_screen.scroll_window();
                break;
            case 6:
                m_screen.new_line();
                break;
            case 7:
                m_screen.tab_to(m_in.ConsumeIntegralInRange(-3, 200));
                break;
            case 8: {
                int row = m_in.ConsumeIntegralInRange(1, Screen::kRows);
                int col = m_in.ConsumeIntegralInRange(1, Screen::kCols);
                auto ch = m_in.ConsumeIntegral<std::uint8_t>();
                m_screen.set_cell(row, col, Cell{ch, m_in.ConsumeIntegral<std::uint8_t>()});
                break;
            }
            case 9:
            case 10:
                render();
                break;
            case 11:
                run_program();
                break;
            case 12:
                resize();
                break;
            default:
                finish();
                break;
        }
        // The record is moved after the step. run_program() fills it before its last new_line(),
        // so a scroll caused there shifts the new record as well.
        follow_scrolls(m_screen.scroll_count() - scrolls);
        JX_CHECK(m_screen.row() >= 1 && m_screen.row() <= Screen::kRows && m_screen.col() >= 1 &&
                     m_screen.col() <= Screen::kCols + 1,
                 "print position " + std::to_string(m_screen.row()) + "," +
                     std::to_string(m_screen.col()));
    }

    // Moves what a program left along with the text window's scrolls.
    void follow_scrolls(std::uint64_t count) {
        // After as many scrolls as the window has rows, the record of the window is empty and
        // further rounds would change nothing; the limit keeps a large count cheap.
        for (std::uint64_t n = 0; n < count && n < Screen::kWindowRows; ++n) {
            // Goes from the top down, as each row is read from the one below before that is
            // overwritten. Row 25 is not part of the window and keeps its record.
            for (int row = 1; row < Screen::kWindowRows; ++row) {
                for (int col = 1; col <= Screen::kCols; ++col) left(row, col) = left(row + 1, col);
            }
            for (int col = 1; col <= Screen::kCols; ++col) left(Screen::kWindowRows, col).reset();
        }
    }

    // What a program left at a 1-based position, or nothing if that is not known. Row 2, column 1
    // is entry 80.
    std::optional<Shown>& left(int row, int col) {
        return m_left[static_cast<std::size_t>((row - 1) * Screen::kCols + (col - 1))];
    }

    void present(const std::string& out) {
        check_bytes(out);
        m_emulator.feed(out, true);
    }

    // A frame, checked against the emulator.
    void render() {
        CursorState cursor;
        cursor.visible = m_in.ConsumeBool();
        cursor.shape =
            m_in.ConsumeBool() ? CursorState::Shape::kHalfBlock : CursorState::Shape::kUnderline;
        cursor.row = m_in.ConsumeIntegralInRange(1, Screen::kRows);
        cursor.col = m_in.ConsumeIntegralInRange(1, Screen::kCols + 1);
        std::string out;
        m_renderer.render(m_screen, cursor, out);
        present(out);
        // The same frame again changes nothing, so it sends nothing.
        std::string again;
        m_renderer.render(m_screen, cursor, again);
        JX_CHECK(again.empty(), "a repeated frame sent \"" + escaped(again) + "\"");
        // Even on a terminal that is too small the output was checked byte by byte and the
        // repeated frame had to be empty; only the cells and the cursor go unchecked.
        if (m_renderer.too_small()) return;
        check_cells();
        auto where = [&] {
            return "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.col);
        };
        JX_CHECK(m_emulator.cursor_visible() == cursor.visible, where() + " visibility wrong");
        if (!cursor.visible) return;
        VTermPos pos = m_emulator.cursor();
        // A cursor on row 25 stands on row 24 of an 80x24 terminal.
        JX_CHECK(pos.row + 1 == std::min(cursor.row, m_emulator.rows()) &&
                     pos.col + 1 == std::min(cursor.col, Screen::kCols),
                 where() + " shown at " + std::to_string(pos.row + 1) + "," +
                     std::to_string(pos.col + 1));
        int shape = cursor.shape == CursorState::Shape::kHalfBlock
                        ? VTERM_PROP_CURSORSHAPE_BLOCK
                        : VTERM_PROP_CURSORSHAPE_UNDERLINE;
        JX_CHECK(m_emulator.cursor_shape() == shape, where() + " has the wrong shape");
    }

    // The rows the terminal has: all 25, or 24 on an 80x24 terminal.
    void check_cells() {
        const int rows = std::min(Screen::kRows, m_emulator.rows());
        for (int row = 1; row <= rows; ++row) {
            for (int col = 1; col <= Screen::kCols; ++col) {
                const Shown shown = m_emulator.cell(row, col);
                auto where = [&] {
                    return "cell " + std::to_string(row) + "," + std::to_string(col) + " shows " +
                           describe(shown);
                };
                if (m_screen.is_foreign(row, col)) {
                    // With no record the cell is skipped, for instance after a size change or
                    // after a program on a terminal too small for the screen.
                    if (const auto& want = left(row, col)) {
                        JX_CHECK(shown == *want, where() + ", the program left " + describe(*want));
                    }
                    continue;
                }
                const Cell cell = m_screen.cell(row, col);
                auto model = [&] {
                    return where() + ", the model has byte " + std::to_string(cell.ch) +
                           " attribute " + std::to_string(cell.attr);
                };
                // For attribute 0x1E the background is bits 4 to 6, which hold 1 and map to
                // palette index 4. A default background reads as -1 and fails, so black too has to
                // be sent as a colour.
                const int bg = kAnsi[(cell.attr >> 4) & 7];
                JX_CHECK(shown.bg == bg && !shown.reverse, model());
                // A blank glyph has no ink, so its foreground and blinking are not compared, and
                // both an erased cell and a written space will do.
                if (is_blank_glyph(cell.ch)) {
                    JX_CHECK(shown.chars[0] == 0 || (shown.chars[0] == ' ' && shown.chars[1] == 0),
                             model());
                    continue;
                }
                // Bit 3 moves the colour to the bright half of the palette: 0x1E has 6 in the low
                // bits, which maps to 3, and 8 is added for 11. Bit 7 is blinking.
                const int fg = kAnsi[cell.attr & 7] + (cell.attr & 8);
                JX_CHECK(shown.chars[0] == cp437_to_unicode(cell.ch) && shown.chars[1] == 0,
                         model());
                JX_CHECK(shown.fg == fg && shown.blink == ((cell.attr & 0x80) != 0), model());
                // Brightness has to come from the palette index; bold would be a second way to say
                // it, and terminals differ in how they show it.
                JX_CHECK(!shown.bold && !shown.italic && shown.underline == 0, model());
            }
        }
    }

    // A program runs: the cursor is shown for it, it draws text in its own colours and
    // moves the cursor, and the terminal is taken back as the console does.
    void run_program() {
        CursorState cursor;
        cursor.visible = true;
        cursor.row = m_screen.row();
        cursor.col = m_screen.col();
        std::string out;
        m_renderer.render(m_screen, cursor, out);
        present(out);

        std::string drawn;
        // Reset, bold, italic, underline, blink and reverse, then red text, a green background,
        // bright yellow text and a bright blue background: attributes the renderer must not let
        // leak into its own cells.
        static constexpr int kSgr[] = {0, 1, 3, 4, 5, 7, 31, 42, 93, 104};
        for (int n = m_in.ConsumeIntegralInRange(0, 8); n > 0; --n) {
            switch (m_in.ConsumeIntegralInRange(0, 3)) {
                case 0: {
                    int row = m_in.ConsumeIntegralInRange(1, m_emulator.rows());
                    int col = m_in.ConsumeIntegralInRange(1, m_emulator.cols());
                    drawn += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
                    break;
                }
                case 1: {
                    int sgr = kSgr[m_in.ConsumeIntegralInRange(0, 9)];
                    drawn += "\x1b[" + std::to_string(sgr) + "m";
                    break;
                }
                case 2:
                    drawn += "\r\n";
                    break;
                default: {
                    std::string text = m_in.ConsumeRandomLengthString(60);
                    // Folds the text into 0x20 to 0x7E, so no Esc gets in and the sequences are
                    // only those built here: 0x1B is 27, which gives 0x3B, and 0xFF is 255, which
                    // leaves 65 and gives 0x61.
                    for (char& c : text)
                        c = static_cast<char>(0x20 + static_cast<std::uint8_t>(c) % 0x5F);
                    drawn += text;
                }
            }
        }
        m_emulator.feed(drawn, false);

        // The terminal comes back: the renderer forgets what it showed, every cell is the
        // program's until the system writes it, the position is where the program left it.
        m_renderer.forget_cells();
        m_screen.mark_foreign();
        const bool fits =
            m_emulator.rows() >= Screen::kWindowRows && m_emulator.cols() >= Screen::kCols;
        // The whole record is replaced, so nothing from an earlier program stays. On a 24-row
        // terminal row 25 gets no entry, and on one below 24 by 80 no cell does.
        for (int row = 1; row <= Screen::kRows; ++row) {
            for (int col = 1; col <= Screen::kCols; ++col) {
                left(row, col) = fits && row <= m_emulator.rows()
                                     ? std::optional<Shown>(m_emulator.cell(row, col))
                                     : std::nullopt;
            }
        }
        VTermPos pos = m_emulator.cursor();
        // The program's cursor is turned to 1-based and held to the screen: row 40 on a large
        // terminal becomes row 25, which is below the text window, so new_line() follows.
        m_screen.set_position(std::min(pos.row + 1, Screen::kRows),
                              std::min(pos.col + 1, Screen::kCols));
        if (m_screen.row() > Screen::kWindowRows) m_screen.new_line();
    }

    // The terminal changes size: what it showed is gone.
    void resize() {
        int rows = Screen::kRows, cols = Screen::kCols;
        if (m_in.ConsumeBool()) {
            rows = m_in.ConsumeIntegralInRange(1, 40);
            cols = m_in.ConsumeIntegralInRange(1, 120);
        }
        m_emulator.resize(rows, cols);
        m_renderer.set_size(rows, cols);
        // The model's cells may still be marked foreign; with their records gone they are skipped
        // until the system writes them or another program runs.
        for (auto& cell : m_left) cell.reset();
    }

    // The end: colours reset, the cursor shown as a block below the text.
    void finish() {
        std::string out;
        m_renderer.finish(m_screen, out);
        present(out);
        JX_CHECK(m_emulator.cursor_visible(), "cursor hidden at the end");
        if (m_renderer.too_small()) return;
        VTermPos pos = m_emulator.cursor();
        // The expected place is the model's print position, not a freely chosen cursor as in
        // render(). A position at column 81, after the last column, shows as column 80.
        JX_CHECK(
            pos.row + 1 == std::min(m_screen.row(), m_emulator.rows()) &&
                pos.col + 1 == std::min(m_screen.col(), Screen::kCols),
            "cursor left at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1));
    }

    FuzzedDataProvider& m_in;
    Screen m_screen;
    Renderer m_renderer;
    Emulator m_emulator{Screen::kRows, Screen::kCols};
    std::array<std::optional<Shown>, Screen::kRows * Screen::kCols> m_left{};
};

}  // namespace
}  // namespace jx::fuzz

// libFuzzer calls this once for each input. The session is built anew every time, so model,
// renderer and emulator carry nothing from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    jx::fuzz::Session(provider).run();
    return 0;
}
