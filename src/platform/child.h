// Child programs behind a seam, so tests can script them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jx {

/// How a child program ended: with an exit status, or by a signal.
struct ChildEnd {
    enum class How { kExited, kSignalled };
    How how = How::kExited;
    /// The exit status, or the number of the signal that ended it.
    int number = 0;
    /// A status other than 0, or a signal.
    bool failed() const { return how == How::kSignalled || number != 0; }
};

/// Starts programs and waits for them.
class ChildRunner {
  public:
    virtual ~ChildRunner() = default;
    /// Runs `program` with `args` in host directory `dir` and the system's environment,
    /// waits until it ends and tells how it ended. Error 5 when it cannot be started, 7 when
    /// there is not enough memory (or processes) to start it.
    virtual ChildEnd run(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir) = 0;
    /// The value of an environment variable, or "" when it is not set.
    virtual std::string environment(const std::string& name) = 0;
};

/// The child runner of the host. While a child runs, `must_end` (when given) is asked again
/// whenever a hang-up or SIGTERM arrives or the terminal on standard input hangs up: when it
/// holds, the system is ending, so the child is ended (`end_running_child`), reaped if it goes
/// within a moment, and otherwise left to go on its own: the wait never blocks on it. A child
/// starts with `changed_signals` (the signals the system catches or ignores) and SIGCHLD at
/// their defaults and no signal blocked; the others stay as the system found them. The first
/// runner catches SIGCHLD for the rest of the process's life (a handler that does nothing).
std::unique_ptr<ChildRunner> make_real_child_runner(std::function<bool()> must_end = {},
                                                    const std::vector<int>& changed_signals = {});

/// Ends the process group of the child that runs now, if one does (a hang-up, then a
/// continue so that a stopped one sees it), and takes the terminal's foreground back from
/// it. Async-signal-safe: also for the handler of a fatal signal, before the process dies.
void end_running_child();

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that nothing
/// the system opens later takes one of them and a started program gets all three. Called
/// first thing, before anything is opened.
void open_standard_descriptors();

}  // namespace jx
