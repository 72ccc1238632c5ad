/*
 * Starts, watches and times other processes for the benchmarks. Plain programs are layered:
 * run_program() is start_program() followed by wait_program(), compile_c() runs cc through it, and
 * Tracer starts strace with start_program() and reads its log back once strace has ended.
 * PtyProcess spawns its own child instead, holds the master end of its terminal and gathers the
 * child's output in m_output. Times come from now_ns(), so stamps from different functions can be
 * subtracted.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace jx::bench {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers lead into the strings passed in, which must outlive the result and stay unchanged
// while it is used. The null marks the end of the list for the spawn calls.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The sample at fraction `q` of the sorted samples, between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    // The samples must not be empty, or size() - 1 would wrap round; spread_of() returns before
    // that. With four samples and q = 0.25, at is 0.75, so the result is a quarter of sorted[0]
    // plus three quarters of sorted[1].
    double at = q * static_cast<double>(sorted.size() - 1);
    std::size_t below = static_cast<std::size_t>(std::floor(at));
    std::size_t above = std::min(below + 1, sorted.size() - 1);
    double part = at - static_cast<double>(below);
    return sorted[below] * (1 - part) + sorted[above] * part;
}

// Is the traced call a poll that may not wait: a poll or epoll_wait whose last argument is
// 0, a ppoll or select whose time-out is zero?
bool zero_timeout(const std::string& name, const std::string& call) {
    // A call that strace broke off ends at its unfinished mark, a finished one at the last ") = ".
    // Cutting there drops the result, which for select can hold a time left that looks like a
    // time-out.
    std::size_t end = call.find(" <unfinished");
    if (end == std::string::npos) end = call.rfind(") = ");
    if (end == std::string::npos || end < 3) return false;
    std::string args = call.substr(0, end);
    if (name == "poll" || name.rfind("epoll_wait", 0) == 0) {
        // The comma and blank belong to the test: "1, 0" ends in it, "1, 10" does not.
        return args.compare(args.size() - 3, 3, ", 0") == 0;
    }
    if (name == "ppoll" || name == "pselect6" || name == "select") {
        // The time-out is looked for anywhere because ppoll and pselect6 have a signal mask after
        // it.
        return args.find("{tv_sec=0, tv_nsec=0}") != std::string::npos ||
               args.find("{tv_sec=0, tv_usec=0}") != std::string::npos;
    }
    return false;
}

}  // namespace

std::int64_t now_ns() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleep_ms(int ms) {
    struct timespec pause {
        ms / 1000, (ms % 1000) * 1000000L
    };
    // nanosleep leaves the time still to go in pause, so a sleep cut short by a signal goes on for
    // the rest only.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

std::int64_t cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ran = -1;
    if (!(in >> ran)) return -1;
    return ran;
}

long status_value(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The name must start the line, so voluntary_ctxt_switches does not match the nonvoluntary
        // line. atol stops at a unit such as kB.
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

long context_switches(pid_t pid) {
    long voluntary = status_value(pid, "voluntary_ctxt_switches");
    long involuntary = status_value(pid, "nonvoluntary_ctxt_switches");
    return voluntary < 0 || involuntary < 0 ? -1 : voluntary + involuntary;
}

bool wait_asleep(pid_t pid, int timeout_ms) {
    const std::int64_t deadline = now_ns() + timeout_ms * 1000000LL;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    do {
        std::string stat = slurp(path);
        // The command name stands in parentheses and may itself hold a ')', so the last one is the
        // mark. In "7 (a) b) S 1" the state is the S two places after it.
        std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
        char state = stat[paren + 2];
        if (state == 'S') return true;
        if (state == 'Z' || state == 'X') return false;
        sleep_ms(1);
    } while (now_ns() < deadline);
    return false;
}

Spread spread_of(std::vector<double> samples) {
    Spread spread;
    spread.count = samples.size();
    if (samples.empty()) return spread;
    std::sort(samples.begin(), samples.end());
    spread.median = quantile(samples, 0.5);
    spread.low = quantile(samples, 0.25);
    spread.high = quantile(samples, 0.75);
    spread.min = samples.front();
    spread.max = samples.back();
    return spread;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string show(const Spread& spread, int decimals) {
    return fixed(spread.median, decimals) + " [" + fixed(spread.low, decimals) + "-" +
           fixed(spread.high, decimals) + "]";
}

// ---- PtyProcess ----

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env, int rows, int cols) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    char name[128];
    if (openpty(&m_master, &slave, name, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(slave, F_SETFD, FD_CLOEXEC);

    // The new session's leader opens the terminal, which makes it its controlling terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals pass through exec, so the child gets an empty mask and default
    // actions whatever the benchmark has set for itself.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = env;
    std::vector<char*> c_argv = c_strings(args);
    std::vector<char*> c_env = c_strings(envs);
    m_started = now_ns();
    int err = posix_spawn(&m_pid, c_argv[0], &actions, &attr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // With the parent's copy open the master would not see a hang-up when the program ends.
    close(slave);
    if (err != 0) {
        // The destructor does not run when the constructor throws, so the master has to be closed
        // here.
        close(m_master);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

PtyProcess::~PtyProcess() {
    end();
    if (m_master >= 0) close(m_master);
}

std::int64_t PtyProcess::wait_output(int timeout_ms) {
    struct pollfd fd = {m_master, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0 || !(fd.revents & POLLIN)) return -1;
    // The time is taken before the reading, so draining a large screen does not add to it.
    std::int64_t seen = now_ns();
    read_quiet(0);
    return seen;
}

void PtyProcess::read_quiet(int quiet_ms) {
    for (;;) {
        char buffer[65536];
        ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_output.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing is left to read for now. Each new piece starts the quiet period afresh, so a
        // program that keeps writing keeps this loop going.
        struct pollfd fd = {m_master, POLLIN, 0};
        if (quiet_ms <= 0 || poll(&fd, 1, quiet_ms) <= 0 || !(fd.revents & POLLIN)) return;
    }
}

void PtyProcess::end() {
    // This lets the destructor call end() a second time, and it matters: kill() with -1 would
    // signal every process the user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

// ---- plain programs ----

pid_t start_program(const std::vector<std::string>& argv, const std::string& dir,
                    const std::string& output_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added, so a relative output_file is opened inside the
    // new directory.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* out = output_file.empty() ? "/dev/null" : output_file.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file, both streams write at a common position and do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = argv;
    std::vector<char*> c_argv = c_strings(args);
    pid_t pid = -1;
    int err = posix_spawnp(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

int wait_program(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A program ended by a signal gives 128 plus its number, as in the shell: SIGKILL, 9, gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_program(const std::vector<std::string>& argv, const std::string& dir,
                const std::string& output_file) {
    pid_t pid = start_program(argv, dir, output_file);
    return pid < 0 ? -1 : wait_program(pid);
}

std::optional<std::string> compile_c(const std::string& source, const std::string& dir,
                                     const std::string& name) {
    const std::string source_path = dir + "/" + name + ".c";
    const std::string binary = dir + "/" + name;
    // The unnamed stream is closed at the end of this statement, so its buffer is written out
    // before cc runs.
    std::ofstream(source_path, std::ios::binary) << source;
    const std::string log = dir + "/" + name + ".log";
    if (run_program({"cc", "-O2", "-o", binary, source_path}, {}, log) != 0) {
        std::fprintf(stderr, "jx_bench: cc failed on %s:\n%s", source_path.c_str(),
                     slurp(log).c_str());
        return std::nullopt;
    }
    return binary;
}

// ---- system-call traces ----

std::string SyscallCounts::describe(double per, int top) const {
    std::vector<std::pair<long, std::string>> ranked;
    for (const auto& [name, count] : by_name) ranked.emplace_back(count, name);
    // Pairs compare by count first, and sorting from the back puts the largest in front. With
    // total 30, per 10, 20 read and 10 poll the text is "3.0 (2.0 read, 1.0 poll)".
    std::sort(ranked.rbegin(), ranked.rend());
    std::string text = fixed(static_cast<double>(total) / per, 1) + " (";
    for (std::size_t i = 0; i < ranked.size() && static_cast<int>(i) < top; ++i) {
        if (i > 0) text += ", ";
        text += fixed(static_cast<double>(ranked[i].first) / per, 1) + " " + ranked[i].second;
    }
    if (zero_timeout_polls > 0) {
        text +=
            "; " + fixed(static_cast<double>(zero_timeout_polls) / per, 1) + " zero-timeout polls";
    }
    return text + ")";
}

Tracer::Tracer(pid_t pid, const std::string& log_file) : m_traced(pid), m_log(log_file) {
    // -f also puts the process id before every line, which stop() relies on.
    std::vector<std::string> argv = {"strace",           "-f", "-qq", "-o", log_file, "-p",
                                     std::to_string(pid)};
    m_strace = start_program(argv);
    if (m_strace < 0) return;
    const std::int64_t deadline = now_ns() + 5000000000LL;
    // A started strace has not yet attached, so the kernel is asked who traces the process. After
    // five seconds attached() stays false with strace still running, and stop() or the destructor
    // ends it.
    while (now_ns() < deadline) {
        if (status_value(pid, "TracerPid") == m_strace) {
            m_attached = true;
            return;
        }
        int status = 0;
        // strace has already ended and this call has collected it, so the id is dropped and the
        // destructor will not signal it.
        if (waitpid(m_strace, &status, WNOHANG) == m_strace) {
            m_strace = -1;
            return;
        }
        sleep_ms(2);
    }
}

Tracer::~Tracer() {
    if (m_strace > 0) stop();
}

// Counts the calls of the traced process, and of its children up to their exec (that part
// of a child runs the traced program's own code).
SyscallCounts Tracer::stop() {
    SyscallCounts counts;
    if (m_strace <= 0) return counts;
    // On SIGINT strace detaches, leaving the process running, and ends; only after the wait is the
    // log complete. A second stop() gives empty counts.
    kill(m_strace, SIGINT);
    wait_program(m_strace);
    m_strace = -1;
    std::istringstream log(slurp(m_log));
    std::string line;
    std::map<long, bool> exec_done;
    while (std::getline(log, line)) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        long pid = std::atol(line.c_str());
        std::string call = line.substr(space + 1);
        while (!call.empty() && call[0] == ' ') call.erase(0, 1);
        // The resumed half of a call was counted at its unfinished half; lines with --- report
        // signals and those with +++ exits.
        if (call.rfind("<...", 0) == 0 || call.rfind("---", 0) == 0 || call.rfind("+++", 0) == 0) {
            continue;
        }
        std::size_t paren = call.find('(');
        if (paren == std::string::npos || paren == 0) continue;
        std::string name = call.substr(0, paren);
        // A child not seen before starts as false here. One that logs close, execve and brk counts
        // two calls, its first execve included.
        if (pid != m_traced && exec_done[pid]) continue;
        if (pid != m_traced && name == "execve") exec_done[pid] = true;
        ++counts.total;
        ++counts.by_name[name];
        if (zero_timeout(name, call)) ++counts.zero_timeout_polls;
    }
    return counts;
}

// ---- Report ----

void Report::section(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
}

void Report::row(const std::string& measure, const std::string& value, const std::string& goal,
                 std::optional<bool> met) {
    const char* verdict = !met ? "" : (*met ? "ok" : "MISSED");
    if (met && !*met) ++m_missed;
    std::printf("%-52s %-40s %-20s %s\n", measure.c_str(), value.c_str(), goal.c_str(), verdict);
    // Rows appear at once even when stdout is a pipe, where they would otherwise wait in the
    // buffer.
    std::fflush(stdout);
}

void Report::note(const std::string& text) {
    std::printf("   %s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace jx::bench
