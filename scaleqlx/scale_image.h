// The scaler's one job: a QLX picture resampled into a new file, with the
// result codes and their messages.
#pragma once

#include <cstdint>
#include <string>

// Result codes of scale_image.
enum ScaleResult : int {
    SCALE_DONE = 0,
    SCALE_CANNOT_OPEN = -1,     // the input cannot be opened
    SCALE_NO_MEMORY = -2,       // a working buffer cannot be obtained
    SCALE_CANNOT_CREATE = -3,   // the output cannot be created
    SCALE_NOT_SUPPORTED = -4,   // not an 8-bit colour-mapped or a 16, 24 or 32-bit true-colour picture
    SCALE_WRITE_ERROR = -5,     // writing the output failed
    SCALE_BAD_SIZE = -6,        // the new width or height is below 1
    SCALE_SAME_FILE = -7,       // the output names the input file
};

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
};

// Reads the input, asks for the new placement when the width or height is
// 0, and writes the resampled picture under the output name (complete or
// not at all).  Returns a ScaleResult; releases everything it obtained.
int scale_image(ScaleRequest& request);

// The one message of a result (empty for SCALE_DONE).
std::string scale_message(int result, const ScaleRequest& request);
