// Reading a prepared picture's rows through its row index: the 16-bit ones
// through the colour lookup or the dithering, 8-bit and 1-bit ones as they
// are stored, each turned to display order.
#include "qlx2gif/qlx_rows.h"

#include <new>

#include "lib/scan_line_io.h"

namespace {

void load_qlx_row(void* context, uint32_t row, uint8_t* indices) {
    QlxRows& q = *static_cast<QlxRows*>(context);
    GifInput& in = *q.input;
    row_index_seek(in.rows, row, in.in, q.carry);
    const uint32_t width = in.header.width;
    // Pictures stored right to left are turned round before anything looks at
    // their pixels, so that dithering too runs in display order.
    const bool mirrored = stored_right_to_left(in.header);
    if (in.reduced) {
        read_scan_pixels(in.in, in.header, q.pixels.get(), q.carry, width, 2 * width);
        if (mirrored) mirror_line(q.pixels.get(), width, 2);
        row_to_indices(*in.reduction, q.dither, q.pixels.get(), indices, width, row);
        return;
    }
    read_scan_pixels(in.in, in.header, indices, q.carry, q.row_bytes, q.row_bytes);
    if (mirrored) {
        if (in.header.pixel_depth == 1)
            mirror_bit_line(indices, width);
        else
            mirror_line(indices, width, 1);
    }
    if (q.last_index < 255 && in.header.pixel_depth != 1) {
        const uint8_t last = uint8_t(q.last_index);
        for (uint32_t x = 0; x < width; ++x)
            if (indices[x] > last) indices[x] = last;
    }
}

}   // namespace

GifFailure qlx_rows_start(QlxRows& rows, GifInput& input, uint32_t table_bits, bool dither) {
    const ImageHeader& h = input.header;
    rows.input = &input;
    rows.row_bytes = h.pixel_depth == 1 ? (h.width + 7u) / 8u : h.width;
    rows.last_index = (1u << table_bits) - 1;
    rows.indices.reset(new (std::nothrow) uint8_t[size_t(h.width) + 1]());
    if (!rows.indices) return GifFailure::no_memory;
    if (input.reduced) {
        rows.pixels.reset(new (std::nothrow) uint8_t[2 * size_t(h.width) + 2]());
        if (!rows.pixels) return GifFailure::no_memory;
        if (dither) {
            const GifFailure f =
                dither_start(rows.dithering, input.palette, h.width, input.first, input.first + input.made);
            if (f != GifFailure::ok) return f;
            rows.dither = &rows.dithering;
        }
    }
    return GifFailure::ok;
}

GifPixelSource qlx_pixel_source(QlxRows& rows) {
    const GifInput& input = *rows.input;
    GifPixelSource src;
    src.width = input.header.width;
    src.height = input.header.height;
    src.one_bit = !input.reduced && input.header.pixel_depth == 1;
    src.indices = rows.indices.get();
    src.load = &load_qlx_row;
    src.context = &rows;
    return src;
}
