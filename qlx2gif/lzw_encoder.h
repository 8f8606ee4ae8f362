// The variable-length-code LZW encoder of a GIF raster, and the pixel
// source that feeds it one palette index at a time, top row first.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qlx2gif/gif_failure.h"

inline constexpr uint32_t GIF_MAX_CODE = 4095;
inline constexpr uint32_t GIF_MAX_CODE_WIDTH = 12;
inline constexpr uint32_t LZW_HASH_SLOTS = 5003;

// The encoder's string table: slot i holds the string prefix + pixel as its
// key (pixel in bits 12 to 19) and the string's code; code 0 marks an
// empty slot.
struct StringTable {
    uint32_t key[LZW_HASH_SLOTS];
    uint16_t code[LZW_HASH_SLOTS];
};

struct TableProbe {
    uint32_t slot = 0;
    bool found = false;   // slot holds the string
    bool free = false;    // slot is the empty one where the string goes
};

// Probing visits i, i + 1, i + 4, i + 9, ... (mod the slot count) from
// i = ((pixel << 5) XOR prefix) mod 5003.  Those are all different for the
// first (slots + 1) / 2 steps and repeat after, so a string met in none of
// them is not in the table, and with no free slot among them it cannot be
// added (neither found nor free).
inline constexpr uint32_t LZW_PROBE_LIMIT = (LZW_HASH_SLOTS + 1) / 2;

inline TableProbe find_string(const StringTable& t, uint32_t prefix, uint32_t pixel) {
    const uint32_t key = (pixel << 12) | prefix;
    uint32_t i = ((pixel << 5) ^ prefix) % LZW_HASH_SLOTS;
    uint32_t step = 1;
    for (uint32_t probe = 0; probe < LZW_PROBE_LIMIT; ++probe) {
        if (t.code[i] == 0) return {i, false, true};
        if (t.key[i] == key) return {i, true, false};
        i += step;
        step += 2;
        if (i >= LZW_HASH_SLOTS) i -= LZW_HASH_SLOTS;
    }
    return {i, false, false};
}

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
