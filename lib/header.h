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

// The image type codes (ImageHeader::image_type).  A run-length type is
// its uncompressed type plus RUN_LENGTH_TYPE_STEP and holds the same pixels.
enum class ImageType : uint8_t {
    none = 0,                // no image data
    mapped = 1,              // raw colour-map indices
    true_color = 2,          // raw true-colour pixels
    grey = 3,                // raw grey levels
    run_length_mapped = 9,   // the same three as run-length packets
    run_length_true_color = 10,
    run_length_grey = 11,
    obsolete_compressed = 32,   // Huffman, delta and run-length compressed, colour-mapped (32 and 34)
    obsolete_four_pass = 33,    // the same, four-pass (33 and 35)
    obsolete_compressed_2 = 34,
    obsolete_four_pass_2 = 35,
    first_application = 128,   // 128 to 255: application-specific
};
inline constexpr uint8_t RUN_LENGTH_TYPE_STEP = 8;

// The code of a named value, as the header stores it.
template <class Code>
constexpr uint8_t code_of(Code value) {
    return uint8_t(value);
}

// Uncompressed (1 to 3) and run-length (9 to 11) types: the only ones whose
// image data length follows from the header.
constexpr bool is_uncompressed_type(uint8_t t) { return t >= 1 && t <= 3; }
constexpr bool is_run_length_type(uint8_t t) { return t >= 9 && t <= 11; }
// The uncompressed type of the same pixels (run-length types less the
// step); every other code is itself.
constexpr uint8_t raw_type_of(uint8_t t) { return is_run_length_type(t) ? uint8_t(t - RUN_LENGTH_TYPE_STEP) : t; }
// The run-length type of the same pixels; every other code is itself.
constexpr uint8_t run_length_type_of(uint8_t t) {
    return is_uncompressed_type(t) ? uint8_t(t + RUN_LENGTH_TYPE_STEP) : t;
}
// What the pixels are, raw or run-length.
constexpr bool is_color_mapped_type(uint8_t t) { return raw_type_of(t) == code_of(ImageType::mapped); }
constexpr bool is_true_color_type(uint8_t t) { return raw_type_of(t) == code_of(ImageType::true_color); }
constexpr bool is_grey_type(uint8_t t) { return raw_type_of(t) == code_of(ImageType::grey); }
// The obsolete compressed types, 32 to 35.
constexpr bool is_obsolete_type(uint8_t t) {
    return t >= code_of(ImageType::obsolete_compressed) && t <= code_of(ImageType::obsolete_four_pass_2);
}
constexpr bool is_application_type(uint8_t t) { return t >= code_of(ImageType::first_application); }

// The colour-map type codes (ImageHeader::color_map_type); others are undefined.
enum class ColorMapType : uint8_t { absent = 0, present = 1 };

// The image descriptor's bits: the attribute (alpha) bits per pixel, the
// screen corner of the first stored pixel, the interleave code.
inline constexpr uint8_t DESCRIPTOR_ATTRIBUTE_BITS = 0x0F;
inline constexpr uint8_t DESCRIPTOR_RIGHT_TO_LEFT = 0x10;
inline constexpr uint8_t DESCRIPTOR_TOP_DOWN = 0x20;
// Two bits from the corner shift: 0 bottom left, 1 bottom right, 2 top left, 3 top right.
inline constexpr uint8_t DESCRIPTOR_CORNER_SHIFT = 4;
inline constexpr uint8_t DESCRIPTOR_INTERLEAVE_SHIFT = 6;
// The interleave codes (bits 6 and 7); 3 has no meaning.
enum class Interleave : uint8_t { none = 0, two_way = 1, four_way = 2 };

// Descriptor bits 0 to 3: the attribute bits of each pixel.
inline uint8_t attribute_bits_of(const ImageHeader& h) { return h.image_descriptor & DESCRIPTOR_ATTRIBUTE_BITS; }
// Descriptor bit 5: the first stored scan line is the top one.
inline bool stored_top_down(const ImageHeader& h) { return (h.image_descriptor & DESCRIPTOR_TOP_DOWN) != 0; }
// Descriptor bit 4: the first stored pixel of a line is the rightmost one.
inline bool stored_right_to_left(const ImageHeader& h) { return (h.image_descriptor & DESCRIPTOR_RIGHT_TO_LEFT) != 0; }
// The corner code (0 to 3) and the interleave code (0 to 3) of a descriptor.
constexpr uint8_t descriptor_corner(uint8_t d) { return (d >> DESCRIPTOR_CORNER_SHIFT) & 3; }
constexpr uint8_t descriptor_interleave(uint8_t d) { return d >> DESCRIPTOR_INTERLEAVE_SHIFT; }

// The extension area's alpha-attributes codes; others are undefined.
enum class AlphaAttributes : uint8_t {
    none = 0,                 // no alpha data
    undefined_ignored = 1,    // alpha data undefined, can be ignored
    undefined_retained = 2,   // alpha data undefined, to be retained
    useful = 3,               // useful alpha data
    premultiplied = 4,        // pre-multiplied alpha data
};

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
