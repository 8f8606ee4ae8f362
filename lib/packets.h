// Run-length packets: measuring a whole image's packet data, and the two
// encoders (one scan line at a time, so packets never cross a line end).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/format.h"
#include "lib/status.h"

// Writes the pixel value of bpp bytes n times from dst on.
void rle_fill_run(uint8_t* dst, const uint8_t* value, uint32_t bpp, uint32_t n);

// Walks the packets of a whole image of width * height pixels and sets
// *bytes to the number of bytes of packet data.  counting_rle or counting_raw
// when a pixel value cannot be read completely.  The stream is left after the
// last packet.  The last packet is counted whole even when it covers more
// pixels than remain.
Status rle_count_bytes(FILE* in, uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint64_t* bytes);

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
