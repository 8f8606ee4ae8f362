// The LZW encoder: the string table (one entry for each prefix code and
// pixel, 2 MiB, looked up without a search), the runs of one value it
// steps along, the code widths and the clear after code 4095.
#include "qlx2gif/lzw_encoder.h"

#include <memory>
#include <new>
#include <vector>

#include "qlx2gif/gif_sub_blocks.h"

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
    for (uint32_t k = e.clear_code + 2; k < e.next_code && k <= GIF_MAX_CODE; ++k) e.table->next[e.table->slot[k]] = 0;
    e.co.code_width = e.code_size + 1;
    e.next_code = e.clear_code + 2;
    e.width_limit = 1u << e.co.code_width;
    e.run.codes.clear();
}

GifFailure encode_pixels(Encoder& e, GifPixelSource& src) {
    StringTable& t = *e.table;
    int first = next_gif_pixel(src);
    if (first < 0) return GifFailure::ok;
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
        const uint32_t slot = string_slot(prefix, pixel);
        if (t.next[slot] != 0) {
            prefix = t.next[slot];
            if (extends_run) {
                run.codes.push_back(uint16_t(prefix));
                ++repeats;
            } else {
                repeats = 0;
            }
            continue;
        }
        if (put_code(e.co, prefix) != GifFailure::ok) return GifFailure::write_error;
        const uint32_t k = e.next_code;
        if (e.next_code <= GIF_MAX_CODE) {
            t.next[slot] = uint16_t(e.next_code);
            t.slot[e.next_code] = slot;
            if (extends_run) run.codes.push_back(uint16_t(e.next_code));
            ++e.next_code;
        }
        if (k == e.width_limit) {
            if (e.co.code_width < GIF_MAX_CODE_WIDTH) {
                ++e.co.code_width;
                e.width_limit <<= 1;
            } else {
                if (put_code(e.co, e.clear_code) != GifFailure::ok) return GifFailure::write_error;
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
    if (put_code(e.co, prefix) != GifFailure::ok) return GifFailure::write_error;
    // A decoder counts this last code as one more table entry as well: when
    // that entry fills the current width, the end code comes one bit wider.
    if (e.next_code == e.width_limit && e.co.code_width < GIF_MAX_CODE_WIDTH) ++e.co.code_width;
    return GifFailure::ok;
}

}   // namespace

GifFailure lzw_encode_image(uint32_t code_size, FILE* out, GifPixelSource& src) {
    if (code_size == 1) code_size = 2;
    if (code_size > 9 || code_size < 2) return GifFailure::not_supported;
    std::unique_ptr<StringTable> table(new (std::nothrow) StringTable());
    if (!table) return GifFailure::no_memory;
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
    if (put_code(e.co, e.clear_code) != GifFailure::ok) return GifFailure::write_error;
    if (encode_pixels(e, src) != GifFailure::ok) return GifFailure::write_error;
    if (put_code(e.co, e.end_code) != GifFailure::ok) return GifFailure::write_error;
    return finish_sub_blocks(e.co);
}
