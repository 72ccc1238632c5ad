// End-to-end runs in locales other than UTF-8 and with --ascii: the title screen and the main
// menu as a Latin-1 terminal, an ASCII terminal and a plain ASCII one show them, and typed
// characters read in the locale's character set.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;

// The name of the Latin-1 locale the tests make: it names no character set, so only the C
// library's own reading of the locale can tell that it is ISO-8859-1.
constexpr char kLatin1Locale[] = "jxtest_latin1";

std::string run_shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// A directory for LOCPATH that holds a Latin-1 locale made with localedef from the system's
// locale sources, once per build tree; empty (with the reason in `why_not`) when none can be
// made.
std::string latin1_locale_dir(std::string& why_not) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(program_under_test()).parent_path() / "test-locales";
    const fs::path locale = dir / kLatin1Locale;
    std::error_code ignored;
    if (!fs::exists(locale / "LC_CTYPE")) {
        fs::create_directories(dir, ignored);
        // Made beside the final place and moved there whole, as tests run in parallel.
        const fs::path scratch = dir / ("making." + std::to_string(getpid()));
        fs::remove_all(scratch, ignored);
        fs::create_directories(scratch, ignored);
        const std::string made = (scratch / kLatin1Locale).string();
        run_shell("localedef -i en_US -f ISO-8859-1 '" + made + "' 2>&1");
        fs::rename(made, locale, ignored);
        fs::remove_all(scratch, ignored);
    }
    const std::string charmap = run_shell("LOCPATH='" + dir.string() + "' LC_ALL=" + kLatin1Locale +
                                          " locale charmap 2>/dev/null");
    if (charmap != "ISO-8859-1\n") {
        why_not =
            "no Latin-1 locale could be made with localedef (the locales package gives "
            "its sources); locale charmap said \"" +
            charmap + "\"";
        return "";
    }
    return dir.string();
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What each kind of terminal shows of the screens' boxes.
struct Box {
    std::string top, side, bottom;
};
const Box kLineBox{"┌" + repeat("─", 25) + "┐", "│", "└" + repeat("─", 25) + "┘"};
const Box kAsciiBox{"+" + repeat("-", 25) + "+", "|", "+" + repeat("-", 25) + "+"};

// Slot names in code page 437: an accented letter, line glyphs, pi, and an Esc sequence.
const std::vector<std::string> kPrograms = {"caf\x82", "\xB1\xCD\xE3", "a\x1b[31mb", "edit"};

class LocaleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string config = config_bytes(session_config(dir.path(), kPrograms));
        dir.write_file("JXLIST.CFG", config);
    }

    void start(SessionOptions options) {
        options.working_dir = dir.path();
        session = std::make_unique<PtySession>(options);
        ASSERT_TRUE(session->wait_until([&] {
            return session->text(24, 30, 2) == "? " && cursor_at(24, 32);
        })) << dump();
    }

    void to_menu() {
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] {
            return session->text(3, 33, 15) == "JX List Program" && cursor_at(19, 40);
        })) << dump();
    }

    bool cursor_at(int row, int col) const {
        ScreenCursor c = session->cursor();
        return c.visible && c.row == row && c.col == col;
    }

    std::string dump() const {
        return session->screen_text() + testing::PrintToString(session->output());
    }

    void expect_title(const Box& box) const {
        EXPECT_EQ(session->row_text(4), place({{28, box.top}}));
        EXPECT_EQ(session->row_text(5),
                  place({{28, box.side + "         JX LIST         " + box.side}}));
        EXPECT_EQ(session->row_text(8), place({{28, box.bottom}}));
        for (int col = 28; col <= 54; ++col) {
            EXPECT_EQ(session->cell(4, col).fg, vterm_index_of_pc_colour(3)) << col;
        }
        EXPECT_EQ(session->row_text(23), place({{31, " Enter to continue "}}));
    }

    void expect_menu(const Box& box, const std::string& first, const std::string& second,
                     const std::string& third) const {
        EXPECT_EQ(session->row_text(1), place({{27, box.top}}));
        EXPECT_EQ(session->row_text(3),
                  place({{27, box.side + "     JX List Program     " + box.side}}));
        EXPECT_EQ(session->row_text(5), place({{27, box.bottom}}));
        EXPECT_EQ(session->row_text(10), place({{27, "1.->  " + first}, {49, "2.->  " + second}}));
        EXPECT_EQ(session->row_text(11), place({{27, "3.->  " + third}, {49, "4.->  EDIT"}}));
        EXPECT_EQ(session->row_text(17), place({{29, "(Q)uit  (A)dd  (C)hange "}}));
        for (int col = 27; col <= 53; ++col) {
            EXPECT_EQ(session->cell(1, col).fg, vterm_index_of_pc_colour(2)) << col;
        }
    }

    // Every byte of the output is ASCII.
    void expect_ascii_output() const {
        const std::string& out = session->output();
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_LT(static_cast<unsigned char>(out[i]), 0x80) << "at " << i << " " << dump();
        }
    }

    // Ends the program and checks that the terminal was left with the ASCII set.
    void expect_ends_on_ascii() {
        session->send_signal(SIGTERM);
        ASSERT_TRUE(session->wait_exit().ended);
        const std::string& out = session->output();
        std::size_t dec = out.rfind("\x1b(0");
        if (dec != std::string::npos) {
            std::size_t ascii = out.rfind("\x1b(B");
            EXPECT_TRUE(ascii != std::string::npos && ascii > dec);
        }
    }

    TempDir dir;
    std::unique_ptr<PtySession> session;
};

