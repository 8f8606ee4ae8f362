// The variable-length-code LZW encoder of a GIF raster, and the pixel
// source that feeds it one palette index at a time, top row first.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qlx2gif/gif_failure.h"

inline constexpr uint32_t GIF_MAX_CODE = 4095;
inline constexpr uint32_t GIF_MAX_CODE_WIDTH = 12;

// The encoder's string table, indexed directly: next[prefix * 256 + pixel]
// is the code of the string prefix + pixel, 0 when the table holds none
// (no string has code 0: codes 0 to 255 are single pixels, never an
// extension).  slot[code] is where a code's entry is, so that a clear
// empties only the entries made since the last one.
struct StringTable {
    uint16_t next[(GIF_MAX_CODE + 1) * 256];
    uint32_t slot[GIF_MAX_CODE + 1];
};

inline uint32_t string_slot(uint32_t prefix, uint32_t pixel) { return prefix << 8 | pixel; }

// Fills `indices` with the palette indices of display row `row` (for 1-bit
// pictures the packed row bytes, leftmost pixel in the top bit).
using RowLoader = void (*)(void* context, uint32_t row, uint8_t* indices);

struct GifPixelSource {
    uint32_t width = 0;
    uint32_t height = 0;
    bool one_bit = false;
    uint8_t* indices = nullptr;   // the current row, width + 1 bytes
    RowLoader load = nullptr;
    void* context = nullptr;
    uint32_t row = 0;
    uint32_t column = 0;
};

// Makes row 0 current.
void pixel_source_start(GifPixelSource& src);

// The next palette index in display order, or -1 after the last pixel.
inline int next_gif_pixel(GifPixelSource& src) {
    if (src.column >= src.width) {
        src.column = 0;
        ++src.row;
        if (src.row < src.height) src.load(src.context, src.row, src.indices);
    }
    if (src.row >= src.height) return -1;
    const uint32_t x = src.column++;
    if (src.one_bit) return (src.indices[x >> 3] >> (7 - (x & 7))) & 1;
    return src.indices[x];
}

// Takes up to `most` more pixels equal to `value` from the current row (not
// past its end) and returns how many it took.  1-bit rows give none.
inline uint32_t take_equal_pixels(GifPixelSource& src, uint8_t value, uint32_t most) {
    if (src.one_bit) return 0;
    uint32_t x = src.column;
    const uint32_t stop = src.width - x > most ? x + most : src.width;
    while (x < stop && src.indices[x] == value) ++x;
    const uint32_t taken = x - src.column;
    src.column = x;
    return taken;
}

// The raster data: the code-size byte, the sub-blocks of LZW codes and the
// block terminator, from a source whose row 0 is loaded.  ok, no_memory,
// not_supported (code size above 9) or write_error.
GifFailure lzw_encode_image(uint32_t code_size, FILE* out, GifPixelSource& src);
