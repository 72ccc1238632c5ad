// The renderer's output for each kind of terminal, read back by libvterm: UTF-8, a Latin-1
// terminal (its bytes read as Latin-1), an ASCII one and plain ASCII, with the DEC special
// graphics set where the glyph table asks for it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/glyph_table.h"
#include "console/renderer.h"
#include "support/pty_session.h"

namespace jx {
namespace {

// A libvterm screen of 80 columns and 25 rows (or `rows`). A Latin-1 terminal's bytes are
// read as Latin-1: each byte of 128 or more is that code point (libvterm itself reads only
// UTF-8 or ASCII).
class Emulator {
  public:
    explicit Emulator(bool latin1, int rows = Screen::kRows) : m_latin1(latin1), m_rows(rows) {
        m_vt = vterm_new(rows, Screen::kCols);
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_set_callbacks(m_screen, &kCallbacks, this);
        vterm_screen_reset(m_screen, 1);
    }
    ~Emulator() { vterm_free(m_vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) {
        std::string input;
        for (char c : bytes) {
            auto byte = static_cast<std::uint8_t>(c);
            if (m_latin1 && byte >= 0x80) {
                append_utf8(input, byte);
            } else {
                input += c;
            }
        }
        vterm_input_write(m_vt, input.data(), input.size());
    }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(m_screen, VTermPos{row - 1, col - 1}, &cell);
        return cell;
    }
    char32_t glyph(int row, int col) const {
        VTermScreenCell shown = cell(row, col);
        return shown.chars[0] == 0 ? U' ' : shown.chars[0];
    }
    // An indexed colour, -1 for the terminal's default or a direct colour.
    static int index(const VTermColor& colour, bool background) {
        bool is_default =
            background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour);
        return VTERM_COLOR_IS_INDEXED(&colour) && !is_default ? colour.indexed.idx : -1;
    }
    int foreground(int row, int col) const { return index(cell(row, col).fg, false); }
    int background(int row, int col) const { return index(cell(row, col).bg, true); }
    std::string text(int row, int col, int length) const {
        std::string out;
        for (int c = col; c < col + length; ++c) append_utf8(out, glyph(row, c));
        return out;
    }
    bool cursor_visible() const { return m_cursor_visible; }
    int rows() const { return m_rows; }
    // The cursor's row and column, 1-based.
    std::pair<int, int> cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
        return {pos.row + 1, pos.col + 1};
    }

  private:
    static int termprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<Emulator*>(user)->m_cursor_visible = value->boolean != 0;
        }
        return 1;
    }
    static constexpr VTermScreenCallbacks kCallbacks = {
        nullptr, nullptr, nullptr, &Emulator::termprop, nullptr, nullptr, nullptr, nullptr,
    };

    bool m_latin1;
    int m_rows;
    bool m_cursor_visible = true;
    VTerm* m_vt;
    VTermScreen* m_screen;
};

// What libvterm shows for a byte of the DEC special graphics set.
char32_t dec_shown(char byte) {
    static std::array<char32_t, 128> known{};
    auto& shown = known[static_cast<std::uint8_t>(byte) & 0x7F];
    if (shown == 0) {
        Emulator scratch(false);
        scratch.feed(std::string("\x1b(0") + byte);
        shown = scratch.glyph(1, 1);
    }
    return shown;
}

// What a terminal of `table`'s kind shows for code page 437 byte `ch`.
char32_t shown(const GlyphTable& table, bool latin1, std::uint8_t ch) {
    const Glyph& glyph = table[ch];
    if (glyph.dec()) return dec_shown(glyph.bytes[0]);
    auto first = static_cast<std::uint8_t>(glyph.bytes[0]);
    if (glyph.size == 1) return first < 0x80 || latin1 ? first : U'\uFFFD';
    char32_t code_point = first & (0x7F >> glyph.size);
    for (int i = 1; i < glyph.size; ++i) {
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(glyph.bytes[i]) & 0x3F);
    }
    return code_point;
}

