/*
 * Checks that KeyDecoder turns terminal bytes into the right keys and that find_position_report
 * picks a cursor report out of typed input. One table of complete inputs drives two tests: each
 * entry is fed whole, then cut in two at every position, and must give the same keys and the same
 * dropped count. The other decoder tests cover what depends on time or on state kept between
 * calls. Times are plain numbers passed to feed and expire, so nothing really waits. Pending bytes
 * and the dropped count live in the decoder, so each case starts with a fresh one, which reads
 * UTF-8 because no test sets a character set.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jx {
namespace {

using Keys = std::vector<Key>;

// `c` has to be 1 to 255: a 0 would make a key that counts as extended.
Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key ext(std::uint8_t s) { return Key::extended(s); }

// The keys by their names.
using namespace scan;
// `n` runs from 1 to 12, as function_key expects: fn(5) is 59 + 5 - 1 = 63, and fn(11) comes from
// the second block as 133.
Key fn(int n) { return ext(function_key(n)); }
// Either case of a letter gives the same key. A character outside the Alt rows gives scan code 0,
// which the decoder does not emit, so such an entry could not match.
Key alt_key(char c) { return ext(alt(c)); }

struct Case {
    // A std::string rather than a C string, so that an entry can hold a zero byte if it passes its
    // length.
    std::string bytes;
    Keys keys;
    // Characters lost as invalid or without a code page 437 form; escape sequences that stand for
    // no key do not count.
    int dropped = 0;
};

// Every case is complete input: nothing stays pending after it.
const Case kCases[] = {
    // Plain bytes.
    {"aZ~ ", {ch('a'), ch('Z'), ch('~'), ch(' ')}},
    {"\x7f", {ch(8)}},
    {"\x08", {ch(8)}},
    {"\r\n\t", {ch(13), ch(10), ch(9)}},
    {"\x03\x13\x01\x1a", {ch(3), ch(19), ch(1), ch(26)}},
    {std::string("\0a", 2), {ch('a')}},
    // Cursor and editing keys.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {ext(kUp), ext(kDown), ext(kRight), ext(kLeft)}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {ext(kUp), ext(kDown), ext(kRight), ext(kLeft)}},
    {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {ext(kHome), ext(kHome), ext(kHome), ext(kHome)}},
    {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {ext(kEnd), ext(kEnd), ext(kEnd), ext(kEnd)}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(kIns), ext(kDel), ext(kPgUp), ext(kPgDn)}},
    // xterm modifier parameters.
    {"\x1b[1;5D\x1b[1;5C", {ext(kCtrlLeft), ext(kCtrlRight)}},
    {"\x1b[1;5F\x1b[1;5H", {ext(kCtrlEnd), ext(kCtrlHome)}},
    {"\x1b[5;5~\x1b[6;5~", {ext(kCtrlPgUp), ext(kCtrlPgDn)}},
    {"\x1b[1;5A\x1b[1;5B\x1b[3;5~\x1b[2;5~",
     {ext(kCtrlUp), ext(kCtrlDown), ext(kCtrlDel), ext(kCtrlIns)}},
    {"\x1b[1;2D\x1b[1;6D\x1b[1;3D\x1b[1;9D",
     {ext(kLeft), ext(kCtrlLeft), ext(kAltLeft), ext(kAltLeft)}},
    {"\x1b[1;2P\x1b[1;5Q\x1b[1;3S\x1b[15;5~",
     {ext(shift_function_key(1)), ext(ctrl_function_key(2)), ext(alt_function_key(4)),
      ext(ctrl_function_key(5))}},
    {"\x1b[24;2~\x1b[23;5~", {ext(shift_function_key(12)), ext(ctrl_function_key(11))}},
    {"\x1bO5D\x1b[5C", {ext(kCtrlLeft), ext(kCtrlRight)}},
    // rxvt.
    {"\x1bOd\x1bOc\x1bOa\x1bOb", {ext(kCtrlLeft), ext(kCtrlRight), ext(kCtrlUp), ext(kCtrlDown)}},
    {"\x1b[5^\x1b[6^\x1b[7^\x1b[8^",
     {ext(kCtrlPgUp), ext(kCtrlPgDn), ext(kCtrlHome), ext(kCtrlEnd)}},
    {"\x1b[d\x1b[2$\x1b[11^\x1b[25~",
     {ext(kLeft), ext(kIns), ext(ctrl_function_key(1)), ext(shift_function_key(3))}},
    // Function keys: SS3, VT220, Linux console.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {fn(1), fn(2), fn(3), fn(4)}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
    {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {fn(6), fn(7), fn(8), fn(9), fn(10)}},
    {"\x1b[23~\x1b[24~", {ext(kF11), ext(kF12)}},
    {"\x1b[Z", {ext(kShiftTab)}},
    // Alt with a letter or digit.
    {"\x1b"
     "a\x1b"
     "A\x1b"
     "b\x1bq\x1bm\x1bz",
     {alt_key('a'), alt_key('a'), alt_key('b'), alt_key('q'), alt_key('m'), alt_key('z')}},
    {"\x1b"
     "1\x1b"
     "0",
     {alt_key('1'), alt_key('0')}},
    // Sequences without a key are swallowed whole.
    {"\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
    {"\x1b[I\x1b[O\x1b[?1;2c\x1b[99;5u\x1bOX\x1b[1;5Y\x1b[<0;3;4M", {}},
    {"\x1b[9~\x1b[1;2;3D\x1b[ q", {}},
    // Esc followed by something that starts no sequence.
    {"\x1b\x1b[A", {ch(27), ext(kUp)}},
    {"\x1b\r", {ch(27), ch(13)}},
    {"\x1b\x7f", {ch(27), ch(8)}},
    {"\x1b\xc3\xa9", {ch(27), ch(0x82)}},
    // A sequence broken by a byte that cannot belong to it: the rest is dropped.
    {"\x1b[1;\r", {ch(13)}},
    {"\x1bO\r", {alt_key('o'), ch(13)}},
    {"\x1b[\x1b[B", {ch(27), ch('['), ext(kDown)}},
    // UTF-8 mapped to code page 437.
    {"\xc3\xa9\xc3\xbc\xc3\x87", {ch(0x82), ch(0x81), ch(0x80)}},
    {"\xe2\x94\x80\xe2\x94\x8c\xe2\x96\x88", {ch(0xC4), ch(0xDA), ch(0xDB)}},
    {"\xc2\xa0\xce\xb1", {ch(0xFF), ch(0xE0)}},
    // Characters without a code page 437 form, and invalid UTF-8, are dropped and counted.
    {"\xe2\x82\xac!", {ch('!')}, 1},
    {"\xf0\x9f\x98\x80x", {ch('x')}, 1},
    {"\x80"
     "a\xbf",
     {ch('a')},
     2},
    {"\xc3(", {ch('(')}, 1},
    {"\xc3\x1b[A", {ext(kUp)}, 1},
    {"\xc0\xaf\xff", {}, 3},
    {"\xed\xa0\x80", {}, 3},
    {"\xe0\x80\x80", {}, 3},
    {"\xf4\x90\x80\x80", {}, 4},
};

TEST(KeyDecoderTest, DecodesWholeInput) {
    for (const auto& c : kCases) {
        KeyDecoder decoder;
        Keys out;
        decoder.feed(c.bytes, 1000, out);
        EXPECT_EQ(out, c.keys) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decoder.dropped(), c.dropped) << testing::PrintToString(c.bytes);
        // -1 shows that no escape sequence is left waiting. An unfinished UTF-8 character would
        // give -1 too, as it has no time-out, so this does not catch one.
        EXPECT_EQ(decoder.ms_until_expiry(1000), -1) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoderTest, SplitAnywhereGivesTheSameKeys) {
    for (const auto& c : kCases) {
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            KeyDecoder decoder;
            Keys out;
            decoder.feed(c.bytes.substr(0, cut), 1000, out);
            // The gap of 10 ms stays below kEscTimeoutMs. With 25 ms or more, feed would first
            // give up an escape sequence cut in the middle, and the keys would differ.
            decoder.feed(c.bytes.substr(cut), 1010, out);
            EXPECT_EQ(out, c.keys) << testing::PrintToString(c.bytes) << " cut at " << cut;
            EXPECT_EQ(decoder.dropped(), c.dropped) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(KeyDecoderTest, LoneEscAfterTimeOut) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", 1000, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(decoder.ms_until_expiry(1000), KeyDecoder::kEscTimeoutMs);
    EXPECT_EQ(decoder.ms_until_expiry(1010), 15);
    // After 24 ms there is still 1 ms to go; the time-out takes effect at exactly 25 ms, in the
    // call below.
    decoder.expire(1024, out);
    EXPECT_TRUE(out.empty());
    decoder.expire(1025, out);
    EXPECT_EQ(out, Keys{ch(27)});
    EXPECT_EQ(decoder.ms_until_expiry(1025), -1);
    // With nothing pending, a later expire must not produce a second Esc.
    decoder.expire(2000, out);
    EXPECT_EQ(out, Keys{ch(27)});
}

TEST(KeyDecoderTest, TimeOutCountsFromTheLastByte) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", 1000, out);
    decoder.feed("[1;", 1020, out);
    decoder.expire(1030, out);
    // Ten of the 25 ms since the bytes at 1020 are gone. Counted from the Esc at 1000, the
    // sequence would have run out at 1025 and been dropped here.
    EXPECT_EQ(decoder.ms_until_expiry(1030), 15);
    decoder.feed("5D", 1040, out);
    EXPECT_EQ(out, Keys{ext(kCtrlLeft)});
}

TEST(KeyDecoderTest, LateBytesDoNotJoinAnOverdueEsc) {
    // The caller did not call expire in time; the gap between the reads still counts.
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", 1000, out);
    // feed applies the time-out before it looks at the new bytes, so Esc comes out first and "[A"
    // is read as two characters instead of Up.
    decoder.feed("[A", 1100, out);
    EXPECT_EQ(out, (Keys{ch(27), ch('['), ch('A')}));
}

TEST(KeyDecoderTest, UnfinishedSequencesAtTimeOut) {
    struct TimedOut {
        std::string bytes;
        Keys keys;
    };
    const TimedOut cases[] = {
        {"\x1bO", {alt_key('o')}},     // Alt+Shift+O
        {"\x1b[", {ch(27), ch('[')}},  // Esc typed before '['
        {"\x1b[1;5", {}},              // a cut-off sequence is dropped
        {"\x1b[[", {}},
        {"x\x1b", {ch('x'), ch(27)}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        Keys out;
        decoder.feed(c.bytes, 0, out);
        EXPECT_EQ(decoder.ms_until_expiry(0), KeyDecoder::kEscTimeoutMs);
        // One call at the exact limit must settle the whole sequence, whether it becomes keys or
        // is dropped.
        decoder.expire(KeyDecoder::kEscTimeoutMs, out);
        EXPECT_EQ(out, c.keys) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decoder.ms_until_expiry(100), -1);
        // Decoding appends to `out`, so it is emptied to compare the next key alone.
        out.clear();
        decoder.feed("A", 100, out);
        EXPECT_EQ(out, Keys{ch('A')}) << "next byte after " << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoderTest, UnfinishedUtf8WaitsWithoutTimeOut) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\xe2\x94", 0, out);
    // The pending bytes do not start with Esc, so there is no time-out to report.
    EXPECT_EQ(decoder.ms_until_expiry(0), -1);
    decoder.expire(5000, out);
    EXPECT_TRUE(out.empty());
    // E2 94 82 is U+2502, the vertical line, whose code page 437 code is B3.
    decoder.feed("\x82", 5000, out);
    EXPECT_EQ(out, Keys{ch(0xB3)});
    EXPECT_EQ(decoder.dropped(), 0);
}

TEST(KeyDecoderTest, OverlongSequenceIsDropped) {
    KeyDecoder decoder;
    Keys out;
    // The body reaches the limit of 32 bytes at the 31st '1'. The '[' and 30 digits are dropped,
    // and the remaining 70 digits, '~' and 'x' come out as characters.
    decoder.feed("\x1b[" + std::string(100, '1') + "~x", 0, out);
    EXPECT_EQ(out.back(), ch('x'));
    EXPECT_EQ(decoder.ms_until_expiry(0), -1);
    // The final '~' must not complete a function or editing key from the digits before it.
    for (const Key& key : out) EXPECT_FALSE(key.is_extended());
}

TEST(KeyDecoderTest, DroppedCountAccumulates) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\xe2\x82\xac", 0, out);
    decoder.feed("\xe2\x82", 0, out);
    // AC completes the character begun in the previous call, a second euro sign without a code;
    // the 80 after it cannot start a character and is the third drop.
    decoder.feed("\xac\x80", 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(decoder.dropped(), 3);
}

}  // namespace
// The reply to a cursor position request, found among keys typed around it.
TEST(PositionReport, FoundAmongKeys) {
    // Hides the Case of the decoder tests inside this function.
    struct Case {
        std::string input;
        bool found;
        std::string rest;  // the input without the report
        int row, col;
    };
    const Case cases[] = {
        {"\x1b[12;40R", true, "", 12, 40},
        {"a\x1b[25;1Rb", true, "ab", 25, 1},
        {"\x1b[12;40R\x1b[A", true, "\x1b[A", 12, 40},  // an arrow key after it
        {"\x1b[A\x1b[3;4R", true, "\x1b[A", 3, 4},      // and before it
        {"\x1b[1;5D", false, "", 0, 0},                 // Ctrl+Left, no report
        {"\x1b[12;R", false, "", 0, 0},
        {"\x1b[12;40", false, "", 0, 0},  // not complete yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::size_t start = 0, end = 0;
        int row = 0, col = 0;
        ASSERT_EQ(find_position_report(c.input, start, end, row, col), c.found);
        // Entries without a report leave `rest` empty, so there is nothing to compare.
        if (!c.found) continue;
        // `end` is one past the 'R'. In the second case the report covers positions 1 to 7, so
        // start is 1, end is 8, and "a" and "b" remain.
        EXPECT_EQ(c.input.substr(0, start) + c.input.substr(end), c.rest);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

}  // namespace jx
