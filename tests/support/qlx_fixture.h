// Test fixtures: builds QLX files byte by byte, independently of the library,
// with any image type, depth, packet layout and format-2.0 trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// Little-endian appenders.
void put_u8(Bytes& b, uint32_t v);
void put_u16(Bytes& b, uint32_t v);
void put_u32(Bytes& b, uint32_t v);
void put_text(Bytes& b, const std::string& text, size_t width);   // zero padded
uint16_t get_u16(const Bytes& b, size_t at);
uint32_t get_u32(const Bytes& b, size_t at);

struct Header {
    uint8_t id_length = 0;   // used only when id_length_override is set
    bool id_length_override = false;
    uint8_t color_map_type = 0;
    uint8_t image_type = 2;
    uint16_t color_map_origin = 0;
    uint16_t color_map_length = 0;
    uint8_t color_map_entry_size = 0;
    uint16_t x_origin = 0;
    uint16_t y_origin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixel_depth = 24;
    uint8_t image_descriptor = 0;
};

// clang-tidy 14 reports the loop index (__i0) of the implicit copy of the
// array members as a reserved name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct Extension {
    uint16_t extension_size = 495;
    std::string author_name;
    std::string author_comments[4];
    uint16_t date_time[6] = {};
    std::string job_name;
    uint16_t job_time[3] = {};
    std::string software_id;
    uint16_t software_version = 0;
    uint8_t version_letter = ' ';
    uint32_t key_color = 0;
    uint16_t aspect_numerator = 0, aspect_denominator = 0;
    uint16_t gamma_numerator = 0, gamma_denominator = 0;
    uint8_t alpha_attributes = 0;
};

struct DeveloperBlock {
    uint16_t tag = 0;
    Bytes data;
};

struct Stamp {
    uint8_t width = 0, height = 0;
    Bytes pixels;   // width * height * bytes per pixel
};

// Sections of a format-2.0 trailer, in the order they are laid out.
enum class Section { developer_blocks, developer_directory, scan_lines, stamp, color_correction, extension };

struct Trailer {
    std::optional<Extension> extension;
    std::vector<DeveloperBlock> developer_blocks;
    bool developer_directory = false;   // written even when there are no blocks
    std::optional<std::vector<uint32_t>> scan_lines;
    std::optional<Stamp> stamp;
    std::optional<std::vector<uint16_t>> color_correction;   // 1024 values
    std::vector<Section> order = {Section::developer_blocks, Section::developer_directory,
                                  Section::scan_lines,       Section::stamp,
                                  Section::color_correction, Section::extension};
    std::string signature = "KESTRALUME-XFILE.";
    uint8_t signature_end = 0;
};

struct Image {
    Header header;
    Bytes id;
    Bytes color_map;                  // exactly as stored
    Bytes image_data;                 // exactly as stored (raw pixels or packets)
    std::optional<Trailer> trailer;   // absent: old format
};

// Where each section landed in the built file (0 when absent).
struct Layout {
    uint32_t image_data_offset = 0;
    uint32_t image_data_end = 0;
    uint32_t developer_directory = 0;
    std::vector<uint32_t> developer_block_offsets;
    uint32_t scan_lines = 0, stamp = 0, color_correction = 0, extension = 0;
    uint32_t footer = 0;
};

Bytes build(const Image& image, Layout* layout = nullptr);

// A photo-like picture in storage order: gradients, a flat area, fine detail
// and noise, deterministic for a seed.  bpp 1 to 4.
Bytes photo_pixels(uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint32_t seed = 1);

// Reference run-length encoder.  per_line: packets never cross scan lines;
// otherwise the pixels are packed as one stream and runs cross line ends.
Bytes rle_encode(const Bytes& pixels, uint32_t width, uint32_t height, uint32_t bytes_per_pixel, bool per_line = true);
// Reference decoder of a whole image (packets may cross lines); returns
// false on truncated data.  Values past the last pixel are ignored.
bool rle_decode(const Bytes& packets, uint32_t width, uint32_t height, uint32_t bytes_per_pixel, Bytes& pixels);

// An old-format image whose header gives only type, depth and size, with
// image_data as it is stored.
Image image_with_data(uint8_t image_type, uint8_t pixel_depth, uint16_t width, uint16_t height, Bytes image_data);

// An old-format image of the given type and depth with photo pixels, a
// 256-entry grey-ish colour map for colour-mapped types, and packets for
// types 9 to 11.
Image make_image(uint8_t image_type, uint8_t pixel_depth, uint16_t width, uint16_t height, uint32_t seed = 1);

// A full format-2.0 trailer: extension with texts, two developer blocks,
// scan-line table, stamp, colour correction table.
Trailer full_trailer(const Image& image);

}   // namespace fixture
