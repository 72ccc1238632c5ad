// End to end: the terminal as something the program shares and does not control. A slot
// program that leaves the terminal non-blocking, followed by screens the terminal is slow
// to read: what it shows is still what the program drew. A paste at the menu prompt:
// one beep for the keys it refused, not one a key, and little processor time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;
using test::config_record;

// Writes a line, then leaves its standard output (the terminal) non-blocking and ends.
// Given a file name, it leaves a process behind that makes the terminal non-blocking
// again once that file appears (in the directory it ran in).
constexpr char kNonBlockingSource[] =
    "#include <fcntl.h>\n"
    "#include <unistd.h>\n"
    "static int non_blocking(void) {\n"
    "    int flags = fcntl(1, F_GETFL);\n"
    "    return flags < 0 || fcntl(1, F_SETFL, flags | O_NONBLOCK) != 0;\n"
    "}\n"
    "int main(int argc, char** argv) {\n"
    "    static const char line[] = \"left non-blocking\\n\";\n"
    "    if (write(1, line, sizeof line - 1) < 0) return 2;\n"
    "    if (argc > 1 && fork() == 0) {\n"
    "        for (int i = 0; i < 1000 && access(argv[1], F_OK) != 0; ++i) usleep(10000);\n"
    "        _exit(non_blocking());\n"
    "    }\n"
    "    return non_blocking();\n"
    "}\n";

// The status flags (F_GETFL) of descriptor `fd` of process `pid`, from /proc; -1 unknown.
long file_flags(pid_t pid, int fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string word;
    while (info >> word) {
        if (word == "flags:") {
            std::string octal;
            info >> octal;
            return std::stol(octal, nullptr, 8);
        }
    }
    return -1;
}

// Processor time (user and system) process `pid` has used, in milliseconds.
long cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// The state letter of process `pid` (R running, S sleeping...).
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Waits, without reading the terminal, until the program has slept for a while: it has
// done all it can with the keys it was sent, or it waits for the terminal to take output.
void wait_until_asleep(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int asleep = 0;
    while (asleep < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asleep = process_state(pid) == 'S' ? asleep + 1 : 0;
    }
}

class SharedTerminal : public ::testing::Test {
  protected:
    SharedTerminal() {
        std::filesystem::create_directory(dir.path() + "/prog");
        dir.write_file("prog/nonblock.c", kNonBlockingSource);
        ConfigRecord record = config_record(
            {.user_name = "ANN", .home_drive = "C", .home_dir = dir.path(), .root_dir = "\\"});
        // Long names in every slot make every screen a large frame.
        for (int k = 1; k <= 12; ++k) {
            record.slot(k) = {.directory = dir.path() + "/prog",
                              .program = "PROG" + std::to_string(k) + " ARGUMENT"};
        }
        record.slot(6).program = "NONBLOCK";
        record.slot(7).program = "NONBLOCK GO";
        dir.write_file("JXLIST.CFG", config_bytes(record));
    }

    bool compile_helper() {
        const std::string command =
            "cc -o '" + dir.path() + "/prog/nonblock' '" + dir.path() + "/prog/nonblock.c'";
        return std::system(command.c_str()) == 0;
    }

    void start_at_menu() {
        SessionOptions options;
        options.working_dir = dir.path();
        session = std::make_unique<PtySession>(options);
        ASSERT_TRUE(session->wait_for_text(23, 32, "Enter to continue")) << dump();
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
        session->wait_quiet(100);
    }

    bool menu_shown() const {
        return session->text(3, 33, 15) == "JX List Program" && session->text(19, 38, 2) == "? " &&
               session->cell(19, 40).text == " ";
    }
    bool change_screen_shown() const {
        return session->text(17, 1, 18) == "Change Which Entry" &&
               session->text(18, 1, 2) == "? " && session->cell(18, 3).text == " ";
    }
    // Waits until `shown` holds and the terminal is quiet.
    bool settled(const std::function<bool()>& shown) {
        return session->wait_until(shown, 10000) && session->wait_quiet(200, 10000) && shown();
    }

    std::string dump() const { return session->screen_text(); }

    // Runs `slot`'s program from the menu and waits for the menu that follows it. The
    // program's line is looked for in what came, not on the screen: the menu may be drawn
    // over it in the same read.
    void launch(int slot) {
        const std::size_t before = session->output().size();
        session->send(std::to_string(slot) + "\r");
        ASSERT_TRUE(session->wait_until([&] {
            return session->output().find("left non-blocking", before) != std::string::npos;
        })) << dump();
        ASSERT_TRUE(settled([&] { return menu_shown(); })) << dump();
    }