void put(Screen& screen, int row, int col, std::string_view cp437, std::uint8_t attr = 0x07) {
    for (char c : cp437) screen.set_cell(row, col++, Cell{static_cast<std::uint8_t>(c), attr});
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One kind of terminal: the glyph table the renderer draws with and how its bytes are read.
struct Kind {
    const char* name;
    GlyphTable table;
    bool latin1;
};

const Kind& latin1_kind() {
    static const Kind kind{"Latin-1", GlyphTable::for_codeset("ISO-8859-1"), true};
    return kind;
}
const Kind& ascii_locale_kind() {
    static const Kind kind{"ASCII locale", GlyphTable::for_codeset("ANSI_X3.4-1968"), false};
    return kind;
}
const Kind& ascii_mode_kind() {
    static const Kind kind{"--ascii", GlyphTable::ascii(), false};
    return kind;
}
const Kind& utf8_kind() {
    static const Kind kind{"UTF-8", GlyphTable::utf8(), false};
    return kind;
}

// Where the emulator shows something else than the model through the table: another
// glyph, a background that is not the explicit colour (black is never the terminal's
// default), or for a glyph that is not blank another foreground or blinking.
// Only the rows the emulator has are compared.
std::string mismatch(const Screen& screen, const Emulator& emulator, const Kind& kind) {
    for (int row = 1; row <= std::min(Screen::kRows, emulator.rows()); ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            if (screen.is_foreign(row, col)) continue;
            Cell want = screen.cell(row, col);
            char32_t expected = shown(kind.table, kind.latin1, want.ch);
            VTermScreenCell got = emulator.cell(row, col);
            const int fg = e2e::vterm_index_of_pc_colour(want.attr & 0x0F);
            const int bg = e2e::vterm_index_of_pc_colour((want.attr >> 4) & 0x07);
            std::string wrong;
            if (emulator.glyph(row, col) != expected) {
                wrong = "shows " + std::to_string(emulator.glyph(row, col));
            } else if (Emulator::index(got.bg, true) != bg) {
                wrong = "background " + std::to_string(Emulator::index(got.bg, true));
            } else if (!is_blank_glyph(want.ch) && Emulator::index(got.fg, false) != fg) {
                wrong = "foreground " + std::to_string(Emulator::index(got.fg, false));
            } else if (!is_blank_glyph(want.ch) &&
                       (got.attrs.blink != 0) != ((want.attr & 0x80) != 0)) {
                wrong = "blinking " + std::to_string(got.attrs.blink);
            } else if (got.attrs.bold != 0) {
                wrong = "bold";
            }
            if (!wrong.empty()) {
                return "cell " + std::to_string(row) + "," + std::to_string(col) + " char " +
                       std::to_string(want.ch) + " attr " + std::to_string(want.attr) + " " + wrong;
            }
        }
    }
    return "";
}

class RendererOnVterm : public ::testing::TestWithParam<const Kind*> {
  protected:
    RendererOnVterm() : emulator(GetParam()->latin1) { renderer.set_glyphs(GetParam()->table); }

    std::string frame() {
        std::string out;
        renderer.render(screen, cursor, out);
        emulator.feed(out);
        return out;
    }
    std::string mismatch() const { return jx::mismatch(screen, emulator, *GetParam()); }
    void follow_random_drawing(Emulator& sized, int rows);
    void show_random_pairs(int rows);

    Screen screen;
    CursorState cursor;
    Renderer renderer;
    Emulator emulator;
};

// A row of lines, boxes, letters, signs and control glyphs, as each terminal shows it.
TEST(RendererOnVtermGlyphs, EachKindOfTerminalShowsItsForms) {
    // ┌──┐ ╔══╗ café £°▒ ←[31m ☺ π ñü
    const std::string row =
        "\xDA\xC4\xC4\xBF \xC9\xCD\xCD\xBB caf\x82 \x9C\xF8\xB1 \x1B[31m \x01 "
        "\xE3 \xA4\x81";
    const std::pair<const Kind*, std::string> cases[] = {
        {&utf8_kind(), "┌──┐ ╔══╗ café £°▒ ←[31m ☺ π ñü"},
        {&latin1_kind(), "┌──┐ ┌──┐ café £°▒ <[31m o π ñü"},
        {&ascii_locale_kind(), "┌──┐ ┌──┐ cafe £°▒ <[31m o π nu"},
        {&ascii_mode_kind(), "+--+ +==+ cafe ?o# <[31m o ? nu"},
    };
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(kind->name);
        Screen screen;
        put(screen, 3, 5, row, make_attr(11, 0));
        Renderer renderer;
        renderer.set_glyphs(kind->table);
        std::string out;
        renderer.render(screen, CursorState{}, out);
        Emulator emulator(kind->latin1);
        emulator.feed(out);
        EXPECT_EQ(emulator.text(3, 5, static_cast<int>(row.size())), expected);
        for (int col = 5; col < 5 + static_cast<int>(row.size()); ++col) {
            if (emulator.glyph(3, col) != U' ') {
                EXPECT_EQ(emulator.foreground(3, col), 14) << col;
            }
        }
        // The name's Esc never reaches the terminal as an escape; nothing is sent raw.
        EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);
        if (kind != &utf8_kind()) {
            for (char c : out) {
                auto byte = static_cast<std::uint8_t>(c);
                EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control byte " << int{byte};
                if (!kind->latin1) {
                    EXPECT_LT(byte, 0x80);
                }
            }
        }
        if (kind == &utf8_kind() || kind == &ascii_mode_kind()) {
            EXPECT_EQ(out.find("\x1b("), std::string::npos) << "no character set switch";
        }
    }
}

