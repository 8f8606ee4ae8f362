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

// Appends one code of code_width bits (least significant bit first); a
// sub-block is written first when 254 or more complete bytes wait.  ok or
// write_error.
GifFailure put_code(CodeOutput& co, uint32_t code);
// Writes the count byte and the first count bytes of the block buffer.
GifFailure write_sub_block(CodeOutput& co, uint32_t count);
// Writes what is left in the block buffer and the block terminator.
GifFailure finish_sub_blocks(CodeOutput& co);
