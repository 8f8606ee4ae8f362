// The GIF87a file layout, the LZW encoder and its sub-block output.
#include "qlx2gif/gif_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "apps/output_file.h"
#include "lib/scan_line_io.h"

int write_sub_block(CodeOutput& co, uint32_t count) {
    const uint8_t count_byte = uint8_t(count);
    if (std::fwrite(&count_byte, 1, 1, co.out) != 1) return GIF_WRITE_ERROR;
    if (count > 0 && std::fwrite(co.block, 1, count, co.out) != count) return GIF_WRITE_ERROR;
    return GIF_OK;
}

int put_code(CodeOutput& co, uint32_t code) {
    uint32_t d = co.bit_position >> 3;
    const uint32_t o = co.bit_position & 7;
    int result = GIF_OK;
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

int finish_sub_blocks(CodeOutput& co) {
    uint32_t bytes = (co.bit_position + 7) / 8;
    if (bytes > SUB_BLOCK_MAX) {
        // A count byte holds at most 255: the last byte goes into a block of its own.
        if (write_sub_block(co, SUB_BLOCK_MAX) != GIF_OK) return GIF_WRITE_ERROR;
        co.block[0] = co.block[SUB_BLOCK_MAX];
        bytes -= SUB_BLOCK_MAX;
    }
    if (bytes > 0 && write_sub_block(co, bytes) != GIF_OK) return GIF_WRITE_ERROR;
    co.bit_position = 0;
    return write_sub_block(co, 0);
}

void pixel_source_start(GifPixelSource& src) {
    src.row = 0;
    src.column = 0;
    if (src.width == 0) src.height = 0;   // rows without pixels hold nothing to deliver
    if (src.height > 0) src.load(src.context, 0, src.indices);
}

namespace {

// The strings of one pixel value repeated that the table holds: codes[k]
// is the code of k + 2 copies, for as long as each of them is held.  Along
// a run of that value the encoder can then step from string to string
// without a table search; the codes written are the same.
struct RunStrings {
    uint32_t pixel = 0;
    std::vector<uint16_t> codes;
};

struct Encoder {
    CodeOutput co;
    StringTable* table = nullptr;
    uint32_t code_size = 0;
    uint32_t clear_code = 0;
    uint32_t end_code = 0;
    uint32_t width_limit = 0;
    uint32_t next_code = 0;
    RunStrings run;
};

void reset_table(Encoder& e) {
    e.co.code_width = e.code_size + 1;
    e.next_code = e.clear_code + 2;
    e.width_limit = 1u << e.co.code_width;
    std::memset(e.table->code, 0, sizeof e.table->code);
    e.run.codes.clear();
}

int encode_pixels(Encoder& e, GifPixelSource& src) {
    StringTable& t = *e.table;
    int first = next_gif_pixel(src);
    if (first < 0) return GIF_OK;
    uint32_t prefix = uint32_t(first);
    RunStrings& run = e.run;
    run.pixel = prefix;
    // The prefix is `repeats` copies of run.pixel, or 0 when it is another string.
    uint32_t repeats = 1;
    for (int c = next_gif_pixel(src); c >= 0; c = next_gif_pixel(src)) {
        const uint32_t pixel = uint32_t(c);
        const bool extends_run = repeats > 0 && pixel == run.pixel;
        const uint32_t held = uint32_t(run.codes.size()) + 1;   // the longest run string held
        if (extends_run && repeats < held) {
            repeats += 1 + take_equal_pixels(src, uint8_t(pixel), held - repeats - 1);
            prefix = run.codes[repeats - 2];
            continue;
        }
        const TableProbe p = find_string(t, prefix, pixel);
        if (p.found) {
            prefix = t.code[p.slot];
            if (extends_run) {
                run.codes.push_back(uint16_t(prefix));
                ++repeats;
            } else {
                repeats = 0;
            }
            continue;
        }
        if (put_code(e.co, prefix) != GIF_OK) return GIF_WRITE_ERROR;
        const uint32_t k = e.next_code;
        if (e.next_code <= GIF_MAX_CODE) {
            // A string whose probes meet no free slot is simply not kept;
            // the code is still counted, as a decoder counts it.
            if (p.free) {
                t.key[p.slot] = (pixel << 12) | prefix;
                t.code[p.slot] = uint16_t(e.next_code);
                if (extends_run) run.codes.push_back(uint16_t(e.next_code));
            }
            ++e.next_code;
        }
        if (k == e.width_limit) {
            if (e.co.code_width < GIF_MAX_CODE_WIDTH) {
                ++e.co.code_width;
                e.width_limit <<= 1;
            } else {
                if (put_code(e.co, e.clear_code) != GIF_OK) return GIF_WRITE_ERROR;
                reset_table(e);
            }
        }
        prefix = pixel;
        if (pixel != run.pixel) {
            run.pixel = pixel;
            run.codes.clear();
        }
        repeats = 1;
    }
    if (put_code(e.co, prefix) != GIF_OK) return GIF_WRITE_ERROR;
    // A decoder counts this last code as one more table entry as well: when
    // that entry fills the current width, the end code comes one bit wider.
    if (e.next_code == e.width_limit && e.co.code_width < GIF_MAX_CODE_WIDTH) ++e.co.code_width;
    return GIF_OK;
}

}   // namespace

int lzw_encode_image(uint32_t code_size, FILE* out, GifPixelSource& src) {
    if (code_size == 1) code_size = 2;
    if (code_size > 9 || code_size < 2) return GIF_NOT_SUPPORTED;
    std::unique_ptr<StringTable> table(new (std::nothrow) StringTable);
    if (!table) return GIF_NO_MEMORY;
    pixel_source_start(src);

    Encoder e;
    e.co.out = out;
    e.table = table.get();
    e.run.codes.reserve(GIF_MAX_CODE);
    e.code_size = code_size;
    e.clear_code = 1u << code_size;
    e.end_code = e.clear_code + 1;
    const uint8_t size_byte = uint8_t(code_size);
    std::fwrite(&size_byte, 1, 1, out);

    reset_table(e);
    e.co.bit_position = 0;
    if (put_code(e.co, e.clear_code) != GIF_OK) return GIF_WRITE_ERROR;
    if (encode_pixels(e, src) != GIF_OK) return GIF_WRITE_ERROR;
    if (put_code(e.co, e.end_code) != GIF_OK) return GIF_WRITE_ERROR;
    return finish_sub_blocks(e.co);
}

uint32_t color_table_bits(uint32_t n) {
    if (n < 2) n = 2;
    if (n > 256) n = 256;
    uint32_t bits = 0;
    for (uint32_t v = n - 1; v != 0; v >>= 1) ++bits;
    return bits;
}

namespace {

void put16(FILE* out, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, out);
}

}   // namespace