// Terminals whose lines are drawn from the DEC set.
class RendererOnDecVterm : public RendererOnVterm {};

TEST_P(RendererOnDecVterm, SwitchesToTheDecSetOncePerRunOfLinesAndBackBeforeTheFrameEnds) {
    // A box whose inside is blank: one switch to the DEC set, one back.
    put(screen, 1, 1, "\xDA\xC4\xC4\xC4\xBF");
    put(screen, 2, 1, "\xB3   \xB3");
    put(screen, 3, 1, "\xC0\xC4\xC4\xC4\xD9");
    std::string out = frame();
    EXPECT_EQ(count(out, "\x1b(0"), 1u) << testing::PrintToString(out);
    EXPECT_EQ(count(out, "\x1b(B"), 1u) << testing::PrintToString(out);
    EXPECT_EQ(mismatch(), "");
    // Text between lines: a switch for each change of set, and ASCII at the end.
    put(screen, 5, 1, "\xB3 ab \xB3 cd \xB3");
    out = frame();
    EXPECT_EQ(count(out, "\x1b(0"), 3u) << testing::PrintToString(out);
    EXPECT_EQ(count(out, "\x1b(B"), 3u) << testing::PrintToString(out);
    EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0"));
    EXPECT_EQ(mismatch(), "");
    // Nothing changed: nothing sent.
    EXPECT_EQ(frame(), "");
}

TEST_P(RendererOnVterm, TextAfterAChildThatLeftTheDecSetOn) {
    put(screen, 1, 1, "menu \xC4\xC4 text");
    frame();
    // The child switches to line drawing and does not switch back.
    emulator.feed("\x1b(0\x1b[10;1Hqqqq");
    screen.mark_foreign();
    renderer.forget_cells();
    put(screen, 12, 1, "back \x82 \xC4");
    frame();
    EXPECT_EQ(mismatch(), "");
    if (GetParam()->table.uses_dec()) {
        // The too-small notice is plain text too, after a child left the DEC set on.
        emulator.feed("\x1b(0");
        renderer.forget_cells();
        renderer.set_size(20, 60);
        std::string out;
        renderer.render(screen, cursor, out);
        emulator.feed(out);
        std::string notice;
        for (int row = 1; row <= 20 && notice.empty(); ++row) {
            std::string text = emulator.text(row, 1, 60);
            if (text.find("80x24") != std::string::npos) notice = text;
        }
        EXPECT_NE(notice.find("Please make the terminal at least 80x24"), std::string::npos)
            << testing::PrintToString(out);
    }
}

TEST_P(RendererOnVterm, FinishLeavesTheTerminalOnAscii) {
    put(screen, 1, 1, "\xC4\xC4");
    std::string out;
    renderer.render(screen, cursor, out);
    out.resize(out.size() - std::min<std::size_t>(out.size(), 3));  // a frame cut short
    emulator.feed(out);
    out.clear();
    renderer.finish(screen, out);
    emulator.feed(out + "\x1b[20;1Hqx");
    EXPECT_EQ(emulator.text(20, 1, 2), "qx");
}

TEST_P(RendererOnVterm, AChildStartsWithAsciiCharacters) {
    put(screen, 1, 1, "\xC4\xC4 ab");
    frame();
    std::string out;
    renderer.ensure_ascii_set(out);
    EXPECT_EQ(out, "") << "every frame already ends with ASCII";
    // An earlier child left the DEC set on, and nothing was drawn since.
    emulator.feed("\x1b(0");
    renderer.forget_cells();
    renderer.ensure_ascii_set(out);
    emulator.feed(out + "\x1b[20;1Hqx");
    EXPECT_EQ(emulator.text(20, 1, 2), "qx");
}

