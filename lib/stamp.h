// Postage stamps: making a 64 x 64 stamp by sampling an image's scan lines,
// and reading a stored stamp a row at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/image_file.h"
#include "lib/status.h"

inline constexpr uint32_t STAMP_SIZE = 64;         // pixels per stamp row and rows per stamp
inline constexpr uint32_t STAMP_MIN_IMAGE = 128;   // narrower or lower images get no stamp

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
// the place of the image data from the input record.  ok with
// edited.stamp.pixels set and a 64 x 64 stamp size; ok without stamp pixels
// when the image is too small for a stamp; otherwise stamp_row_buffer,
// stamp_rle_data (a line that cannot be decoded, packets crossing a line end
// included), stamp_unknown_type, or no_memory / short_data (the stamp buffer,
// or a seek or raw read that failed).  After a failure the stamp pixels are
// present when the stamp buffer had been obtained.
Status create_postage_stamp(FILE* in, const ImageFileInfo& input, ImageFileInfo& edited);

// Bytes of one stored stamp row.
inline uint32_t stamp_row_bytes(const ImageHeader& header, const PostageStamp& stamp) {
    return bytes_per_pixel(header) * stamp.width;
}
// Reads the next stamp row (the stream positioned at it) into row; short_data
// when the file ends first (the bytes that came are in row, the rest 0).
Status read_stamp_row(FILE* in, uint8_t* row, uint32_t row_bytes);