TEST_F(LocaleRun, Latin1LocaleDrawsLinesFromTheDecSetAndLettersInLatin1) {
    std::string why_not;
    const std::string locales = latin1_locale_dir(why_not);
    if (locales.empty()) GTEST_SKIP() << why_not;
    SessionOptions options;
    options.environment = {"LOCPATH=" + locales, std::string("LC_ALL=") + kLatin1Locale};
    options.latin1_terminal = true;
    ASSERT_NO_FATAL_FAILURE(start(options));
    expect_title(kLineBox);
    ASSERT_NO_FATAL_FAILURE(to_menu());
    expect_menu(kLineBox, "CAFÉ", "▒─π", "A<[31MB");

    const std::string& out = session->output();
    EXPECT_NE(out.find("\x1b(0"), std::string::npos);
    EXPECT_NE(out.find("CAF\xC9"), std::string::npos);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto byte = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control at " << i << " " << dump();
    }
    EXPECT_EQ(out.find("\x1b[31m"), std::string::npos);

    // Typed Latin-1: e-acute is shown; the currency sign has no code page 437 code and beeps.
    session->send("\xE9");
    EXPECT_TRUE(session->wait_for_text(19, 40, "é")) << dump();
    const std::size_t before = session->output().size();
    session->send("\xA4");
    EXPECT_TRUE(session->wait_until([&] {
        return session->output().find('\a', before) != std::string::npos;
    })) << dump();
    EXPECT_EQ(session->cell(19, 41).text, " ");
    EXPECT_TRUE(cursor_at(19, 41));
    expect_ends_on_ascii();
}

TEST_F(LocaleRun, CLocaleDrawsDecLinesAndAsciiStandIns) {
    SessionOptions options;
    options.environment = {"LC_ALL=C"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    expect_title(kLineBox);
    ASSERT_NO_FATAL_FAILURE(to_menu());
    expect_menu(kLineBox, "CAFE", "▒─π", "A<[31MB");
    expect_ascii_output();

    // A byte above 127 is no character in ASCII: a beep, and nothing typed.
    const std::size_t before = session->output().size();
    session->send("\xE9");
    EXPECT_TRUE(session->wait_until([&] {
        return session->output().find('\a', before) != std::string::npos;
    })) << dump();
    session->send("x");
    EXPECT_TRUE(session->wait_for_text(19, 40, "x ")) << dump();
    expect_ends_on_ascii();
}

TEST_F(LocaleRun, AsciiOptionDrawsPlainAsciiInAUtf8Locale) {
    SessionOptions options;
    options.arguments = {"--ascii"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    expect_title(kAsciiBox);
    ASSERT_NO_FATAL_FAILURE(to_menu());
    expect_menu(kAsciiBox, "CAFE", "#=?", "A<[31MB");
    // Typed keys are still read as UTF-8: e-acute is the code page 437 e-acute, shown as e.
    session->send("\xC3\xA9");
    EXPECT_TRUE(session->wait_for_text(19, 40, "e")) << dump();
    expect_ascii_output();
    EXPECT_EQ(session->output().find("\x1b("), std::string::npos);
}

}  // namespace
}  // namespace jx::e2e
