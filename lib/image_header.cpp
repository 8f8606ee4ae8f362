// The image header: reading and writing it field by field, the file record,
// and the size check of old-format uncompressed files.
#include "image_header.h"

#include <cstring>

#include "field_io.h"

// Resets the file record, reads and writes its header and image ID in file order, and prints a
// warning when an uncompressed file's size does not fit its header. Reading reports no failure,
// while writing gives -1 as soon as one field fails.
void clear_image_file_info(ImageFileInfo& info) { info = ImageFileInfo{}; }

void read_image_header(FILE* in, ImageFileInfo& info) {
    ImageHeader& h = info.header;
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
    // Wipes the ID of a file read earlier into the same record and supplies the terminator that
    // read_text does not add.
    std::memset(info.image_id, 0, sizeof info.image_id);
    if (h.id_length != 0) read_text(in, info.image_id, h.id_length);
}

int write_image_header(FILE* out, const ImageHeader& h, const char* image_id) {
    if (write_u8(out, h.id_length) || write_u8(out, h.color_map_type) || write_u8(out, h.image_type) ||
        write_u16(out, h.color_map_origin) || write_u16(out, h.color_map_length) ||
        write_u8(out, h.color_map_entry_size) || write_u16(out, h.x_origin) || write_u16(out, h.y_origin) ||
        write_u16(out, h.width) || write_u16(out, h.height) || write_u8(out, h.pixel_depth) ||
        write_u8(out, h.image_descriptor))
        return -1;
    // An ID length of 0 skips image_id altogether, so the output then ends after the 18 header
    // bytes.
    if (h.id_length != 0 && write_text(out, image_id, h.id_length) != 0) return -1;
    return 0;
}

void check_uncompressed_size(const ImageHeader& header, uint32_t file_size, bool has_footer) {
    // A file with a footer may hold further sections after the pixels, so its size does not follow
    // from the header.
    if (!is_uncompressed_type(header.image_type) || has_footer) return;
    const uint32_t expected = expected_file_size(header);
    if (expected == file_size) return;
    std::printf("Image File Format Error.\n");
    std::printf("  Uncompressed File Size Should Be %ld Bytes\n", long(expected));
}
