// The converter's input: the prepared picture, and its preparation
// (classifying the input, its palette and its row index).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "convert/picture_file.h"
#include "lib/header.h"
#include "qlx2gif/color_reduction.h"
#include "qlx2gif/gif_failure.h"
#include "qlx2gif/row_index.h"

// A prepared picture: what the preparation pass found and built, kept for
// the whole run.
struct GifInput {
    FILE* in = nullptr;              // the open input
    ImageHeader header;              // its height trimmed to 480 where that applies
    uint8_t palette[768] = {};       // 256 entries of red, green, blue
    uint32_t colors = 0;             // entries the colour table must offer
    bool reduced = false;            // a 16-bit picture reduced to the palette
    uint32_t first = 0, count = 0;   // the computed entries: 16 and 240
    uint32_t made = 0;               // how many of them were made
    RowIndex rows;
    std::unique_ptr<ColorReduction> reduction;
};

// Opens the input, reads its header and prepares the palette and the row
// index: 16-bit pictures through the colour reduction, 8-bit and 1-bit ones
// from their colour map or as grey.  The input stays open in `input`.
// ok, cannot_open, not_supported or no_memory.
GifFailure prepare_gif_input(const std::string& input_name, GifInput& input, PictureFile& file);
