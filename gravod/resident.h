// Running the driver: in the foreground, or detached and resident.
#pragma once

#include <cstdint>

#include "gravod/gravod_failures.h"
#include "gravod/gravod_options.h"

// Starts the driver of the interrupt number and answers until a stop
// request.  detach: once it answers, the driver goes on in a process group
// of its own with its standard streams closed, and the caller hears at once
// whether it started.
GravodReport run_driver(int64_t number, const GravodOptions& options, bool detach);
