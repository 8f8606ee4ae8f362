// Running the driver: in the foreground, or detached and resident.
#pragma once

#include <cstdint>

#include "gravod/gravod_options.h"

// Starts the driver of the interrupt number and answers until a stop
// request; the exit status.  detach: once it answers, the driver goes on in
// a process group of its own with its standard streams closed, and the
// status (0, or 1 after the message when it cannot start) comes back at once.
int run_driver(int64_t number, const GravodOptions& options, bool detach);
