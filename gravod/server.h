// The resident side: the driver's socket in the runtime folder, and the
// loop that answers every client on it until a stop request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gravod/driver.h"

struct DriverSocket {
    std::string socket;   // folder/int-N
    std::string lock;     // folder/int-N.lock, held while the driver runs
    int listen_fd = -1;
    int lock_fd = -1;
};

// Sets up the socket of an interrupt number: checks (or creates) the
// runtime folder, takes the lock, refuses when a driver already answers,
// removes a socket nobody answers on, binds and listens.  Empty on
// success, else the problem as a sentence (nothing is left behind).
std::string open_driver_socket(int64_t number, DriverSocket& s);

// Closes the socket and removes it and the lock file.
void close_driver_socket(DriverSocket& s);

// Handles one complete request frame (length word included, as
// peek_request found it) and appends its answer frame to answers; true when it
// asked the driver to stop (stopping has run then).
bool answer_request(Driver& driver, const uint8_t* frame, size_t size, std::vector<uint8_t>& answers,
                    const std::function<void()>& stopping);

// Answers clients on listen_fd, any number at once, until one asks the
// driver to stop.  A client that sends garbage or goes away mid-message is
// dropped; the driver goes on.  idle runs whenever every request that came
// in has been handled, and at least once a second; stopping runs when the
// stop request came, before it is answered.
void serve(Driver& driver, int listen_fd, const std::function<void()>& idle, const std::function<void()>& stopping);
