// The picture reader: opens a QLX file (a named file or an open stream) and
// yields its rows top-down, left to right, whatever corner the file stores
// first, in the picture's own pixel kind, one row at a time in constant
// memory.  Also gives the file's fields (header, ID, map, trailer).
//
// Row layouts (PixelKind), bytes per pixel in brackets:
//   mapped  [1]  a colour map index; PictureInfo::palette gives its colour
//   grey    [1]  a grey level
//   rgb555  [2]  the 16-bit word as stored, little-endian: blue bits 0-4,
//                green 5-9, red 10-14, bit 15 the attribute bit
//   rgb24   [3]  red, green, blue (the file's B,G,R reordered)
//   rgba32  [4]  red, green, blue, attribute (the file's B,G,R,A reordered)
//
// Bottom-up and right-to-left files: raw ones are read a stripe of lines
// (PICTURE_STRIPE_BYTES) at a time, from the end of the picture backwards;
// run-length ones through the file's scan-line table when it is
// consistent with the data, otherwise after one pass that records where
// each stored line starts (a few bytes per line).  A stream that cannot
// seek is read as it comes when its first stored line is the top one (then
// the trailer is not read: fields.format_2 stays false and
// PictureInfo::trailer_read is false); otherwise it is first copied to an
// anonymous temporary file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/picture_fields.h"
#include "lib/pixel_kind.h"
#include "lib/scan_lines.h"
#include "lib/status.h"

// One colour map entry decoded to 8 bits a component.  15/16-bit entries
// are widened as (c << 3) | (c >> 2) with alpha 255; 24-bit entries get
// alpha 255; 32-bit entries carry their attribute byte as alpha.
struct PaletteColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct PictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelKind kind = PixelKind::rgb24;
    uint32_t pixel_bytes = 0;     // pixel_kind_bytes(kind)
    uint32_t row_bytes = 0;       // width * pixel_bytes: the size of a row buffer
    bool run_length = false;      // image types 9 to 11
    bool top_down = false;        // descriptor bit 5: the first stored line is the top one
    bool right_to_left = false;   // descriptor bit 4: stored lines run right to left
    uint8_t attribute_bits = 0;   // descriptor bits 0-3
    // rgba32 and rgb555: the fourth byte or the attribute bit is alpha
    // worth keeping (picture_alpha_used).
    bool alpha_used = false;
    // mapped: the decoded map for every index a pixel can hold (256
    // entries); palette_present[i] tells whether index i is in the stored
    // map (color_map_origin .. origin + length - 1); others read black.
    std::vector<PaletteColor> palette;
    std::vector<bool> palette_present;
    uint32_t palette_size = 0;        // highest present index + 1 (0: no map)
    bool palette_has_alpha = false;   // some present entry has alpha below 255 (32-bit entries)
    // The trailer was read (a seekable file, or a spooled stream).
    bool trailer_read = false;
};

// The most a raw bottom-up picture's stripe of lines holds (a line wider
// than this is read alone).
inline constexpr size_t PICTURE_STRIPE_BYTES = 1u << 20;

// Limits of what the reader loads into memory besides one row.
struct PictureReadLimits {
    // Developer blocks together; larger ones are left out with a notice
    // (developer_too_large) and the picture still reads.
    uint64_t developer_bytes = FIELDS_MAX_DEVELOPER_BYTES;
    // Read the stamp's pixels into fields.stamp (at most 255 * 255 * 4 bytes).
    bool stamp_pixels = true;
};

// An open picture.  Move-only; closes what it opened.
struct PictureReader {
    PictureInfo info;
    PictureFields fields;
    Notices notices;   // what was left out or not trusted, the read going on

    // ---- internal state ----
    FILE* in = nullptr;
    bool owns_file = false;
    uint64_t file_size = 0;
    uint64_t data_offset = 0;
    uint32_t stored_bpp = 0;
    uint32_t next_row = 0;   // rows delivered so far (top-down)
    ScanReader scan;
    std::vector<uint32_t> scan_table;     // usable scan-line table, or empty
    std::vector<LineStart> line_starts;   // where each stored line starts (a recording pass), or empty
    std::vector<uint8_t> stored;          // one stored line
    // Raw bottom-up pictures: a stripe of consecutive stored lines read at
    // once (at most PICTURE_STRIPE_BYTES, or one line), lines stripe_first
    // to stripe_first + stripe_count - 1.
    std::vector<uint8_t> stripe;
    uint32_t stripe_first = 0;
    uint32_t stripe_count = 0;
    PictureReader() = default;
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;
    ~PictureReader();
};

// Opens the named file.  cannot_open when it cannot be opened for reading.
Status picture_open(PictureReader& reader, const std::string& path, const PictureReadLimits& limits = {});
// Opens a stream positioned at the start of the file (the caller keeps it
// and closes it after the reader is done; a spool file is the reader's).
Status picture_open(PictureReader& reader, FILE* in, const PictureReadLimits& limits = {});
// Failures of both: short_data (the header, ID or map is cut short),
// not_a_picture (an image type other than 1-3 and 9-11: none, obsolete or
// application-specific), unsupported_pixel (a depth that does not fit the
// type: mapped and grey need 1-8 bits, true colour 15, 16, 24 or 32),
// bad_color_map (a mapped picture without map, or entries not 15, 16, 24
// or 32 bits), interleaved (descriptor bits 6-7), spool_failed, no_memory.

// The next row, top-down, into out (info.row_bytes bytes).  short_data when
// the image data ends early (run-length data cut short, a raw line past the
// end of the file), all_rows_read after the last row.
Status picture_read_row(PictureReader& reader, uint8_t* out);

// Closes the reader's files now (also done by the destructor).
void picture_close(PictureReader& reader);

// Converts one stored pixel's bytes (B,G,R[,A] or the 5-5-5 word) to the
// row layout of its kind and back; the reader and writer use these.
void stored_to_row(PixelKind kind, const uint8_t* stored, uint8_t* row, uint32_t pixels);
void row_to_stored(PixelKind kind, const uint8_t* row, uint8_t* stored, uint32_t pixels);

// Whether the attribute bits of true-colour pixels (a 32-bit picture's
// fourth byte, a 16-bit one's top bit) are alpha worth keeping: the
// descriptor declares attribute bits and the extension area, when there is
// one, does not say the bits hold no alpha.  alpha_attributes 0 (no alpha
// data), 1 (undefined, may be ignored) and 2 (undefined, to be retained)
// say so: the bits are no opacity, so a converter does not show them as
// one.  3 (useful alpha), 4 (pre-multiplied) and the undefined values 5-255
// leave the declared bits as alpha.  false for every other pixel kind.
bool picture_alpha_used(const PictureFields& fields);

// The kind of a header's pixels (the same tests as picture_open).
Status pixel_kind_of(const ImageHeader& header, PixelKind& kind);

// The kind of pixels of `depth` bits that hold their value themselves (no
// colour-map index): 8 grey, 15 and 16 5-5-5, 24 and 32 true colour.  false
// for any other depth, kind then left as it was.  pixel_kind_of and the
// converters' picture check classify true-colour pixels with it.
bool direct_pixel_kind(uint32_t depth, PixelKind& kind);
