// Preparing the input: the header's classification, the palette of 8-bit
// pictures (colour map or grey), the 480-line trim and the row index.
#include "qlx2gif/gif_input.h"

#include <memory>
#include <new>

#include "lib/pixel_kind.h"
#include "lib/scan_line_io.h"

namespace {

// Pictures of TRIMMED_HEIGHT + 1 to TRIM_LIMIT lines keep their middle
// TRIMMED_HEIGHT lines (those above them skipped, those below never read).
constexpr uint32_t TRIMMED_HEIGHT = 480;
constexpr uint32_t TRIM_LIMIT = 490;

bool is_sixteen_bit(const ImageHeader& h) {
    return is_true_color_type(h.image_type) && (h.pixel_depth == 15 || h.pixel_depth == 16);
}

bool is_eight_bit_type(uint8_t type) { return is_color_mapped_type(type) || is_grey_type(type); }

// Reads the colour map entries into palette entries color_map_origin on, as
// red, green, blue; entries from 256 on have no place in a GIF and are not
// read.  Reading stops at an entry size above 32 or an entry cut short.
void read_color_map(FILE* in, const ImageHeader& h, uint8_t* palette) {
    const uint32_t size = h.color_map_entry_size;
    if (size > 32) return;
    const size_t entry_bytes = size <= 16 ? 2 : (size <= 24 ? 3 : 4);
    for (uint32_t i = 0; i < h.color_map_length; ++i) {
        const uint32_t index = uint32_t(h.color_map_origin) + i;
        if (index >= 256) return;
        uint8_t e[4];
        if (std::fread(e, 1, entry_bytes, in) != entry_bytes) return;
        // 5-bit channels widened by 8, as the colour reduction does
        const PaletteColor c = decode_map_entry(e, size, widen5_by_8);
        uint8_t* rgb = palette + 3 * index;
        rgb[0] = c.red;
        rgb[1] = c.green;
        rgb[2] = c.blue;
    }
}

// The palette, trim and row index of an 8-bit (or 1-bit) picture.
GifFailure prepare_eight_bit(GifInput& input) {
    FILE* in = input.in;
    ImageHeader& h = input.header;
    if (h.pixel_depth != 8 && h.pixel_depth != 1) return GifFailure::not_supported;
    // A GIF image without pixels is one that decoders refuse.
    if (h.width == 0 || h.height == 0) return GifFailure::not_supported;
    if (h.color_map_type != code_of(ColorMapType::absent)) {
        fseeko(in, off_t(IMAGE_HEADER_SIZE) + h.id_length, SEEK_SET);
        read_color_map(in, h, input.palette);
        const uint32_t n = uint32_t(h.color_map_origin) + h.color_map_length;
        input.colors = n > 256 ? 256 : n;
    } else {
        const uint32_t n = 1u << h.pixel_depth;
        const uint32_t step = 255 / (n - 1);
        for (uint32_t i = 0; i < n; ++i)
            input.palette[3 * i] = input.palette[3 * i + 1] = input.palette[3 * i + 2] = uint8_t(i * step);
        input.colors = n;
    }
    // The image data follows the colour map's bytes, whatever the map type says.
    fseeko(in, off_t(image_data_offset(h)), SEEK_SET);

    const uint32_t line_bytes = h.pixel_depth == 1 ? (h.width + 7u) / 8u : h.width;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(h.width) + 1]);
    if (!line) return GifFailure::no_memory;
    PacketCarry carry;
    if (h.height > TRIMMED_HEIGHT && h.height <= TRIM_LIMIT) {
        for (uint32_t i = 0; i < (h.height - TRIMMED_HEIGHT) / 2u; ++i)
            read_scan_pixels(in, h, line.get(), carry, line_bytes, line_bytes);
        h.height = uint16_t(TRIMMED_HEIGHT);
    }
    if (const GifFailure f = row_index_create(input.rows, h.height); f != GifFailure::ok) return f;
    const bool packed = is_run_length_type(h.image_type);
    const uint64_t start = uint64_t(ftello(in));
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint32_t row = display_row(h, y, h.height);
        if (packed) {
            row_index_record(input.rows, row, uint64_t(ftello(in)), carry);
            read_scan_pixels(in, h, line.get(), carry, line_bytes, line_bytes);
        } else {
            row_index_record(input.rows, row, start + uint64_t(y) * line_bytes, carry);
        }
    }
    return GifFailure::ok;
}

}   // namespace

GifFailure prepare_gif_input(const std::string& input_name, GifInput& input, PictureFile& file) {
    // The picture is read more than once: it must be a file that can be re-read.
    if (open_picture_file(input_name, file, 0) != PictureFailure::ok) return GifFailure::cannot_open;
    input.in = file.file.get();
    uint8_t raw[IMAGE_HEADER_SIZE] = {};
    if (std::fread(raw, 1, sizeof raw, input.in) != sizeof raw) return GifFailure::not_supported;
    decode_image_header(raw, input.header);
    const ImageHeader& h = input.header;

    if (is_sixteen_bit(h)) {
        if (h.width == 0 || h.height == 0) return GifFailure::not_supported;   // no colours to choose from
        input.reduced = true;
        input.first = REDUCED_FIRST;
        input.count = REDUCED_COUNT;
        input.colors = 256;
        return reduce_colors(input.in, h, input.palette, input.rows, input.reduction, input.made);
    }
    if (!is_eight_bit_type(h.image_type)) return GifFailure::not_supported;
    return prepare_eight_bit(input);
}
