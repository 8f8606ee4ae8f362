// The scaler's command line: an optional /c or /u switch, the two file
// names and optionally the new left, top, width and height.
#pragma once

#include "scale_image.h"

// Fills request from the arguments; false when fewer than two file names
// are given.
bool parse_command_line(int argc, const char* const argv[], ScaleRequest& request);

// The nine usage lines.
void print_usage();