int write_gif_stream(FILE* out, const GifLayout& layout, GifPixelSource& src) {
    const uint32_t bits = layout.table_bits;
    std::fwrite("GIF87a", 1, 6, out);
    put16(out, layout.screen_width);
    put16(out, layout.screen_height);
    const uint8_t screen[3] = {uint8_t(0x80 | (5 << 4) | ((bits - 1) & 0x0F)), 0, 0};
    std::fwrite(screen, 1, 3, out);
    std::fwrite(layout.palette, 3, size_t(1) << bits, out);
    std::fputc(0x2C, out);
    put16(out, layout.left);
    put16(out, layout.top);
    put16(out, layout.width);
    put16(out, layout.height);
    std::fputc(int((bits - 1) & 0x0F), out);
    const int result = lzw_encode_image(bits < 2 ? 2 : bits, out, src);
    std::fputc(0x3B, out);
    return result;
}

namespace {

// The rows of a QLX picture as palette indices.
struct QlxRows {
    GifInput* input = nullptr;
    PacketCarry carry;
    uint32_t row_bytes = 0;              // 8-bit pictures: bytes of a stored line
    uint32_t last_index = 255;           // the colour table's last entry
    std::unique_ptr<uint8_t[]> pixels;   // 16-bit pictures: one row of pixels
    Dither* dither = nullptr;
};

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

// The image's place and the logical screen: the screen given (both sizes
// non-zero) or the image's own size, grown to hold the image at its origin.
// An image that would reach past the largest screen is moved in to its edge.
void place_on_screen(GifLayout& layout, const ImageHeader& h, uint16_t swidth, uint16_t sheight) {
    const bool screen_given = swidth != 0 && sheight != 0;
    layout.width = h.width;
    layout.height = h.height;
    layout.left = uint16_t(std::min<uint32_t>(h.x_origin, 65535u - h.width));
    layout.top = uint16_t(std::min<uint32_t>(h.y_origin, 65535u - h.height));
    layout.screen_width =
        uint16_t(std::max<uint32_t>(screen_given ? swidth : h.width, uint32_t(layout.left) + h.width));
    layout.screen_height =
        uint16_t(std::max<uint32_t>(screen_given ? sheight : h.height, uint32_t(layout.top) + h.height));
}

// Whether output_name can take the new file: not the input itself.
bool output_allowed(const std::string& output_name, FILE* in) {
    struct stat input_stat {};
    return fstat(fileno(in), &input_stat) != 0 || !names_file(output_name, input_stat);
}

}   // namespace

int write_gif(GifInput& input, const std::string& output_name, uint16_t swidth, uint16_t sheight, bool dither) {
    const ImageHeader& h = input.header;
    if (!output_allowed(output_name, input.in)) return GIF_CANNOT_CREATE;
    OutputFile out;
    if (output_create(out, output_name) != 0) return GIF_CANNOT_CREATE;
    FILE* stream = output_stream(out, 1 << 16);
    if (stream == nullptr) {
        output_discard(out);
        return GIF_CANNOT_CREATE;
    }

    GifLayout layout;
    layout.table_bits = color_table_bits(input.reduced ? 256 : input.colors);
    layout.palette = input.palette;
    place_on_screen(layout, h, swidth, sheight);

    QlxRows rows;
    rows.input = &input;
    rows.row_bytes = h.pixel_depth == 1 ? (h.width + 7u) / 8u : h.width;
    rows.last_index = (1u << layout.table_bits) - 1;
    std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[size_t(h.width) + 1]());
    Dither dithering;
    bool buffers = indices != nullptr;
    if (input.reduced) {
        rows.pixels.reset(new (std::nothrow) uint8_t[2 * size_t(h.width) + 2]());
        buffers = buffers && rows.pixels;
        if (dither && buffers) {
            buffers = dither_start(dithering, input.palette, h.width, input.first, input.first + input.made);
            rows.dither = &dithering;
        }
    }
    if (!buffers) {
        output_discard(out);
        return GIF_NO_MEMORY;
    }

    GifPixelSource src;
    src.width = h.width;
    src.height = h.height;
    src.one_bit = !input.reduced && h.pixel_depth == 1;
    src.indices = indices.get();
    src.load = &load_qlx_row;
    src.context = &rows;
    const int result = write_gif_stream(stream, layout, src);
    if (result != GIF_OK) {
        output_discard(out);
        return result;
    }
    return output_commit(out) == 0 ? GIF_OK : GIF_WRITE_ERROR;
}
