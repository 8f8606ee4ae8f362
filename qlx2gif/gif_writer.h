// The GIF87a file: its layout, the variable-length-code LZW encoder, the
// packing of codes into data sub-blocks, and the pixel source that feeds the
// encoder one palette index at a time, top row first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "qlx2gif/color_reduction.h"
#include "qlx2gif/gif_result.h"
#include "lib/header.h"
#include "qlx2gif/row_index.h"

inline constexpr uint32_t GIF_MAX_CODE = 4095;
inline constexpr uint32_t GIF_MAX_CODE_WIDTH = 12;
inline constexpr uint32_t LZW_HASH_SLOTS = 5003;
inline constexpr uint32_t SUB_BLOCK_MAX = 255;

// The codes gathered for the data sub-blocks.
struct CodeOutput {
    FILE* out = nullptr;
    uint8_t block[SUB_BLOCK_MAX + 1] = {};   // up to 255 complete bytes and the partly filled one
    uint32_t bit_position = 0;
    uint32_t code_width = 0;
};

// Appends one code of code_width bits (least significant bit first); a
// sub-block is written first when 254 or more complete bytes wait.  0 or
// GIF_WRITE_ERROR.
int put_code(CodeOutput& co, uint32_t code);
// Writes the count byte and the first count bytes of the block buffer.
int write_sub_block(CodeOutput& co, uint32_t count);
// Writes what is left in the block buffer and the block terminator.
int finish_sub_blocks(CodeOutput& co);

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
// block terminator, from a source whose row 0 is loaded.  0, GIF_NO_MEMORY,
// GIF_NOT_SUPPORTED (code size above 9) or GIF_WRITE_ERROR.
int lzw_encode_image(uint32_t code_size, FILE* out, GifPixelSource& src);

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
int write_gif_stream(FILE* out, const GifLayout& layout, GifPixelSource& src);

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

// Writes the GIF file of a prepared picture under output_name (complete or
// not at all), reading its rows top first through the row index.  The
// logical screen is swidth x sheight when both are non-zero.  0,
// GIF_CANNOT_CREATE (also for an output that is the input), GIF_NO_MEMORY
// or GIF_WRITE_ERROR.
int write_gif(GifInput& input, const std::string& output_name, uint16_t swidth, uint16_t sheight, bool dither);
