// Everything a QLX file says besides its pixels, as one record: the header
// fields, image ID, raw colour map and the whole format-2.0 trailer, with a
// versioned byte serialization of it (for carrying the record inside another
// file format and getting it back unchanged).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/header.h"
#include "lib/status.h"
#include "lib/trailer.h"

// One developer data block: its tag and its bytes, copied opaquely.
struct PictureDeveloperBlock {
    uint16_t tag = 0;
    std::vector<uint8_t> data;
};

// A postage stamp with its pixels: width * height pixels of the picture's
// bytes per pixel, exactly as stored in the file (B,G,R order, rows in the
// picture's storage order, stored columns).
struct PictureStamp {
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint8_t> pixels;
};

// The fields of one QLX file.  The reader fills it; the writer takes it.
struct PictureFields {
    // The header as stored: image_type, pixel_depth, image_descriptor (its
    // attribute bits 0-3, corner bits 4-5 and interleave bits 6-7),
    // x/y origin, width, height, color_map_type, color_map_origin,
    // color_map_length, color_map_entry_size.  id_length follows image_id.
    ImageHeader header;
    // The image ID bytes (0 to 255 of them), zero bytes included.
    std::vector<uint8_t> image_id;
    // The colour map exactly as stored: color_map_length * bytes_per_entry
    // bytes (entries B,G,R[,A] or 5-5-5 words), describing indices
    // color_map_origin onward.
    std::vector<uint8_t> color_map;

    // The file ended in the format-2.0 footer.
    bool format_2 = false;
    // The footer pointed at an extension area, and ext holds its fields.
    // The three table offsets in ext are those of the file read; the writer
    // ignores them and writes its own.
    bool has_extension = false;
    ExtensionArea ext;
    // The footer pointed at a developer directory (possibly with no entries);
    // its blocks in directory order.
    bool has_developer_directory = false;
    std::vector<PictureDeveloperBlock> developer_blocks;
    // The colour correction table, when the file had one.
    std::optional<ColorCorrectionTable> color_correction;
    // The file had a postage stamp; stamp holds it when its pixels were read
    // (stamp.pixels empty: only its presence is known).
    bool had_stamp = false;
    PictureStamp stamp;
    // The file had a scan-line table (the writer always makes its own).
    bool had_scan_line_table = false;
};

// Limits a serialized record may not pass (the reader of blobs refuses
// anything larger, so a hostile blob cannot make it allocate more).
inline constexpr uint32_t FIELDS_BLOB_VERSION = 1;
inline constexpr uint32_t FIELDS_MAX_DEVELOPER_BLOCKS = 65535;
inline constexpr uint64_t FIELDS_MAX_DEVELOPER_BYTES = 16u << 20;   // all blocks together
inline constexpr uint64_t FIELDS_MAX_BLOB = FIELDS_MAX_DEVELOPER_BYTES + (1u << 20);

// The record as bytes: a magic "QLXF", a version byte, then every field and
// section in a fixed order, little-endian, each variable part with its
// length.  Appends to out.  bad_fields when the record cannot be serialized
// (developer data past FIELDS_MAX_DEVELOPER_BYTES, a stamp whose pixel count
// does not match its size).
Status fields_to_bytes(const PictureFields& fields, std::vector<uint8_t>& out);

// The record back from bytes made by fields_to_bytes.  bad_fields for a
// blob that is malformed in any way: wrong magic, unknown version, a length
// past the end or past a limit, bytes left over; fields is then cleared.
Status fields_from_bytes(const uint8_t* data, size_t size, PictureFields& fields);
