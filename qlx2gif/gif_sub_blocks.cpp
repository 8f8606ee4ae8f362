// Packing codes into data sub-blocks.
#include "qlx2gif/gif_sub_blocks.h"

GifFailure write_sub_block(CodeOutput& co, uint32_t count) {
    const uint8_t count_byte = uint8_t(count);
    if (std::fwrite(&count_byte, 1, 1, co.out) != 1) return GifFailure::write_error;
    if (count > 0 && std::fwrite(co.block, 1, count, co.out) != count) return GifFailure::write_error;
    return GifFailure::ok;
}

GifFailure put_code(CodeOutput& co, uint32_t code) {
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
