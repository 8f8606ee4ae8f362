// Interrupted runs: removal of unfinished files, terminal restore, exit status.
#include "platform/signals.h"

#include <csignal>
#include <cstring>

#include <limits.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

constexpr int SLOTS = 8;
// Paths are copied into fixed buffers so that the handler needs no memory
// allocation; a slot is live when its flag is set.
char paths[SLOTS][PATH_MAX];
volatile sig_atomic_t live[SLOTS];
bool installed = false;

void on_interrupt(int sig) {
    for (int i = 0; i < SLOTS; ++i) {
        if (live[i]) unlink(paths[i]);
    }
    console_restore();
    _exit(128 + sig);
}

}   // namespace

void install_interrupt_handlers() {
    if (installed) return;
    installed = true;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals) {
        struct sigaction old {};
        // a signal ignored from the start (SIGHUP under nohup) stays ignored
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = on_interrupt;
        sigfillset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

int remove_on_interrupt(const char* path) {
    const size_t n = std::strlen(path);
    if (n >= PATH_MAX) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (live[i]) continue;
        std::memcpy(paths[i], path, n + 1);
        live[i] = 1;
        return i;
    }
    return -1;
}

void forget_on_interrupt(int slot) {
    if (slot >= 0 && slot < SLOTS) live[slot] = 0;
}

InterruptsHeld::InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &previous);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
