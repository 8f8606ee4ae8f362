// Run-length packets: filling a run and measuring a whole image's packet
// data (the two encoders are in lib/packet_encoder.h).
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