    // The menu and the change screen as the terminal shows them, drawn in full.
    void take_screens() {
        ASSERT_NO_FATAL_FAILURE(start_at_menu());
        menu = session->snapshot();
        session->send("C\r");
        ASSERT_TRUE(settled([&] { return change_screen_shown(); })) << dump();
        change = session->snapshot();
        session->send("\r");
        ASSERT_TRUE(settled([&] { return menu_shown(); })) << dump();
    }

    // Two hundred changes of screen while nothing reads the terminal, far more than it holds;
    // then the terminal shows the menu and the change screen exactly, and the program runs on.
    void change_screens_unread() {
        std::string keys;
        for (int i = 0; i < 200; ++i) keys += "C\r\r";
        session->send(keys);
        wait_until_asleep(session->pid());
        const std::uint64_t before = session->bytes_received();
        ASSERT_TRUE(settled([&] { return menu_shown(); })) << dump();
        EXPECT_GT(session->bytes_received() - before, 64u * 1024u) << "the terminal filled up";
        EXPECT_EQ(session->snapshot(), menu) << dump();
        session->send("C\r");
        ASSERT_TRUE(settled([&] { return change_screen_shown(); })) << dump();
        EXPECT_EQ(session->snapshot(), change) << dump();
        EXPECT_FALSE(session->wait_exit(0).ended);
    }

    TempDir dir;
    std::unique_ptr<PtySession> session;
    std::vector<ScreenCell> menu;
    std::vector<ScreenCell> change;
};

// The program takes the terminal back blocking, as it gave it.
TEST_F(SharedTerminal, TakingTheTerminalBackMakesItBlockingAgain) {
    ASSERT_TRUE(compile_helper());
    ASSERT_NO_FATAL_FAILURE(take_screens());
    ASSERT_NO_FATAL_FAILURE(launch(6));
    EXPECT_EQ(session->snapshot(), menu) << dump();
    for (int fd : {0, 1, 2}) EXPECT_EQ(file_flags(session->pid(), fd) & O_NONBLOCK, 0) << fd;
    change_screens_unread();
}

// Made non-blocking behind the program's back (by a process the program left behind), the
// terminal's slowness makes the program wait, not lose what it draws.
TEST_F(SharedTerminal, WriteThatWouldBlockWaitsForTheTerminal) {
    ASSERT_TRUE(compile_helper());
    ASSERT_NO_FATAL_FAILURE(take_screens());
    ASSERT_NO_FATAL_FAILURE(launch(7));
    dir.write_file("prog/GO", "");
    ASSERT_TRUE(session->wait_until(
        [&] { return (file_flags(session->pid(), 1) & O_NONBLOCK) != 0; }, 10000));
    change_screens_unread();

    // A hang-up still ends the program while it waits for the terminal to take output.
    std::string keys;
    for (int i = 0; i < 200; ++i) keys += "C\r\r";
    session->send(keys);
    wait_until_asleep(session->pid());
    session->send_signal(SIGHUP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (process_state(session->pid()) != 'Z' && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(process_state(session->pid()), 'Z') << "ended without the terminal reading on";
    ExitStatus status = session->wait_exit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 129);
}

// A paste far longer than a line at the menu prompt: the line holds its 255 characters,
// the refused rest sounds a beep or two (one a burst), not one a key, and takes little
// processor time; characters the code page does not have are dropped the same way. The
// menu works afterwards.
TEST_F(SharedTerminal, PasteAtTheMenuPromptBeepsOncePerBurst) {
    struct Case {
        const char* name;
        std::string paste;
        bool fills_the_line;
    };
    std::string unmappable;
    for (int i = 0; i < 40000; ++i) unmappable += "\xe4\xb8\xad";  // U+4E2D, not in the code page
    const Case cases[] = {
        {"characters", std::string(200000, 'x'), true},
        {"unmappable characters", unmappable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start_at_menu());
        const std::size_t before = session->output().size();
        const long cpu_before = cpu_ms(session->pid());
        session->send(c.paste);
        if (c.fills_the_line) {
            // From column 40 of row 19: 41, 80, 80 and 54 characters.
            ASSERT_TRUE(settled([&] {
                return session->text(22, 1, 55) == std::string(54, 'x') + " ";
            })) << dump();
        }
        session->send(
            "\x15"
            "C\r");  // Ctrl+U empties the line
        ASSERT_TRUE(settled([&] { return change_screen_shown(); })) << dump();
        const std::string sent = session->output().substr(before);
        const auto beeps = std::count(sent.begin(), sent.end(), '\a');
        EXPECT_LE(beeps, 4) << "one beep a burst";
        EXPECT_GE(beeps, 1) << "the refusals beep";
        EXPECT_LT(cpu_ms(session->pid()) - cpu_before, 500);
        session.reset();
    }
}

}  // namespace
}  // namespace jx::e2e
