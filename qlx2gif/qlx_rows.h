// The prepared picture and its rows read as palette indices, top row first,
// as the LZW encoder takes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lib/scan_lines.h"
#include "qlx2gif/color_reduction.h"
#include "qlx2gif/gif_failure.h"
#include "qlx2gif/gif_input.h"
#include "qlx2gif/lzw_encoder.h"

// The rows of a prepared picture as palette indices.
struct QlxRows {
    GifInput* input = nullptr;
    PacketCarry carry;
    uint32_t row_bytes = 0;               // 8-bit pictures: bytes of a stored line
    uint32_t last_index = 255;            // the colour table's last entry
    std::unique_ptr<uint8_t[]> indices;   // the current row, width + 1 bytes
    std::unique_ptr<uint8_t[]> pixels;    // 16-bit pictures: one row of pixels
    Dither dithering;
    Dither* dither = nullptr;   // &dithering when a reduced picture is dithered
};

// Obtains the row buffers of a picture whose colour table has 2^table_bits
// entries, and the dithering of a reduced picture when asked for.  ok or
// no_memory.
GifFailure qlx_rows_start(QlxRows& rows, GifInput& input, uint32_t table_bits, bool dither);

// The encoder's pixel source over the rows.
GifPixelSource qlx_pixel_source(QlxRows& rows);
