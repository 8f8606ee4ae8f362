// The whole conversion of one QLX picture into a GIF file: the input
// prepared, then the file written.
#pragma once

#include <cstdint>
#include <string>

#include "qlx2gif/gif_failure.h"

// The whole conversion: ok or the first failure.
GifFailure convert_to_gif(const std::string& input_name, const std::string& output_name, uint16_t swidth,
                          uint16_t sheight, bool dither);
