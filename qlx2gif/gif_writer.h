// Writing the GIF file of a prepared picture.
#pragma once

#include <cstdint>
#include <string>

#include "qlx2gif/gif_failure.h"
#include "qlx2gif/qlx_rows.h"

// Writes the GIF file of a prepared picture under output_name (complete or
// not at all), reading its rows top first through the row index.  The
// logical screen is swidth x sheight when both are non-zero.  ok,
// cannot_create (also for an output that is the input), no_memory or
// write_error.
GifFailure write_gif(GifInput& input, const std::string& output_name, uint16_t swidth, uint16_t sheight, bool dither);
