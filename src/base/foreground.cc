/*
 * Moves the terminal's foreground to the caller's group, with SIGTTOU blocked around the call and
 * the old mask restored afterwards.
 */
#include "base/foreground.h"

#include <signal.h>
#include <unistd.h>

namespace jx {

void take_foreground_back() {
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace jx
