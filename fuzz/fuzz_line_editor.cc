// The line editor and value extraction. Keys from the bytes (0xE0 or 0 and a byte: an
// extended key with that scan code). After every key: the cursor stays within the text, the
// text within 255 characters and made only of typed characters and blanks; a refused or
// ignored key, Enter and Ctrl+C change nothing but what they must; a typed character lands
// before the cursor; Home, End and the word moves land where they say. Every accepted line:
// its value, when there is one, is a part of the line, plain lines give their trimmed text,
// and a value that can be stored reads back from its stored form unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "console/line_editor.h"
#include "fuzz_check.h"

namespace jx::fuzz {
namespace {

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct State {
    std::string text;
    std::size_t cursor;
    bool insert;
    bool operator==(const State&) const = default;
};

State state_of(const LineEditor& editor) {
    return {editor.text(), editor.cursor(), editor.insert_mode()};
}

std::string describe(const State& state) {
    return "\"" + escaped(state.text) + "\" cursor " + std::to_string(state.cursor) +
           (state.insert ? " insert" : " overwrite");
}

void check_value(const std::string& line) {
    std::optional<std::string> value = extract_value(line);
    if (!value) {
        // Only a comma after the value or text after a closing quote asks for the line again.
        JX_CHECK(line.find_first_of(",\"") != std::string::npos,
                 "line \"" + escaped(line) + "\" refused");
        return;
    }
    JX_CHECK(line.find(*value) != std::string::npos,
             "value \"" + escaped(*value) + "\" not in \"" + escaped(line) + "\"");
    if (line.find_first_of(",\"") == std::string::npos) {
        std::size_t first = line.find_first_not_of(' ');
        std::string trimmed = first == std::string::npos
                                  ? ""
                                  : line.substr(first, line.find_last_not_of(' ') - first + 1);
        JX_CHECK(*value == trimmed,
                 "plain line \"" + escaped(line) + "\" gave \"" + escaped(*value) + "\"");
    }
    if (config_value_storable(*value)) {
        std::string stored = config_line(*value);
        std::optional<std::string> again = extract_value(stored);
        JX_CHECK(again && *again == *value,
                 "value \"" + escaped(*value) + "\" stored as \"" + escaped(stored) +
                     "\" reads back as " + (again ? "\"" + escaped(*again) + "\"" : "nothing"));
    }
}

}  // namespace
}  // namespace jx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace jx;
    using namespace jx::fuzz;
    LineEditor editor;
    std::string typed = " ";  // the bytes typed so far, and the blank that Tab and Right type
    for (std::size_t i = 0; i < size; ++i) {
        Key key = Key::character(data[i]);
        if ((data[i] == 0xE0 || data[i] == 0) && i + 1 < size) key = Key::extended(data[++i]);
        if (key == Key::character(0)) continue;
        if (!key.is_extended()) typed += static_cast<char>(key.ch);

        const State before = state_of(editor);
        const EditResult result = editor.handle(key);
        const State after = state_of(editor);
        auto what = [&] {
            return "key " + std::to_string(key.ch) + "/" + std::to_string(key.scan) + ": " +
                   describe(before) + " became " + describe(after);
        };

        JX_CHECK(after.cursor <= after.text.size(), what());
        JX_CHECK(after.text.size() <= LineEditor::kMaxLength, what());
        JX_CHECK(after.text.find_first_not_of(typed) == std::string::npos, what());
        switch (result) {
            case EditResult::kBeep:
            case EditResult::kIgnored:
            case EditResult::kBreak:
                JX_CHECK(after == before, what());
                break;
            case EditResult::kAccept:
                JX_CHECK(
                    after.text == before.text && after.cursor == before.cursor && !after.insert,
                    what());
                check_value(after.text);
                break;
            case EditResult::kChanged:
                break;
        }
        if (result != EditResult::kChanged) continue;
        const std::uint8_t c = key.ch;
        bool typed_char =
            !key.is_extended() && (c >= 32 || c == 1 || c == 4 || c == 15 || c == 16 || c == 17 ||
                                   c == 19 || (c >= 22 && c <= 26));
        if (typed_char) {
            JX_CHECK(after.cursor == before.cursor + 1 &&
                         after.text[after.cursor - 1] == static_cast<char>(c) &&
                         after.text.size() ==
                             before.text.size() +
                                 (before.insert || before.cursor == before.text.size() ? 1 : 0) &&
                         after.insert == before.insert,
                     what());
            JX_CHECK(after.text.substr(0, before.cursor) == before.text.substr(0, before.cursor),
                     what());
        }
        if (key == Key::character(chr::ctrl('K')) || key == Key::extended(scan::kHome)) {
            JX_CHECK(after.cursor == 0, what());
        }
        if (key == Key::character(chr::ctrl('N')) || key == Key::extended(scan::kEnd)) {
            JX_CHECK(after.cursor == after.text.size(), what());
        }
        if (key == Key::character(chr::ctrl('B')) || key == Key::character(chr::ctrl('F')) ||
            key == Key::extended(scan::kCtrlLeft) || key == Key::extended(scan::kCtrlRight)) {
            // A word move changes only the cursor and stops at a word start or an end.
            JX_CHECK(after.text == before.text, what());
            std::size_t at = after.cursor;
            JX_CHECK(at == 0 || at == after.text.size() ||
                         (is_word_char(after.text[at]) && !is_word_char(after.text[at - 1])),
                     what());
        }
    }
    return 0;
}
