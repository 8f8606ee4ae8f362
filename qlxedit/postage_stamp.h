// Making a 64 x 64 postage stamp by sampling an image's scan lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image_header.h"

inline constexpr uint32_t STAMP_SIZE = 64;        // pixels per stamp row and rows per stamp
inline constexpr uint32_t STAMP_MIN_IMAGE = 128;  // narrower or lower images get no stamp

// Where the stamp's pixels are picked: columns first_column + k * column_step
// and stored lines first_row + k * row_step, k = 0 .. 63; the first
// lines_read lines of the image are read to reach them.
struct StampSampling {
    uint32_t column_step = 0;
    uint32_t first_column = 0;
    uint32_t row_step = 0;
    uint32_t first_row = 0;
    uint32_t lines_read = 0;
};

StampSampling stamp_sampling(uint32_t width, uint32_t height);

// Samples the image data of the input file into a stamp held by the edited
// record.  Width, height, depth and image type come from the edited record,
// the place of the image data from the input record.  Returns 0 with
// edited.stamp_pixels set and a 64 x 64 stamp size, 0 without stamp pixels
// when the image is too small for a stamp, or -1; after a failure the stamp
// pixels are present when the stamp buffer had been obtained.
int create_postage_stamp(FILE* in, const ImageFileInfo& input, ImageFileInfo& edited);
