// The gravod command line.
#pragma once

#include <string>

#include "gravod/driver.h"
#include "gravod/gravod_failures.h"

enum class GravodMode { resident, foreground, show, snapshot, stop, usage };

struct GravodOptions {
    GravodMode mode = GravodMode::resident;
    std::string log;        // --log FILE, empty when not given
    DriverOptions driver;   // --capacity, --result, --signature-mismatch
    std::string snapshot;   // --snapshot FILE
    GravodReport problem;   // with mode usage: what was wrong, the usage text its last detail
};

// Reads the arguments after the program name.  --show, --snapshot FILE and
// --stop stand alone; the driver options go with a start, --foreground or not.
GravodOptions parse_gravod_options(int argc, const char* const* argv);

// The usage text, two lines.
extern const char* const GRAVOD_USAGE;
