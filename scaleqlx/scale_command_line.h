// The scaler's command line: an optional /c or /u switch, the two file
// names and optionally the new left, top, width and height.
#pragma once

#include "scaleqlx/scale_image.h"

// Fills request from the arguments: ok, usage (fewer than two file names)
// or bad_number, with the request naming the argument.
ScaleFailure parse_command_line(int argc, const char* const argv[], ScaleRequest& request);

// The nine usage lines.
void print_usage();
