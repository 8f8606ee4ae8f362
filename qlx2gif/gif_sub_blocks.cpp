// Packing codes into data sub-blocks.
#include "qlx2gif/gif_sub_blocks.h"

GifFailure write_sub_block(CodeOutput& co, uint32_t count) {
    const uint8_t count_byte = uint8_t(count);
    if (std::fwrite(&count_byte, 1, 1, co.out) != 1) return GifFailure::write_error;
    if (count > 0 && std::fwrite(co.block, 1, count, co.out) != count) return GifFailure::write_error;
    return GifFailure::ok;
}

GifFailure finish_sub_blocks(CodeOutput& co) {
    uint32_t bytes = (co.bit_position + 7) / 8;
    if (bytes > SUB_BLOCK_MAX) {
        // A count byte holds at most 255: the last byte goes into a block of its own.
        if (write_sub_block(co, SUB_BLOCK_MAX) != GifFailure::ok) return GifFailure::write_error;
        co.block[0] = co.block[SUB_BLOCK_MAX];
        bytes -= SUB_BLOCK_MAX;
    }
    if (bytes > 0 && write_sub_block(co, bytes) != GifFailure::ok) return GifFailure::write_error;
    co.bit_position = 0;
    return write_sub_block(co, 0);
}
