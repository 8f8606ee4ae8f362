// png2qlx's job: one PNG file to a QLX picture.
#pragma once

#include <string>

#include "convert/png_reader.h"

struct PngToQlxOptions {
    bool rle = false;         // run-length image data
    bool bottom_up = false;   // the bottom line stored first
    bool no_extend = false;   // the old format: no trailer
    bool no_stamp = false;    // no postage stamp in the trailer
    PngLimits limits;
};

// Converts input into output, which is complete or absent afterwards.
// false with error set (what is wrong, without the file name) on failure;
// notices gets what was lost or left out (one line each).
bool png_to_qlx(const std::string& input, const std::string& output, const PngToQlxOptions& options, std::string& error,
                std::string& notices);
