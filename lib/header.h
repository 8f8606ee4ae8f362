// The 18-byte image header: its fields, the quantities every program derives
// from it, and reading and writing it field by field.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/format.h"
#include "lib/status.h"

struct ImageHeader {
    uint8_t id_length = 0;
    uint8_t color_map_type = 0;
    uint8_t image_type = 0;
    uint16_t color_map_origin = 0;
    uint16_t color_map_length = 0;
    uint8_t color_map_entry_size = 0;
    uint16_t x_origin = 0;
    uint16_t y_origin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixel_depth = 0;
    uint8_t image_descriptor = 0;
};

inline uint32_t bytes_per_pixel(const ImageHeader& h) { return (h.pixel_depth + 7u) / 8u; }
inline uint32_t bytes_per_entry(const ImageHeader& h) { return (h.color_map_entry_size + 7u) / 8u; }
inline uint32_t color_map_bytes(const ImageHeader& h) { return uint32_t(h.color_map_length) * bytes_per_entry(h); }
inline uint32_t image_data_offset(const ImageHeader& h) { return IMAGE_HEADER_SIZE + h.id_length + color_map_bytes(h); }
// Bytes of one uncompressed scan line and of the whole uncompressed image.
inline uint32_t line_bytes(const ImageHeader& h) { return uint32_t(h.width) * bytes_per_pixel(h); }
inline uint32_t uncompressed_size(const ImageHeader& h) { return line_bytes(h) * h.height; }
inline uint32_t expected_file_size(const ImageHeader& h) { return image_data_offset(h) + uncompressed_size(h); }

inline bool is_uncompressed_type(uint8_t t) { return t >= 1 && t <= 3; }
inline bool is_run_length_type(uint8_t t) { return t >= 9 && t <= 11; }
// Descriptor bit 5: the first stored scan line is the top one.
inline bool stored_top_down(const ImageHeader& h) { return (h.image_descriptor & 0x20) != 0; }
// Descriptor bit 4: the first stored pixel of a line is the rightmost one.
inline bool stored_right_to_left(const ImageHeader& h) { return (h.image_descriptor & 0x10) != 0; }

// The header from its 18 bytes as stored, and back.
void decode_image_header(const uint8_t raw[IMAGE_HEADER_SIZE], ImageHeader& header);
void encode_image_header(const ImageHeader& header, uint8_t raw[IMAGE_HEADER_SIZE]);

// Reads the 12 fields with the field readers (missing bytes read as 0), then
// clears image_id (IMAGE_ID_SIZE bytes) and reads id_length bytes into it.
// The stream is left at the first byte of the colour map.
void read_image_header(FILE* in, ImageHeader& header, char* image_id);
// Writes the 12 fields and the first id_length bytes of the ID.
Status write_image_header(FILE* out, const ImageHeader& header, const char* image_id);

// An old-format uncompressed file whose size differs from its header gives
// size_mismatch with the expected size in *expected; everything else ok.
// has_footer: the file carries the format-2.0 signature.
Status check_uncompressed_size(const ImageHeader& header, uint64_t file_size, bool has_footer, uint32_t* expected);
