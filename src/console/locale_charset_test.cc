/*
 * Checks how a character set is read from a locale name, then how the environment picks that name.
 * The first test passes strings straight in and touches no process state. The second rewrites the
 * three locale variables for each row through a guard object, whose destructor restores them, and
 * checks that the lookup leaves the process's LC_CTYPE locale alone.
 */
#include "console/locale_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace jx {
namespace {

TEST(LocaleNameTest, CodesetOfALocaleName) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.ISO-8859-1@euro", "ISO-8859-1"},
        {"en_US.UTF-8", "UTF-8"},
        {"C", "ANSI_X3.4-1968"},
        {"POSIX", "ANSI_X3.4-1968"},
        {"de_DE", ""},
        {"", ""},
    };
    // "de_DE.ISO-8859-1@euro" is cut after the dot and again at the "@"; "de_DE" has no dot, so it
    // gives an empty string.
    for (const auto& [name, codeset] : cases) EXPECT_EQ(codeset_of_locale_name(name), codeset);
    for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8"}) EXPECT_TRUE(is_utf8_codeset(name));
    for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", ""}) {
        EXPECT_FALSE(is_utf8_codeset(name)) << name;
    }
}

#ifdef _WIN32
// The C library's own environment there: an empty value removes the variable.
void setenv(const char* name, const char* value, int) { _putenv_s(name, value); }
void unsetenv(const char* name) { _putenv_s(name, ""); }
#endif

// Sets the locale variables for one test and puts them back after it.
class LocaleEnvironment {
  public:
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The flag keeps an unset variable apart from one set to an empty value, so the
            // destructor can restore either.
            m_saved.emplace_back(value != nullptr, value != nullptr ? value : "");
        }
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i].first) {
                setenv(kNames[i], m_saved[i].second.c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    void set(const char* lc_all, const char* lc_ctype, const char* lang) {
        // Same order as kNames, since the loop pairs them by index; null unsets a variable, while
        // "" is passed on as an empty value.
        const char* values[] = {lc_all, lc_ctype, lang};
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (values[i] != nullptr) {
                setenv(kNames[i], values[i], 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::pair<bool, std::string>> m_saved;
};

TEST(LocaleCodesetTest, FollowsLcAllThenLcCtypeThenLang) {
    LocaleEnvironment environment;
    // Copied into a string because later setlocale calls may overwrite the buffer returned here.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        const char* codeset;
    };
    // An empty LC_ALL counts as unset, so LC_CTYPE decides in that row. "xx_YY" names no character
    // set and ends at the ASCII fallback.
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, "UTF-8"},
        {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},
        {nullptr, "C", "C.UTF-8", "ANSI_X3.4-1968"},
        {nullptr, nullptr, "C.UTF-8", "UTF-8"},
        {"", "C.UTF-8", "C", "UTF-8"},
        {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
        // Not installed: the name still tells the character set.
        {"xx_YY.ISO-8859-2", nullptr, nullptr, "ISO-8859-2"},
        {nullptr, nullptr, "xx_YY.utf8", "utf8"},
        {"xx_YY", nullptr, nullptr, "ANSI_X3.4-1968"},
    };
    for (const Case& c : cases) {
        environment.set(c.lc_all, c.lc_ctype, c.lang);
        EXPECT_EQ(locale_codeset(), c.codeset)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "the program's locale changed";
    }
}

}  // namespace
}  // namespace jx