// Whatever the model goes through, the terminal shows it through the table after each frame;
// on a terminal of 24 rows its rows 1-24, and nothing is sent to row 25 (which the model
// now and then writes, as after a child that left the cursor there on a larger terminal).
TEST_P(RendererOnVterm, TerminalFollowsTheModelThroughRandomDrawing) {
    for (int rows : {Screen::kRows, Renderer::kMinRows}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        screen = Screen();
        cursor = CursorState{};
        renderer = Renderer();
        renderer.set_glyphs(GetParam()->table);
        renderer.set_size(rows, Screen::kCols);
        Emulator sized(GetParam()->latin1, rows);
        follow_random_drawing(sized, rows);
    }
}

void RendererOnVterm::follow_random_drawing(Emulator& sized, int rows) {
    std::mt19937 random(20261223);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string glyphs =
        "abq~ 0x-.\xC4\xB3\xDA\xBF\xC0\xD9\xCD\xBA\xB1\x82\xA4\x9C\xF8"
        "\xF3\xE3\x1B\x01\xFE\xFF";
    for (int step = 0; step < 300; ++step) {
        for (int ops = 1 + pick(6); ops > 0; --ops) {
            switch (pick(8)) {
                case 0:
                case 1:
                case 2: {
                    std::string text;
                    for (int i = pick(4) == 0 ? 60 + pick(100) : pick(30); i > 0; --i) {
                        text +=
                            glyphs[static_cast<std::size_t>(pick(static_cast<int>(glyphs.size())))];
                    }
                    for (char c : text) screen.put_glyph(static_cast<std::uint8_t>(c));
                    break;
                }
                case 3:
                    screen.new_line();
                    break;
                case 4:
                    screen.set_attr(make_attr(pick(32), pick(8)));
                    break;
                case 5:
                    if (pick(10) == 0) screen.clear();
                    break;
                case 6:
                    if (pick(20) == 0) {
                        // A child draws in the DEC set and leaves it on.
                        sized.feed("\x1b(0\x1b[" + std::to_string(1 + pick(24)) + ";1Hlqqk");
                        screen.mark_foreign();
                        renderer.forget_cells();
                    }
                    break;
                case 7:
                    screen.set_position(1 + pick(24), 1 + pick(81));
                    if (rows < Screen::kRows && pick(30) == 0)
                        screen.set_position(25, 1 + pick(81));
                    break;
            }
        }
        cursor.visible = pick(2) == 0;
        cursor.row = screen.row();
        cursor.col = screen.col();
        std::string out;
        renderer.render(screen, cursor, out);
        sized.feed(out);
        ASSERT_EQ(jx::mismatch(screen, sized, *GetParam()), "") << "after step " << step;
        if (rows < Screen::kRows) {
            ASSERT_EQ(e2e::addresses_row(out, 25), "") << "after step " << step;
        }
        if (!GetParam()->table.uses_dec()) {
            ASSERT_EQ(out.find("\x1b(0"), std::string::npos) << "after step " << step;
        }
    }
}

// A screen as the screens draw them: rows of runs of text, lines and blanks, each run in
// one of a few colours (blinking and bright ones among them).
Screen random_screen(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::uint8_t palette[4];
    for (auto& attr : palette) attr = make_attr(pick(32), pick(8));
    const std::string text = "abq~ 0x-.\x82\xA4\x9C\xF8\xE3\x1B\x01\xFE";
    const std::string lines = "\xC4\xB3\xDA\xBF\xC0\xD9\xCD\xBA\xB1";
    Screen screen;
    screen.set_attr(palette[pick(4)]);
    if (pick(2) == 0) screen.clear();
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols;) {
            const int kind = pick(3);
            const std::uint8_t attr = palette[pick(4)];
            for (int n = 1 + pick(12); n > 0 && col <= Screen::kCols; --n, ++col) {
                const std::string& from = kind == 0 ? text : lines;
                const std::uint8_t ch =
                    kind == 2
                        ? ' '
                        : static_cast<std::uint8_t>(from[pick(static_cast<int>(from.size()))]);
                screen.set_cell(row, col, Cell{ch, attr});
            }
        }
    }
    return screen;
}

