// The prepared picture and its rows read as palette indices, top row first,
// as the LZW encoder takes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lib/header.h"
#include "lib/scan_lines.h"
#include "qlx2gif/color_reduction.h"
#include "qlx2gif/gif_failure.h"
#include "qlx2gif/lzw_encoder.h"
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
