// What the benchmark needs besides the emulated terminal: figures of a process from /proc,
// programs started on a pseudo-terminal of their own, medians and spreads, C programs
// compiled at run time, system-call traces and the table the figures are reported in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jx::bench {

/// Nanoseconds on a monotonic clock.
std::int64_t now_ns();
/// Sleeps for `ms` milliseconds.
void sleep_ms(int ms);

/// Nanoseconds the process's main thread has run (/proc/PID/schedstat); -1 when unreadable.
std::int64_t cpu_ns(pid_t pid);
/// A number of /proc/PID/status ("VmHWM" in kB, "voluntary_ctxt_switches"); -1 when missing.
long status_value(pid_t pid, const std::string& field);
/// Voluntary and involuntary context switches together: how often the process was woken.
long context_switches(pid_t pid);
/// Waits until the process sleeps (state S in /proc/PID/stat), up to `timeout_ms`.
bool wait_asleep(pid_t pid, int timeout_ms);

/// The median of some samples and how far they spread.
struct Spread {
    double median = 0;
    double low = 0;   ///< first quartile
    double high = 0;  ///< third quartile
    double min = 0;
    double max = 0;
    std::size_t count = 0;
};
Spread spread_of(std::vector<double> samples);
/// "1.23 [1.10-1.40]": the median and the quartiles.
std::string show(const Spread& spread, int decimals);

/// A program started as the leader of a new session on a new pseudo-terminal of its own,
/// which is its standard input, output and error. Killed when the object goes.
class PtyProcess {
  public:
    PtyProcess(const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env, int rows = 25, int cols = 80);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return m_pid; }
    /// When the program was started (now_ns() just before the spawn).
    std::int64_t started_ns() const { return m_started; }
    /// Waits for output; the time it was first seen, or -1 after `timeout_ms`.
    std::int64_t wait_output(int timeout_ms);
    /// Reads what the program has written until none has come for `quiet_ms`.
    void read_quiet(int quiet_ms);
    const std::string& output() const { return m_output; }
    /// Kills the program and collects it.
    void end();

  private:
    int m_master = -1;
    pid_t m_pid = -1;
    std::int64_t m_started = 0;
    std::string m_output;
};

/// Runs `argv` (argv[0] looked up in PATH) in `dir` with standard input on /dev/null and
/// output discarded (or to `output_file`); its exit status, -1 when it could not start.
int run_program(const std::vector<std::string>& argv, const std::string& dir = {},
                const std::string& output_file = {});
/// Starts `argv` the same way without waiting; its process id, -1 when it could not start.
pid_t start_program(const std::vector<std::string>& argv, const std::string& dir = {},
                    const std::string& output_file = {});
/// Waits for a started program; its exit status.
int wait_program(pid_t pid);

/// Compiles the C program `source` with `cc -O2` into `dir`/`name`; its path, or nothing.
std::optional<std::string> compile_c(const std::string& source, const std::string& dir,
                                     const std::string& name);

/// System calls of one traced stretch of a process.
struct SyscallCounts {
    long total = 0;
    long zero_timeout_polls = 0;  ///< poll, ppoll, select, epoll_wait that may not wait
    std::map<std::string, long> by_name;
    /// "84 (63 poll, 12 read, ...)", the counts per `per` units, the most frequent first.
    std::string describe(double per, int top = 6) const;
};

/// strace attached to a running process and the children it starts, until stopped.
class Tracer {
  public:
    Tracer(pid_t pid, const std::string& log_file);
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    /// Did strace attach?
    bool attached() const { return m_attached; }
    /// Detaches and counts the calls of the traced process only (not of its children).
    SyscallCounts stop();

  private:
    pid_t m_traced;
    pid_t m_strace = -1;
    std::string m_log;
    bool m_attached = false;
};

/// The table every figure is reported in: a measure, its value, the goal and whether the
/// value meets it.
class Report {
  public:
    void section(const std::string& title);
    void row(const std::string& measure, const std::string& value, const std::string& goal = {},
             std::optional<bool> met = std::nullopt);
    void note(const std::string& text);
    /// Goals missed so far.
    int missed() const { return m_missed; }

  private:
    int m_missed = 0;
};

/// A number with `decimals` decimals.
std::string fixed(double value, int decimals);

}  // namespace jx::bench
