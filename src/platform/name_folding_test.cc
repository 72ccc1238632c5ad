/*
 * Table-driven tests of finding a directory entry by name and of matching names against wildcards,
 * where letter case is ignored. Each test walks its own table in one loop and tags failures with
 * the row's name or pattern, so a new case needs only a new row. Non-ASCII names are spelled as
 * UTF-8 byte escapes, which lets the rows tell a character from its bytes and include bytes that
 * are no UTF-8.
 */
#include "platform/name_folding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace jx {
namespace {

using test::find_entry;

TEST(FindEntryTest, ExactNameWinsElseFirstFoldedInByteOrder) {
    using K = EntryKind;
    // A literal is split where a letter such as A follows an escape: a hex escape takes in every
    // hex digit after it, so "\x87A" would be read as one number.
    struct Case {
        std::vector<DirEntry> entries;
        std::string name;
        // Empty accepts an entry of either kind. A set kind outranks an exact name: asked for a
        // directory "foo", the lookup passes over the file "foo" and gives "Foo".
        std::optional<EntryKind> want;
        const char* found;  // nullptr: no match
    } cases[] = {
        {{{"FOO", K::kFile}, {"Foo", K::kFile}, {"foo", K::kFile}}, "Foo", {}, "Foo"},
        {{{"foo", K::kFile}, {"Foo", K::kFile}, {"FOO", K::kFile}}, "fOO", {}, "FOO"},
        {{{"foo", K::kFile}, {"Foo", K::kDirectory}}, "foo", K::kDirectory, "Foo"},
        {{{"foo", K::kFile}}, "foo", K::kDirectory, nullptr},
        {{{"foo.txt", K::kFile}}, "foo", {}, nullptr},
        // Letters fold as the code page 437 folding folds them: é is É, and café on disk
        // is CAFÉ.
        {{{"\xC3\x89T\xC3\x89", K::kFile}}, "\xC3\xA9t\xC3\xA9", {}, "\xC3\x89T\xC3\x89"},
        {{{"caf\xC3\xA9", K::kFile}}, "CAF\xC3\x89", {}, "caf\xC3\xA9"},
        {{{"caf\xC3\xA9", K::kFile}, {"Caf\xC3\xA9", K::kFile}, {"CAF\xC3\x89", K::kFile}},
         "CAF\xC3\xA9",
         {},
         "CAF\xC3\x89"},
        {{{"CAF\xC3\x89", K::kFile}, {"caf\xC3\xA9", K::kFile}}, "caf\xC3\xA9", {}, "caf\xC3\xA9"},
        {{{"\xC3\x87"
           "A",
           K::kFile}},
         "\xC3\xA7"
         "a",
         {},
         "\xC3\x87"
         "A"},                                     // ç is Ç
        {{{"Y", K::kFile}}, "\xC3\xBF", {}, "Y"},  // ÿ folds to Y
        // A letter the code page lacks matches only itself; so does a byte that is no UTF-8.
        {{{"\xC5\x90", K::kFile}}, "\xC5\x91", {}, nullptr},
        {{{"\xC5\x91", K::kFile}}, "\xC5\x91", {}, "\xC5\x91"},
        {{{"\xE9T\xE9", K::kFile}}, "\xC9t\xC9", {}, nullptr},
        {{{"\xE9T\xE9", K::kFile}}, "\xE9t\xE9", {}, "\xE9T\xE9"},
        {{{"caf\xC3\xA9", K::kFile}}, "caf", {}, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const DirEntry* entry = find_entry(test.entries, test.name, test.want);
        if (test.found == nullptr) {
            EXPECT_EQ(entry, nullptr);
        } else {
            // ASSERT leaves the test here, since the next line would dereference a null entry; the
            // remaining rows are then not run.
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->name, test.found);
        }
    }
}

// In "a*b*c" against "aXbYbZc" the first b settles the first star, and the second star then grows
// over "YbZ" until c fits. Without the last c the name runs out with c still unmatched, so the
// match fails. Ő and ő lie outside the code page and keep distinct folded values, 0x250 and 0x251.
TEST(WildcardMatchTest, OneCharacterOrAnyRunLettersFolded) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"JX*.C?G", "jxlist.cfg", true},
        {"*", "", true},
        {"?", "", false},
        {"?T?.TXT", "\xC3\xA9t\xC3\xA9.txt", true},  // ? is one character, é two bytes
        {"\xC3\x89T\xC3\x89.*", "\xC3\xA9t\xC3\xA9.txt", true},
        {"CAF\xC3\x89", "caf\xC3\xA9", true},
        {"CAF?", "caf\xC3\xA9", true},
        {"CAF", "caf\xC3\xA9", false},
        {"*\xC3\x89", "caf\xC3\xA9", true},
        {"*\xC5\x90", "x\xC5\x91", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.pattern) + " " + test.name);
        EXPECT_EQ(wildcard_match(test.pattern, test.name), test.match);
    }
}

}  // namespace
}  // namespace jx