// A few changes of the kinds the screens make: single cells, runs of text or blanks, colours
// alone, a scroll of the text window, now and then a clear.
void change_randomly(Screen& screen, std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string glyphs = "abq \xC4\xB3\xDA\x82\xB1\x01\xFF";
    for (int changes = 1 + pick(8); changes > 0; --changes) {
        const int row = 1 + pick(Screen::kRows);
        const int col = 1 + pick(Screen::kCols);
        const std::uint8_t attr = make_attr(pick(32), pick(8));
        switch (pick(7)) {
            case 0:  // one cell
                screen.set_cell(
                    row, col,
                    Cell{static_cast<std::uint8_t>(glyphs[pick(static_cast<int>(glyphs.size()))]),
                         attr});
                break;
            case 1:  // one cell's colours
                screen.set_cell(row, col, Cell{screen.cell(row, col).ch, attr});
                break;
            case 2:  // a run of text in one colour, gaps of what was there between
            case 3:
                for (int c = col; c <= std::min(Screen::kCols, col + pick(30)); ++c) {
                    if (pick(4) != 0) {
                        screen.set_cell(row, c,
                                        Cell{static_cast<std::uint8_t>(
                                                 glyphs[pick(static_cast<int>(glyphs.size()))]),
                                             attr});
                    }
                }
                break;
            case 4:  // a run of blanks
                for (int c = col; c <= std::min(Screen::kCols, col + pick(10)); ++c) {
                    screen.set_cell(row, c, Cell{' ', attr});
                }
                break;
            case 5:
                if (pick(3) == 0) {
                    screen.set_attr(attr);
                    screen.scroll_window();
                }
                break;
            case 6:
                if (pick(10) == 0) {
                    screen.set_attr(attr);
                    screen.clear();
                }
                break;
        }
    }
}

// Many pairs of screens: after the frame of the first and one more frame of the second, the
// terminal shows the second, colours and cursor included; on a terminal of 24 rows its rows
// 1-24, the cursor kept on them, and nothing is sent to row 25.
TEST_P(RendererOnVterm, ShowsTheSecondOfRandomPairsOfScreens) {
    for (int rows : {Screen::kRows, Renderer::kMinRows}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        show_random_pairs(rows);
    }
}

void RendererOnVterm::show_random_pairs(int rows) {
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto random_cursor = [&] {
        CursorState drawn;
        drawn.visible = pick(3) != 0;
        drawn.row = 1 + pick(Screen::kRows);
        drawn.col = 1 + pick(Screen::kCols + 1);
        drawn.shape =
            pick(2) == 0 ? CursorState::Shape::kUnderline : CursorState::Shape::kHalfBlock;
        return drawn;
    };
    for (int pair = 0; pair < 400; ++pair) {
        Renderer pair_renderer;
        pair_renderer.set_glyphs(GetParam()->table);
        pair_renderer.set_size(rows, Screen::kCols);
        Emulator pair_emulator(GetParam()->latin1, rows);
        Screen first = random_screen(random);
        Screen second = first;
        change_randomly(second, random);
        const CursorState cursors[2] = {random_cursor(),
                                        pick(2) == 0 ? random_cursor() : CursorState{}};
        int frame = 0;
        for (const Screen* shown : {&first, &second}) {
            CursorState shown_cursor = cursors[frame];
            if (frame == 1 && pick(2) == 0) shown_cursor = cursors[0];  // the same cursor
            std::string out;
            pair_renderer.render(*shown, shown_cursor, out);
            pair_emulator.feed(out);
            ASSERT_EQ(jx::mismatch(*shown, pair_emulator, *GetParam()), "")
                << "pair " << pair << " frame " << frame << " " << testing::PrintToString(out);
            if (rows < Screen::kRows) {
                ASSERT_EQ(e2e::addresses_row(out, 25), "") << "pair " << pair << " frame " << frame;
            }
            ASSERT_EQ(pair_emulator.cursor_visible(), shown_cursor.visible) << "pair " << pair;
            if (shown_cursor.visible) {
                ASSERT_EQ(pair_emulator.cursor(),
                          std::make_pair(std::min(shown_cursor.row, rows),
                                         std::min(shown_cursor.col, Screen::kCols)))
                    << "pair " << pair << " frame " << frame;
            }
            ++frame;
        }
    }
}

std::string kind_name(const ::testing::TestParamInfo<const Kind*>& param_info) {
    std::string name;
    for (char c : std::string(param_info.param->name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererOnVterm,
                         ::testing::Values(&utf8_kind(), &latin1_kind(), &ascii_locale_kind(),
                                           &ascii_mode_kind()),
                         kind_name);
INSTANTIATE_TEST_SUITE_P(Terminals, RendererOnDecVterm,
                         ::testing::Values(&latin1_kind(), &ascii_locale_kind()), kind_name);

}  // namespace
}  // namespace jx
