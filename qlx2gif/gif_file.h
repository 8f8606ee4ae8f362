// The GIF87a file around the raster: signature, logical screen, global
// colour table, image descriptor and trailer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qlx2gif/gif_failure.h"
#include "qlx2gif/lzw_encoder.h"

// Bits of a colour table of n entries: the binary digits of n - 1, with n
// held to 2 to 256.  The table then has 2^bits entries.
uint32_t color_table_bits(uint32_t n);

// What the file says about the picture beside its raster.
struct GifLayout {
    uint16_t screen_width = 0;
    uint16_t screen_height = 0;
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t table_bits = 1;
    const uint8_t* palette = nullptr;   // 256 entries of red, green, blue
};

// The whole GIF87a file: signature, logical screen, global colour table,
// image descriptor, raster data and trailer.  Returns the raster data's
// result.
GifFailure write_gif_stream(FILE* out, const GifLayout& layout, GifPixelSource& src);
