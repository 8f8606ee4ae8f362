// The converter's work on one file: classifying the input and preparing its
// palette and row index, then writing the GIF.
#pragma once

#include <cstdint>
#include <string>

#include "convert/picture_file.h"
#include "qlx2gif/gif_writer.h"

// Opens the input, reads its header and prepares the palette and the row
// index: 16-bit pictures through the colour reduction, 8-bit and 1-bit ones
// from their colour map or as grey.  The input stays open in `input`.
// ok, cannot_open, not_supported or no_memory.
GifFailure prepare_gif_input(const std::string& input_name, GifInput& input, PictureFile& file);

// The whole conversion: ok or the first failure.
GifFailure convert_to_gif(const std::string& input_name, const std::string& output_name, uint16_t swidth,
                          uint16_t sheight, bool dither);
