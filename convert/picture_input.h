// The converters' picture input: the header read as one block, the picture
// check with its grey map, and the pixel rows (raw or run-length, packets
// carried from one row into the next, missing bytes read as 255, the
// leftmost pixel first).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "apps/failure.h"
#include "lib/header.h"
#include "lib/pixel_kind.h"
#include "lib/scan_lines.h"

// What keeps a picture from being converted.
#define PICTURE_FAILURE_LIST(X)                                              \
    X(ok, {"", Channel::err})                                                \
    /* no regular file that can be opened (the detail: its name) */          \
    X(cannot_open, {"Bad file name: %s\n", Channel::err})                    \
    /* fewer than the 18 header bytes */                                     \
    X(short_header, {"Couldn't read picture input header!\n", Channel::out}) \
    /* a depth the converters cannot read */                                 \
    X(bad_pixel_size, {"Bad pixel size!!!\n", Channel::err})                 \
    /* an image type they do not know, or no pixels */                       \
    X(bad_image, {"Bad image!!!\n", Channel::err})
enum class PictureFailure { PICTURE_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText PICTURE_TEXTS[] = {PICTURE_FAILURE_LIST(QLX_FAILURE_ROW)};

// One grey level per colour-map index; entries the map does not cover are 0.
inline constexpr uint32_t GREY_MAP_SIZE = 1024;
using GreyMap = std::array<uint16_t, GREY_MAP_SIZE>;

inline int clamp_sample(int s) { return s < 0 ? 0 : (s > 255 ? 255 : s); }

// Reads the 18 header bytes from offset 0 as one block.  short_header when
// fewer came (the fields then hold the bytes that came and zeros for the
// rest).  The stream is left at offset 18.
PictureFailure read_picture_header(FILE* in, ImageHeader& header);

// Skips the ID, fills the grey map of a colour-mapped picture (its entries,
// brightness added and clamped) and classifies the pixels into kind.
// bad_pixel_size for a depth it cannot read (a mapped picture whose depth is
// not 8 included), bad_image for an unknown type or a picture of width or
// height 0; kind is then left as it was.  The stream is left at the start of
// the image data, behind the colour map's bytes whatever color_map_type says.
PictureFailure check_picture(FILE* in, const ImageHeader& header, int brightness, GreyMap& grey_map, PixelKind& kind);

// The pixel rows of one pass over the image data.
struct PixelRows {
    ScanReader reader;
    uint32_t width = 0;
    uint32_t pixel_size = 0;
    bool mirrored = false;      // stored right to left: every row is turned end for end
    std::vector<uint8_t> row;   // width * pixel_size bytes: the last row read, leftmost pixel first
};

// Starts a pass: the stream must stand at the start of the image data.
void start_pixel_rows(PixelRows& rows, FILE* in, const ImageHeader& header, PixelKind kind);
// Reads the next row of width pixels, leftmost first; returns rows.row.data().
const uint8_t* read_pixel_row(PixelRows& rows);

// The components of a colour pixel (rgb555, rgb24, rgba32) as stored at p,
// 0 to 255, 5-bit ones widened by widen5_print.
inline void pixel_rgb(PixelKind kind, const uint8_t* p, int& red, int& green, int& blue) {
    if (kind == PixelKind::rgb555) {
        const Rgb555 w = split_rgb555(get_le16(p));
        blue = widen5_print(w.blue);
        green = widen5_print(w.green);
        red = widen5_print(w.red);
    } else {
        blue = p[0];
        green = p[1];
        red = p[2];
    }
}

// Grey level of colour components: (59 g + 30 r + 11 b) / 100.
inline int grey_level(int red, int green, int blue) { return (59 * green + 30 * red + 11 * blue) / 100; }

// The sample of a grey or mapped pixel: the byte, or its grey map entry.
inline int pixel_value(PixelKind kind, const uint8_t* p, const GreyMap& grey_map) {
    return kind == PixelKind::mapped ? grey_map[p[0]] : p[0];
}
