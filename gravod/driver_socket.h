// The driver's socket in the runtime folder and the lock that says a
// driver answers on it.
#pragma once

#include <cstdint>
#include <string>

#include "gravod/gravod_failures.h"

// An open driver socket; it is closed and removed, with its lock file, when
// it goes out of scope.
struct DriverSocket {
    std::string socket;   // folder/int-N
    std::string lock;     // folder/int-N.lock, held while the driver runs
    int listen_fd = -1;
    int lock_fd = -1;
    DriverSocket() = default;
    DriverSocket(const DriverSocket&) = delete;
    DriverSocket& operator=(const DriverSocket&) = delete;
    // Takes over other's socket (closing its own first); other is left closed.
    DriverSocket& operator=(DriverSocket&& other) noexcept;
    ~DriverSocket();
};

// Sets up the socket of an interrupt number: checks (or creates) the
// runtime folder, takes the lock, refuses when a driver already answers,
// removes a socket nobody answers on, binds and listens.  Nothing is left
// behind on a failure.
GravodReport open_driver_socket(int64_t number, DriverSocket& s);

// Closes the socket and removes it and the lock file; nothing for one that
// is closed already.
void close_driver_socket(DriverSocket& s);
