// The converters' picture input: header block, picture check, pixel rows.
#include "convert/picture_input.h"

#include <algorithm>
#include <cstring>

#include "lib/picture_reader.h"

PictureFailure read_picture_header(FILE* in, ImageHeader& header) {
    uint8_t raw[IMAGE_HEADER_SIZE] = {};
    size_t got = 0;
    if (fseeko(in, 0, SEEK_SET) == 0) got = std::fread(raw, 1, sizeof raw, in);
    decode_image_header(raw, header);
    fseeko(in, IMAGE_HEADER_SIZE, SEEK_SET);
    return got == sizeof raw ? PictureFailure::ok : PictureFailure::short_header;
}

// A byte of the colour map; past the end of the file it reads as 255.
static int map_byte(FILE* in) {
    const int c = getc_unlocked(in);
    return c == EOF ? 255 : c;
}

// Grey level of one colour-map entry, before the brightness.
static int map_entry_grey(FILE* in, uint8_t entry_size) {
    if (entry_size <= 16) {
        const uint32_t lo = uint32_t(map_byte(in));
        const uint32_t hi = uint32_t(map_byte(in));
        const Rgb555 w = split_rgb555(lo | (hi << 8));
        // weighted on the 5-bit values; only the result is widened
        return widen5_print((59 * w.green + 11 * w.blue + 30 * w.red) / 100);
    }
    const int blue = map_byte(in);
    const int green = map_byte(in);
    const int red = map_byte(in);
    if (entry_size != 24) (void)map_byte(in);
    return (59 * green + 11 * blue + 30 * red) / 100;
}

PictureFailure check_picture(FILE* in, const ImageHeader& header, int brightness, GreyMap& grey_map, PixelKind& kind) {
    grey_map.fill(0);
    fseeko(in, off_t(IMAGE_HEADER_SIZE) + header.id_length, SEEK_SET);
    const uint8_t type = header.image_type;
    PixelKind found = PixelKind::mapped;
    if (is_color_mapped_type(type)) {
        // A mapped pixel is one byte: an index of any other size cannot be read.
        if (header.pixel_depth != 8) return PictureFailure::bad_pixel_size;
        // The map is read whatever color_map_type says.  Only its entries
        // that land in the grey map are read, so a map far longer than its
        // file costs nothing.
        const uint32_t first = header.color_map_origin;
        const uint32_t kept =
            first < GREY_MAP_SIZE ? std::min<uint32_t>(header.color_map_length, GREY_MAP_SIZE - first) : 0;
        for (uint32_t k = 0; k < kept; ++k)
            grey_map[first + k] = uint16_t(clamp_sample(map_entry_grey(in, header.color_map_entry_size) + brightness));
        found = PixelKind::mapped;
    } else if (is_true_color_type(type) || is_grey_type(type)) {
        // Grey and true-colour pictures alike are read by their depth.
        if (!direct_pixel_kind(header.pixel_depth, found)) return PictureFailure::bad_pixel_size;
    } else {
        return PictureFailure::bad_image;
    }
    // A picture without pixels cannot be converted.
    if (header.width == 0 || header.height == 0) return PictureFailure::bad_image;
    // The image data stands behind the colour map's bytes, whatever the map type says.
    fseeko(in, off_t(image_data_offset(header)), SEEK_SET);
    kind = found;
    return PictureFailure::ok;
}

void start_pixel_rows(PixelRows& rows, FILE* in, const ImageHeader& header, PixelKind kind) {
    rows.width = header.width;
    rows.pixel_size = pixel_kind_bytes(kind);
    rows.mirrored = stored_right_to_left(header);
    rows.row.assign(size_t(rows.width) * rows.pixel_size, 0);
    // Bytes past the end of the file read as 255; a packet left unfinished
    // at the end of a row goes on at the start of the next.
    scan_reader_start(rows.reader, in, rows.pixel_size, scan_options_for(header, MissingBytes::fill, 255));
}

const uint8_t* read_pixel_row(PixelRows& rows) {
    read_line(rows.reader, rows.row.data(), rows.width);
    if (rows.mirrored) mirror_line(rows.row.data(), rows.width, rows.pixel_size);
    return rows.row.data();
}
