// The terminal's foreground taken back for the process's own group, after a child that got
// it: the console's terminal and the child runner both do it, neither including the other.
#pragma once

namespace jx {

/// Makes the process's own group the foreground of the terminal on standard input. Blocking
/// SIGTTOU lets a process outside the foreground do that. Async-signal-safe.
void take_foreground_back();

}  // namespace jx
