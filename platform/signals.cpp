// Interrupted runs: removal of unfinished files, terminal restore, exit status.
#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <limits.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

constexpr int SLOTS = 8;
// Paths are copied into fixed buffers so that the handler needs no memory
// allocation.  A slot is free, claimed (its path being copied, by one
// thread: a program linked into another, such as the Python package, may
// open outputs on several threads at once) or live; the handler removes
// only live ones.  The flags are lock-free atomics, safe in a handler.
enum SlotState : int { slot_free, slot_claimed, slot_live };
char paths[SLOTS][PATH_MAX];
std::atomic<int> state[SLOTS];
static_assert(std::atomic<int>::is_always_lock_free);
bool installed = false;

void on_interrupt(int sig) {
    for (int i = 0; i < SLOTS; ++i) {
        if (state[i].load() == slot_live) unlink(paths[i]);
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
        int expected = slot_free;
        if (!state[i].compare_exchange_strong(expected, slot_claimed)) continue;
        std::memcpy(paths[i], path, n + 1);
        state[i].store(slot_live);
        return i;
    }
    return -1;
}

void forget_on_interrupt(int slot) {
    if (slot >= 0 && slot < SLOTS) state[slot].store(slot_free);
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
