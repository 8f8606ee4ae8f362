// The scaler's one job: a QLX picture resampled into a new file, and the
// message of a failure.
#pragma once

#include <cstdint>
#include <string>

#include "scaleqlx/scale_failure.h"

struct ScaleRequest {
    std::string input_name;   // opened as typed
    std::string output_name;
    std::string input_shown;   // the names as the messages show them
    std::string output_shown;
    // The new origin and size; a width or height of 0 asks for all four.
    // scale_image leaves the values it used here.
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool compress = false;     // run-length output (types 9, 10)
    bool uncompress = false;   // raw output (types 1, 2)
    // The first of the four numbers that could not be taken, for its message:
    // its name as the usage text has it (nleft, ntop, nwidth, nheight) and
    // the argument as given.
    const char* bad_name = "";
    std::string bad_text;
};

// Reads the input, asks for the new placement when the width or height is
// 0, and writes the resampled picture under the output name (complete or
// not at all).  Releases everything it obtained.
ScaleFailure scale_image(ScaleRequest& request);

// Prints the message of a failure with the request's names and numbers
// (nothing for ok).
void print_scale_failure(ScaleFailure failure, const ScaleRequest& request);
