// The 18-byte image header, the in-memory file record and the quantities
// every program derives from the header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "trailer.h"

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

inline constexpr uint32_t IMAGE_HEADER_SIZE = 18;
inline constexpr size_t IMAGE_ID_SIZE = 256;

// One image file as the editor holds it.  Tables are shared between the
// input record and its edited copy, so they are held by shared_ptr.
struct ImageFileInfo {
    ImageHeader header;
    char image_id[IMAGE_ID_SIZE] = {};
    uint16_t developer_tag_count = 0;
    std::shared_ptr<std::vector<DeveloperTag>> developer_tags;
    ExtensionArea ext;
    std::shared_ptr<ScanLineTable> scan_line_table;
    uint8_t stamp_width = 0;
    uint8_t stamp_height = 0;
    std::shared_ptr<std::vector<uint8_t>> stamp_pixels;
    std::shared_ptr<ColorCorrectionTable> color_correction;
    uint32_t extension_offset = 0;
    uint32_t developer_offset = 0;
    char signature[FOOTER_SIGNATURE_SIZE] = {};
};

// Clears a record to all zeros and drops every table it refers to.
void clear_image_file_info(ImageFileInfo& info);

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

// Reads the 12 header fields and the image ID; the stream is left at the
// first byte of the colour map.
void read_image_header(FILE* in, ImageFileInfo& info);
// Writes the 12 fields and the first id_length bytes of the ID; 0 or -1.
int write_image_header(FILE* out, const ImageHeader& header, const char* image_id);
// Warns when an old-format uncompressed file's size differs from its
// header.  has_footer: the file carries the format-2.0 signature.
void check_uncompressed_size(const ImageHeader& header, uint32_t file_size, bool has_footer);
