// Tests of the numbered errors: what failed travels with the error, and the line that
// reports it on standard error.
#include "base/errors.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <functional>
#include <string>

namespace jx {
namespace {

// The line as a UTF-8 terminal shows it (how each kind of terminal shows the texts in it is
// tested with the terminal-safe text).
TerminalText utf8_terminal() { return TerminalText{true, {}}; }

TEST(ErrorTexts, EveryNumberWithItsTextAndTheTrapsMessage) {
    struct Case {
        int number;
        std::string_view text;
        std::string_view trap_message;
    };
    // The numbers are literals instead of the enumerators, so changing an enumerator's value fails
    // here.
    const Case cases[] = {
        {5, "Illegal function call", ""},
        {7, "Out of memory", "Out of memory error. Make more memory available"},
        {51, "Internal error", "Internal program error. Contact authors"},
        {52, "Bad file name or number", ""},
        {53, "File not found", "File not found...Please check your setup"},
        {54, "Bad file mode", ""},
        {55, "File already open", ""},
        {61, "Disk full", "DISK FULL....Need more space"},
        {62, "Input past end of file", ""},
        {64, "Bad file name", ""},
        {67, "Too many files", ""},
        {68, "Device unavailable", ""},
        {70, "Permission denied", ""},
        {71, "Disk not ready", ""},
        {75, "Path/File access error", ""},
        {76, "Path not found", ""},
        // Numbers the system never raises.
        {0, "Unprintable error", ""},
        {6, "Unprintable error", ""},
        {63, "Unprintable error", ""},
        {77, "Unprintable error", ""},
        {255, "Unprintable error", ""},
        {-1, "Unprintable error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // A number without a table entry falls back to "Unprintable error" here and to an empty
        // message below.
        EXPECT_EQ(error_text(c.number), c.text);
        EXPECT_EQ(trap_message(c.number), c.trap_message);
    }
}

TEST(ErrorTexts, HostErrnoValuesToNumbers) {
    struct Case {
        int err;
        int missing;
        int number;
    };
    // The `missing` number matters for ENOENT alone: its two rows give 53 and 76. ENOTDIR gives 76
    // although 53 is passed, and ELOOP gives the default 75 although 76 is passed.
    const Case cases[] = {
        {ENOENT, 53, 53},         {ENOENT, 76, 76}, {ENOTDIR, 53, 76},
        {EACCES, 53, 75},         {EPERM, 53, 75},  {EROFS, 53, 75},
        {EISDIR, 53, 75},         {ENOSPC, 53, 61}, {EMFILE, 53, 67},
        {ENFILE, 53, 67},         {EBUSY, 53, 70},  {ETXTBSY, 53, 70},
        {ENAMETOOLONG, 53, 64},   {ENOMEM, 53, 7},  {EIO, 53, 75},
        {ELOOP, 76, 75},          {EFBIG, 53, 61},  {ENODEV, 53, 68},
        {kErrnoNotReady, 53, 71},
#ifdef EDQUOT  // not in every C library
        {EDQUOT, 53, 61},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(error_for_errno(c.err, c.missing), c.number);
    }
}

std::string line_of(int number, std::string_view subject, std::string_view reason = {},
                    std::size_t capacity = 1024, const TerminalText& terminal = utf8_terminal()) {
    // The string is first filled to the full capacity because the formatter writes into a raw
    // buffer of that size and adds no terminating zero.
    std::string out(capacity, '\0');
    // The arguments are evaluated before the resize takes effect, so the formatter sees the whole
    // buffer and the string then shrinks to the bytes written.
    out.resize(format_error_line(number, subject, reason, terminal, out.data(), capacity));
    return out;
}

TEST(ErrorLine, NumberTextWhatFailedAndWhy) {
    // With an empty subject its ": " is left out too, so in the error 7 row the reason directly
    // follows the number's text.
    struct Case {
        int number;
        std::string subject;
        std::string reason;
        std::string line;
    } cases[] = {
        {75, "/home/kiosk/JXLIST.CFG", "Permission denied",
         "jxlist: error 75: Path/File access error: /home/kiosk/JXLIST.CFG (Permission denied)\n"},
        {61, "/tmp/x/JXLIST.CFG", "No space left on device",
         "jxlist: error 61: Disk full: /tmp/x/JXLIST.CFG (No space left on device)\n"},
        {7, "", "Cannot allocate memory",
         "jxlist: error 7: Out of memory (Cannot allocate memory)\n"},
        // The reason is shown as safely as what failed.
        {75, "/x", "no\x1B[2Jway",
         "jxlist: error 75: Path/File access error: /x (no\\x1b[2Jway)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line_of(c.number, c.subject, c.reason), c.line);
    }
}

TEST(ErrorLine, NumberTextAndWhatFailed) {
    // C2 9B is well-formed UTF-8 but encodes the control character U+009B, so both bytes are
    // escaped. 9B and E9 are escaped because neither makes a whole character. That literal is
    // split before "1m" since a hexadecimal escape takes in every hex digit after it and would
    // swallow the 1.
    struct Case {
        int number;
        std::string subject;
        std::string line;
    } cases[] = {
        {76, "C:\\NO\\SUCH", "jxlist: error 76: Path not found: C:\\NO\\SUCH\n"},
        {5, "", "jxlist: error 5: Illegal function call\n"},
        {7, "", "jxlist: error 7: Out of memory\n"},
        {67, "JXLIST.CFG", "jxlist: error 67: Too many files: JXLIST.CFG\n"},
        {99, "x", "jxlist: error 99: Unprintable error: x\n"},
        // Letters of any script pass; nothing that a terminal could act on does.
        {76, "CAF\xC3\x89", "jxlist: error 76: Path not found: CAF\xC3\x89\n"},
        {5, "A\x1B[2JB", "jxlist: error 5: Illegal function call: A\\x1b[2JB\n"},
        {5, "\r\n\t\x7F", "jxlist: error 5: Illegal function call: \\x0d\\x0a\\x09\\x7f\n"},
        {5,
         "\xC2\x9B"
         "1m",
         "jxlist: error 5: Illegal function call: \\xc2\\x9b1m\n"},
        {5, "\x9B\xE9", "jxlist: error 5: Illegal function call: \\x9b\\xe9\n"},
        {5, "\xC0\xAF", "jxlist: error 5: Illegal function call: \\xc0\\xaf\n"},
        {5, "\xE2\x94", "jxlist: error 5: Illegal function call: \\xe2\\x94\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(line_of(c.number, c.subject), c.line);
    }
}

TEST(ErrorLine, LongSubjectIsCutShortButTheLineStillEnds) {
    std::string line = line_of(5, std::string(300, 'A'), {}, 64);
    // The text up to and including ": " takes 40 bytes and the line feed 1, which leaves 23 of the
    // 64 for the subject.
    EXPECT_EQ(line.size(), 64u);
    EXPECT_EQ(line.substr(0, 39), "jxlist: error 5: Illegal function call:");
    EXPECT_EQ(line.back(), '\n');
    // An escape is never cut in the middle.
    line = line_of(5, std::string(40, '\x1b'), {}, 64);
    // Each escape takes 4 bytes, so 5 fit into the 23 left for the subject. The last 3 bytes stay
    // unused and the line is 61 bytes long.
    EXPECT_EQ(line, "jxlist: error 5: Illegal function call: \\x1b\\x1b\\x1b\\x1b\\x1b\n");
    // The subject gives way to the reason, which is kept whole.
    line = line_of(76, std::string(300, 'A'), "No such file or directory", 80);
    // The start of the line takes 34 bytes, the reason with its space and parentheses 28, and the
    // line feed 1; 80 - 34 - 28 - 1 leaves 17 for the subject.
    EXPECT_EQ(line, "jxlist: error 76: Path not found: " + std::string(17, 'A') +
                        " (No such file or directory)\n");
}

TEST(ErrorLine, WrittenWithTheSystemsReasonForTheHostErrno) {
    // The expected reasons are the C library's messages in the C locale, which a program starts in
    // until it calls setlocale. Errno 0 has no reason, so the parentheses disappear as well.
    struct Case {
        int host_errno;
        std::string line;
    } cases[] = {
        {EACCES, "jxlist: error 75: Path/File access error: /h/JXLIST.CFG (Permission denied)\n"},
        {ENOENT,
         "jxlist: error 75: Path/File access error: /h/JXLIST.CFG (No such file or "
         "directory)\n"},
        {0, "jxlist: error 75: Path/File access error: /h/JXLIST.CFG\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host_errno);
        // fds[0] is the reading end and fds[1] the writing end. The longest line here is 84 bytes,
        // so the pipe can hold it before anything is read, and one thread can do both.
        int fds[2];
#ifdef _WIN32
        // Binary mode is needed: in text mode the line feed would be written as a carriage return
        // and a line feed, and the comparison would fail.
        ASSERT_EQ(::_pipe(fds, 4096, _O_BINARY), 0);
#else
        ASSERT_EQ(::pipe(fds), 0);
#endif
        // The error is built directly, without the errno mapping, so the number stays 75 even in
        // the ENOENT row.
        write_error_line(fds[1], JxError(75, SourcePlace::here(), "/h/JXLIST.CFG", c.host_errno),
                         utf8_terminal());
        ::close(fds[1]);
        char buffer[256];
        // The writing end is already closed, so if nothing was written this read returns 0 and the
        // test fails instead of waiting.
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        ::close(fds[0]);
        // Stops before the cast below, which would turn a failed read's -1 into a huge length.
        ASSERT_GT(got, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), c.line);
    }
}

// The subject of the error `action` raises ("-" when it raises none).
std::string subject_of(const std::function<void()>& action) {
    try {
        // Any ErrorSubject made inside the action is destroyed by unwinding before the handler
        // runs; the error still names it because it carries its own copy of the text.
        action();
    } catch (const JxError& error) {
        return error.subject();
    }
    // The dash tells an action that raised nothing from one whose error has an empty subject.
    return "-";
}

TEST(ErrorSubjectTest, InnermostInForceNamesWhatFailedAndAnExplicitOneWins) {
    EXPECT_EQ(subject_of([] { raise_error(kPathNotFound); }), "");
    EXPECT_EQ(subject_of([] {
                  ErrorSubject outer("OUTER");
                  raise_error(kPathNotFound);
              }),
              "OUTER");
    EXPECT_EQ(subject_of([] {
                  // The inner subject lives only within its braces. Its destructor puts back the
                  // pointer it saved on construction, so the outer one is in force again at the
                  // raise.
                  ErrorSubject outer("OUTER");
                  { ErrorSubject inner("INNER"); }
                  raise_error(kPathNotFound);
              }),
              "OUTER");
    EXPECT_EQ(subject_of([] {
                  ErrorSubject outer("OUTER");
                  // Each destructor merely restores its saved pointer, so nested subjects must end
                  // in reverse order of creation, as locals of one scope do.
                  ErrorSubject inner("INNER");
                  raise_error(kPathNotFound);
              }),
              "INNER");
    EXPECT_EQ(subject_of([] {
                  ErrorSubject outer("OUTER");
                  // This overload takes its subject from the argument and does not look at the
                  // innermost one.
                  raise_error(kIllegalFunctionCall, "/no/such/shell");
              }),
              "/no/such/shell");
    // A code page 437 text is named in host bytes (é is 0x82).
    EXPECT_EQ(subject_of([] {
                  ErrorSubject dir("CAF\x82");
                  raise_error(kPathNotFound);
              }),
              "CAF\xC3\xA9");
    // A host path is named as it is.
    EXPECT_EQ(subject_of([] {
                  // Passing a HostPath selects the constructor that does not convert. As code page
                  // 437 text, the bytes C3 and A9 would become two separate glyphs.
                  ErrorSubject dir(HostPath{"/tmp/caf\xC3\xA9"});
                  raise_error(kPathNotFound);
              }),
              "/tmp/caf\xC3\xA9");
    // Once the subjects are gone, nothing is named.
    EXPECT_EQ(ErrorSubject::innermost(), nullptr);
}

// A failed host call raises the number its errno maps to, naming what failed and carrying
// the errno for the reason.
TEST(ErrorSubjectTest, HostErrorCarriesItsNumberSubjectAndErrno) {
    try {
        // Still in force at the raise, so the subject check below shows that the explicit path
        // wins here too.
        ErrorSubject outer("OUTER");
        // kFileNotFound is only the number for ENOENT; ENOSPC ignores it and gives kDiskFull, 61.
        raise_host_error(ENOSPC, kFileNotFound, "/tmp/x/JXLIST.CFG");
    } catch (const JxError& error) {
        EXPECT_EQ(error.number(), kDiskFull);
        EXPECT_EQ(error.subject(), "/tmp/x/JXLIST.CFG");
        EXPECT_EQ(error.host_errno(), ENOSPC);
        // Keeps an error that was caught and checked from running on into the failure below.
        return;
    }
    ADD_FAILURE() << "nothing raised";
}

}  // namespace
}  // namespace jx
