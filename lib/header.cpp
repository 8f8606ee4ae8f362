// The image header: reading and writing it field by field, and the size
// check of old-format uncompressed files.
#include "lib/header.h"

#include <cstring>

#include "lib/field_io.h"

// Converts the 18-byte image header between its stored form and ImageHeader, either through a raw
// byte buffer or directly on a stream, and checks a file's size against it. The fields are handled
// one by one at fixed offsets, so neither struct padding nor the machine's byte order affects the
// layout. The two stream functions also carry the image ID, whose length is the header's first
// byte.
void decode_image_header(const uint8_t raw[IMAGE_HEADER_SIZE], ImageHeader& h) {
    h.id_length = raw[0];
    h.color_map_type = raw[1];
    h.image_type = raw[2];
    h.color_map_origin = get_le16(raw + 3);
    h.color_map_length = get_le16(raw + 5);
    h.color_map_entry_size = raw[7];
    h.x_origin = get_le16(raw + 8);
    h.y_origin = get_le16(raw + 10);
    h.width = get_le16(raw + 12);
    h.height = get_le16(raw + 14);
    h.pixel_depth = raw[16];
    h.image_descriptor = raw[17];
}

void encode_image_header(const ImageHeader& h, uint8_t raw[IMAGE_HEADER_SIZE]) {
    raw[0] = h.id_length;
    raw[1] = h.color_map_type;
    raw[2] = h.image_type;
    put_le16(raw + 3, h.color_map_origin);
    put_le16(raw + 5, h.color_map_length);
    raw[7] = h.color_map_entry_size;
    put_le16(raw + 8, h.x_origin);
    put_le16(raw + 10, h.y_origin);
    put_le16(raw + 12, h.width);
    put_le16(raw + 14, h.height);
    raw[16] = h.pixel_depth;
    raw[17] = h.image_descriptor;
}

void read_image_header(FILE* in, ImageHeader& h, char* image_id) {
    h.id_length = read_u8(in);
    h.color_map_type = read_u8(in);
    h.image_type = read_u8(in);
    h.color_map_origin = read_u16(in);
    h.color_map_length = read_u16(in);
    h.color_map_entry_size = read_u8(in);
    h.x_origin = read_u16(in);
    h.y_origin = read_u16(in);
    h.width = read_u16(in);
    h.height = read_u16(in);
    h.pixel_depth = read_u8(in);
    h.image_descriptor = read_u8(in);
    // Cleared before reading because read_text adds no terminator; the longest ID, 255 bytes,
    // still leaves a zero in the last of the 256.
    std::memset(image_id, 0, IMAGE_ID_SIZE);
    if (h.id_length != 0) read_text(in, image_id, h.id_length);
}

Status write_image_header(FILE* out, const ImageHeader& h, const char* image_id) {
    // The chain follows file order and stops at the first failed write, so a partial header may
    // already be in the file when write_failed is returned.
    if (write_u8(out, h.id_length) || write_u8(out, h.color_map_type) || write_u8(out, h.image_type) ||
        write_u16(out, h.color_map_origin) || write_u16(out, h.color_map_length) ||
        write_u8(out, h.color_map_entry_size) || write_u16(out, h.x_origin) || write_u16(out, h.y_origin) ||
        write_u16(out, h.width) || write_u16(out, h.height) || write_u8(out, h.pixel_depth) ||
        write_u8(out, h.image_descriptor))
        return Status::write_failed;
    if (h.id_length != 0 && write_text(out, image_id, h.id_length) != 0) return Status::write_failed;
    return Status::ok;
}

Status check_uncompressed_size(const ImageHeader& header, uint64_t file_size, bool has_footer, uint32_t* expected) {
    if (!is_uncompressed_type(header.image_type) || has_footer) return Status::ok;
    const uint32_t size = expected_file_size(header);
    // Filled in on a match as well as on a mismatch, but left untouched by the early return above.
    if (expected) *expected = size;
    // For 100 by 50 pixels at 24 bits, with no ID or colour map, the size is 18 + 100 * 3 * 50 =
    // 15018.
    return size == file_size ? Status::ok : Status::size_mismatch;
}
