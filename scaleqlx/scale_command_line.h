// The scaler's command line: an optional /c or /u switch, the two file
// names and optionally the new left, top, width and height.
#pragma once

#include <string>

#include "scaleqlx/scale_image.h"

enum class CommandLineResult {
    ok,
    usage,        // fewer than two file names
    bad_number,   // one of the four numbers is no number from 0 to 65535
};

// The first of the four numbers that could not be taken.
struct BadNumber {
    const char* name = "";   // as the usage text calls it: nleft, ntop, nwidth, nheight
    std::string text;        // the argument as given
};

// Fills request from the arguments; on bad_number, bad names the argument.
CommandLineResult parse_command_line(int argc, const char* const argv[], ScaleRequest& request, BadNumber& bad);

// "Bad value for NAME: TEXT (a whole number from 0 to 65535)".
std::string bad_number_message(const BadNumber& bad);

// The nine usage lines.
void print_usage();
