// The process's signals as the real terminal uses them. Signals belong to the process, not
// to a terminal object: the handlers, the flags they set, the pipe that wakes a wait and the
// terminal mode a crash restores exist once per process, in this file alone.
#pragma once

#include <termios.h>

#include <vector>

namespace jx::process_signals {

/// A function that the handler of a fatal signal calls before it restores the terminal and
/// dies; it must be async-signal-safe. nullptr: none.
using CrashHook = void (*)();
void set_crash_hook(CrashHook hook);

/// Installs the handlers of every signal the program changes and opens the pipe a handler
/// writes to, so that a wait on the terminal wakes (once per process).
void install();
/// The signals the program catches or ignores (SIGINT ignored while a child runs among
/// them), which a child must get back at their defaults.
std::vector<int> changed();
/// SIGINT ignored (a child has the terminal, its Ctrl+C is the child's) or caught again.
void ignore_interrupt();
void catch_interrupt();

/// The terminal's own mode, which a crash puts back (with plain colours, the cursor shown
/// and, when `draws_dec`, the ASCII set); `forget_mode` once the terminal is restored.
void remember_mode(const struct termios& mode, bool draws_dec);
void forget_mode();

/// The `InputEvent` bits the handlers have noted since the last call, cleared.
unsigned take_events();
/// Has a signal come that no call of `take_events` has taken yet?
bool events_pending();
/// Has a resize come that no call of `take_events` has taken yet?
bool resize_pending();
/// Has a hang-up or SIGTERM come that no call of `take_events` has taken yet?
bool end_pending();
/// The terminal was found gone: counts as a hang-up.
void note_hang_up();
/// A hang-up or SIGTERM came at some time: the program is ending.
bool ending();

/// The read end of the wake-up pipe, -1 when it could not be made; `drain_wake` empties it.
int wake_fd();
void drain_wake();

}  // namespace jx::process_signals
