// The two run-length packers of one scan line: literal and run packets of 1
// to 128 pixels that never cross the end of the line.
#pragma once

#include <cstdint>

// The packer of the compression utility: any two equal neighbours make a
// run.  Encodes count pixels (0 to 4 bytes each; wider pixels give 0) into
// out, which must hold count * (bytes_per_pixel + 1) bytes.  Returns the
// number of bytes written.
uint32_t rle_encode_pixels(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel);

// The packer of the scan-line writer: a run starts only where three equal
// pixels begin, and a raw packet ends where such a run (or a pair equal to
// its last pixel) begins.  Pixels of 1 to 4 bytes; out must hold
// 2 * count * bytes_per_pixel bytes.  Returns the number of bytes written.
uint32_t rle_encode_line(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel);
