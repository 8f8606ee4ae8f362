// The raster's data sub-blocks: variable-width codes packed least
// significant bit first, written out in blocks of at most 255 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qlx2gif/gif_failure.h"

inline constexpr uint32_t SUB_BLOCK_MAX = 255;

// The codes gathered for the data sub-blocks.
struct CodeOutput {
    FILE* out = nullptr;
    uint8_t block[SUB_BLOCK_MAX + 1] = {};   // up to 255 complete bytes and the partly filled one
    uint32_t bit_position = 0;
    uint32_t code_width = 0;
};

// Writes the count byte and the first count bytes of the block buffer.
GifFailure write_sub_block(CodeOutput& co, uint32_t count);

// Appends one code of code_width bits (least significant bit first); a
// sub-block is written first when 254 or more complete bytes wait.  ok or
// write_error.  Inline: the encoder calls it for every code.
inline GifFailure put_code(CodeOutput& co, uint32_t code) {
    uint32_t d = co.bit_position >> 3;
    const uint32_t o = co.bit_position & 7;
    GifFailure result = GifFailure::ok;
    if (d >= 254) {
        result = write_sub_block(co, d);
        co.block[0] = co.block[d];
        co.bit_position = o;
        d = 0;
    }
    if (o == 0) {
        co.block[d] = uint8_t(code);
        co.block[d + 1] = uint8_t(code >> 8);
    } else {
        const uint32_t shifted = code << o;
        co.block[d] = uint8_t(co.block[d] | uint8_t(shifted));
        co.block[d + 1] = uint8_t(shifted >> 8);
        co.block[d + 2] = uint8_t(shifted >> 16);
    }
    co.bit_position += co.code_width;
    return result;
}

// Writes what is left in the block buffer and the block terminator.
GifFailure finish_sub_blocks(CodeOutput& co);
