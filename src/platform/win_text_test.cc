// Tests of the text at the Windows boundary: names to UTF-16 and back, the command line, the
// lookup of a program with PATHEXT and which paths are absolute.
#include "platform/win_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jx {
namespace {

TEST(WindowsText, Utf8ToUtf16AndBack) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"C:/JXLIST.CFG", u"C:/JXLIST.CFG"},
        {"\xC3\x89T\xC3\x89", u"\u00C9T\u00C9"},        // two bytes
        {"\xE2\x95\x94\xE2\x96\x88", u"\u2554\u2588"},  // three: box and block
        {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},        // four: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},          // the last code point
        {"\xEF\xBF\xBF", u"\xFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
    }
}

TEST(WindowsText, NoUtf8NamesNothing) {
    const std::string bad[] = {
        "\xC0\xAF",          // an overlong slash
        "A\xE0\x80\xAF",     // an overlong slash in three bytes
        "\xED\xA0\x80",      // a surrogate written as UTF-8
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xC3",              // cut off
        "\x80",              // a stray continuation byte
        "\xFF",
        "OK\xC3(",  // a bad continuation byte
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8_to_utf16(text), std::nullopt);
    }
}

TEST(WindowsText, LoneSurrogatesAreNoText) {
    const std::u16string bad[] = {u"\xD800", u"A\xDC00", u"\xD83D!", u"\xDE00\xD83D"};
    for (const std::u16string& text : bad) EXPECT_EQ(utf16_to_utf8(text), std::nullopt);
}

TEST(WindowsText, CommandLineOfTheInterpreter) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"C:\\Windows\\system32\\cmd.exe",
         {"/C", "EDIT MENU.TXT"},
         "C:\\Windows\\system32\\cmd.exe /C \"EDIT MENU.TXT\""},
        // A path with a blank would otherwise start "C:\Program" with "Files\..." as its line.
        {"C:\\Program Files\\Shell\\CMD.EXE",
         {"/C", "dir"},
         "\"C:\\Program Files\\Shell\\CMD.EXE\" /C \"dir\""},
        {"C:/A\tB/cmd", {"/C", "x"}, "\"C:/A\tB/cmd\" /C \"x\""},
        // cmd takes the first and last quote off what follows /C: quoted once more, a line
        // that starts with a quoted program keeps its own quotes and blanks.
        {"cmd.exe", {"/C", "\"my prog\"  a  \"b c\""}, "cmd.exe /C \"\"my prog\"  a  \"b c\"\""},
        // Another interpreter reads its line as it is.
        {"C:\\TOOLS\\SHELL.EXE", {"/C", "\"my prog\" a"}, "C:\\TOOLS\\SHELL.EXE /C \"my prog\" a"},
        // Interactive: the interpreter alone.
        {"C:\\Program Files\\cmd.exe", {}, "\"C:\\Program Files\\cmd.exe\""},
        {"cmd.exe", {}, "cmd.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(windows_command_line(c.program, c.args), c.line);
    }
}

// A directory as the lookup sees it: names found without regard to case, answered with the
// directory's own spelling; every name asked for is noted.
struct FakeDir {
    std::vector<std::string> names;
    std::vector<std::string> asked;
    std::string find(const std::string& name) {
        asked.push_back(name);
        auto upper = [](std::string text) {
            for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            return text;
        };
        for (const std::string& own : names) {
            if (upper(own) == upper(name)) return own;
        }
        return {};
    }
};

TEST(WindowsText, FirstWordWithPathExt) {
    struct Case {
        std::vector<std::string> names;
        std::string word;
        std::string pathext;
        std::string found;
    } cases[] = {
        // Without an extension, each of PATHEXT's in order: .COM before .EXE.
        {{"EDIT.EXE", "EDIT.COM"}, "edit", ".COM;.EXE;.BAT", "EDIT.COM"},
        {{"edit.exe"}, "EDIT", ".COM;.EXE;.BAT", "edit.exe"},
        {{"Menu.Bat"}, "menu", ".com;.exe;.bat", "Menu.Bat"},
        // A file of the bare name is no program.
        {{"EDIT"}, "EDIT", ".COM;.EXE", ""},
        // With an extension, as it is (and not with another added).
        {{"GO.BAT", "GO.BAT.EXE"}, "go.bat", ".COM;.EXE;.BAT", "GO.BAT"},
        {{"README.TXT"}, "readme.txt", ".COM;.EXE", "README.TXT"},
        {{"README.TXT.EXE"}, "readme.txt", ".COM;.EXE", ""},
        // PATHEXT not set: the system's own list.
        {{"RUN.CMD"}, "run", "", "RUN.CMD"},
        {{"RUN.PS1"}, "run", "", ""},
        // Empty entries are skipped, not tried as the bare name.
        {{"TOOL"}, "tool", ";;.EXE;", ""},
        {{"TOOL.EXE"}, "tool", ";;.EXE;", "TOOL.EXE"},
        // A dot that starts the name or ends it is no extension.
        {{".PROFILE.BAT"}, ".profile", ".BAT", ".PROFILE.BAT"},
        {{"X..EXE"}, "x.", ".EXE", "X..EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " " + c.pathext);
        FakeDir dir{c.names, {}};
        EXPECT_EQ(find_with_extensions(c.word, c.pathext,
                                       [&](const std::string& name) { return dir.find(name); }),
                  c.found);
    }
}

TEST(WindowsText, TheFirstProgramFoundEndsTheSearch) {
    FakeDir dir{{"A.COM", "A.EXE"}, {}};
    EXPECT_EQ(find_with_extensions("a", ".COM;.EXE;.BAT",
                                   [&](const std::string& name) { return dir.find(name); }),
              "A.COM");
    EXPECT_EQ(dir.asked, std::vector<std::string>{"a.COM"});
}

TEST(WindowsText, AbsolutePaths) {
    struct Case {
        std::string path;
        bool absolute;
    } cases[] = {
        {"C:/", true},
        {"c:\\WINDOWS", true},
        {"Z:/x", true},
        {"//server/share", true},
        {"\\\\server\\share", true},
        {"C:", false},
        {"C:DIR", false},
        {"DIR", false},
        {"", false},
        {"/DIR", false},
        {"1:/x", false},
        {"\\DIR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_windows_absolute(c.path), c.absolute);
    }
}

TEST(WindowsText, QuotedPathEntries) {
    EXPECT_EQ(windows_path_entry("\"C:\\Program Files\\Tools\""), "C:\\Program Files\\Tools");
    EXPECT_EQ(windows_path_entry("C:\\\"Program Files\"\\Tools"), "C:\\Program Files\\Tools");
    EXPECT_EQ(windows_path_entry("C:\\BIN"), "C:\\BIN");
}

}  // namespace
}  // namespace jx
