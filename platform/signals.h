// Interrupted runs: SIGINT, SIGTERM and SIGHUP remove the files a program is
// still writing, put the terminal back and end it with 128 + the signal
// number; SIGXFSZ is ignored, so a write past the file-size limit fails as
// an ordinary write error.
#pragma once

#include <signal.h>

// Installs the handlers (once; later calls do nothing).  Call at the start
// of main.
void install_interrupt_handlers();

// Registers a file to be removed when the program is interrupted; returns a
// slot for forget_on_interrupt, or -1 when no slot is free (the file is then
// not removed on an interrupt).
int remove_on_interrupt(const char* path);
// Unregisters a slot (after the file was renamed into place or removed).
void forget_on_interrupt(int slot);

// Holds back SIGINT, SIGTERM and SIGHUP while it lives, so that a file can
// be created and registered for removal with no interrupt in between; one
// that arrived meanwhile is delivered when it ends.
struct InterruptsHeld {
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    sigset_t previous;
};
