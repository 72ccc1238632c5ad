/*
 * Turns a screen held by an emulated terminal into the bytes that draw it, and such bytes into C
 * programs. floor_frame() walks the cells while tracking the column and colours it has already
 * sent; floor_source() and echo_floor_source() escape a frame with c_literal() and embed it as a
 * static array in the source they return. same_screen() compares two sessions cell by cell and
 * then their cursors.
 */
#include "floor.h"

#include <cstdio>

namespace jx::bench {

namespace {

bool blank(const e2e::ScreenCell& cell) {
    // A space shows no foreground, so that colour is ignored; a space that blinks or has a
    // background above 0 is not blank.
    return cell.text == " " && (cell.bg <= 0) && !cell.blink;
}

// The SGR parameters of a cell's colours.
std::string colour_codes(const e2e::ScreenCell& cell) {
    int fg = cell.fg < 0 ? 7 : cell.fg;
    int bg = cell.bg < 0 ? 0 : cell.bg;
    // Foregrounds 0-7 become 30-37 and 8-15 become 90-97, so 12 gives 94. The background keeps its
    // low three bits, which holds it to 40-47.
    std::string codes =
        std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8) + ";" + std::to_string(40 + (bg & 7));
    if (cell.blink) codes += ";5";
    return codes;
}

std::string move_to(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string floor_frame(const e2e::PtySession& shown) {
    std::string out = "\x1b[?25l\x1b[0;37;40m\x1b[H\x1b[2J";
    // The pen records the colours last sent, so it must start as the opening sequence leaves the
    // terminal: 7 on 0.
    e2e::ScreenCell pen;
    pen.fg = 7;
    pen.bg = 0;
    for (int row = 1; row <= shown.rows(); ++row) {
        int last = 0;  // the column after the last cell written
        for (int col = 1; col <= shown.cols(); ++col) {
            e2e::ScreenCell cell = shown.cell(row, col);
            if (blank(cell)) continue;
            // After a glyph in column 10 last is 11, so one in column 13 gives a gap of 2. Up to
            // four blanks are shorter than a cursor move, which takes at least six bytes.
            int gap = col - last;
            if (last == 0 || gap > 4) {
                out += move_to(row, col);
            } else {
                out.append(static_cast<std::size_t>(gap), ' ');
            }
            int fg = cell.fg < 0 ? 7 : cell.fg;
            int bg = cell.bg < 0 ? 0 : cell.bg;
            if (fg != pen.fg || bg != pen.bg || cell.blink != pen.blink) {
                // A new foreground alone needs one code, 14 giving 96. Otherwise a leading 0
                // resets everything first, which is also what ends blinking, and colour_codes()
                // sends the full set.
                bool only_fg = bg == pen.bg && cell.blink == pen.blink;
                out += "\x1b[" +
                       (only_fg ? std::to_string(fg < 8 ? 30 + fg : 90 + fg - 8)
                                : "0;" + colour_codes(cell)) +
                       "m";
                pen.fg = fg;
                pen.bg = bg;
                pen.blink = cell.blink;
            }
            out += cell.text;
            last = col + 1;
        }
    }
    e2e::ScreenCursor cursor = shown.cursor();
    // Drawing has moved the cursor, so its place comes last.
    out += move_to(cursor.row, cursor.col);
    if (cursor.visible) {
        // libvterm's shapes 1 block, 2 underline, 3 bar are DECSCUSR 2, 4 and 6.
        out += "\x1b[" +
               std::to_string(cursor.shape == 2   ? 4
                              : cursor.shape == 3 ? 6
                                                  : 2) +
               " q\x1b[?25h";
    }
    return out;
}

namespace {

// `bytes` written out as the body of a C string literal.
std::string c_literal(const std::string& bytes) {
    std::string literal;
    for (unsigned char byte : bytes) {
        if (byte == '"' || byte == '\\') {
            literal += '\\';
            literal += static_cast<char>(byte);
        } else if (byte >= 32 && byte < 127) {
            literal += static_cast<char>(byte);
        } else {
            char octal[8];
            // An octal escape takes at most three digits, so a digit that follows the byte stays
            // separate: ESC and then 2 become \0332.
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            literal += octal;
        }
    }
    return literal;
}

}  // namespace

std::string floor_source(const std::string& frame) {
    const std::string literal = c_literal(frame);
    // In raw mode Enter arrives as \r and output is not translated, hence the test for \r and the
    // written \r\n. The launch gets the saved mode back, and sizeof frame - 1 leaves out the
    // closing null.
    return "#include <sys/wait.h>\n"
           "#include <termios.h>\n"
           "#include <unistd.h>\n"
           "static const char frame[] = \"" +
           literal +
           "\";\n"
           "int main(void) {\n"
           "    struct termios mode, raw;\n"
           "    int have_mode = tcgetattr(0, &mode) == 0;\n"
           "    if (have_mode) { raw = mode; cfmakeraw(&raw); tcsetattr(0, TCSANOW, &raw); }\n"
           "    if (write(1, frame, sizeof frame - 1) < 0) return 1;\n"
           "    char key;\n"
           "    for (;;) {\n"
           "        while (read(0, &key, 1) < 0) {}\n"
           "        if (key != '\\r') break;\n"
           "        if (write(1, \"\\r\\n\", 2) < 0) return 1;\n"
           "        if (have_mode) tcsetattr(0, TCSANOW, &mode);\n"
           "        pid_t pid = fork();\n"
           "        if (pid == 0) {\n"
           "            execl(\"/bin/sh\", \"sh\", \"-c\", \"/bin/true\", (char*)0);\n"
           "            _exit(127);\n"
           "        }\n"
           "        int status;\n"
           "        if (pid > 0) waitpid(pid, &status, 0);\n"
           "        if (have_mode) tcsetattr(0, TCSANOW, &raw);\n"
           "        if (write(1, frame, sizeof frame - 1) < 0) return 1;\n"
           "    }\n"
           "    if (have_mode) tcsetattr(0, TCSANOW, &mode);\n"
           "    return 0;\n"
           "}\n";
}

bool same_screen(const e2e::PtySession& shown, const e2e::PtySession& drawn) {
    for (int row = 1; row <= shown.rows(); ++row) {
        for (int col = 1; col <= shown.cols(); ++col) {
            e2e::ScreenCell a = shown.cell(row, col);
            e2e::ScreenCell b = drawn.cell(row, col);
            // Blankness is compared first, so two blanks that differ only in foreground match.
            if (blank(a) != blank(b)) return false;
            if (blank(a)) continue;
            if (a.text != b.text || a.fg != b.fg || a.bg != b.bg || a.blink != b.blink)
                return false;
        }
    }
    e2e::ScreenCursor a = shown.cursor();
    e2e::ScreenCursor b = drawn.cursor();
    // The shape counts only for a visible cursor; floor_frame() sends none for a hidden one.
    return a.row == b.row && a.col == b.col && a.visible == b.visible &&
           (!a.visible || a.shape == b.shape);
}

std::string echo_floor_source(const std::string& frame) {
    // Raw mode turns off the terminal's own echo and line editing, so a character shows only
    // through the program's write. For byte 127 the three bytes step back, blank the cell and step
    // back again. End of input or a failed read leaves the loop, and the saved mode is restored.
    return "#include <termios.h>\n"
           "#include <unistd.h>\n"
           "static const char frame[] = \"" +
           c_literal(frame) +
           "\";\n"
           "int main(void) {\n"
           "    struct termios mode, raw;\n"
           "    int have_mode = tcgetattr(0, &mode) == 0;\n"
           "    if (have_mode) { raw = mode; cfmakeraw(&raw); tcsetattr(0, TCSANOW, &raw); }\n"
           "    if (write(1, frame, sizeof frame - 1) < 0) return 1;\n"
           "    for (;;) {\n"
           "        char key;\n"
           "        if (read(0, &key, 1) <= 0) break;\n"
           "        if (key == 127) {\n"
           "            if (write(1, \"\\b \\b\", 3) < 0) break;\n"
           "        } else if (write(1, &key, 1) < 0) {\n"
           "            break;\n"
           "        }\n"
           "    }\n"
           "    if (have_mode) tcsetattr(0, TCSANOW, &mode);\n"
           "    return 0;\n"
           "}\n";
}

}  // namespace jx::bench
