// Streaming run-length decoder: fills scan lines from packets that may run
// on from one line into the next.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rle_packets.h"

// Widest pixel the decoder handles, in bytes.
inline constexpr uint32_t RLE_STREAM_MAX_PIXEL_BYTES = 4;

// What is left of the packet a scan line stopped inside.  One per file,
// starting clear; it carries from one line to the next of the same file.
struct RleStreamDecoder {
    bool run_pending = false;    // a run packet is not yet used up
    bool raw_pending = false;    // a raw packet is not yet used up
    uint32_t remaining = 0;      // pixels of the current packet still to deliver
    uint8_t packet_pixels[RLE_MAX_PACKET * RLE_STREAM_MAX_PIXEL_BYTES] = {};
    uint32_t read_position = 0;  // next raw byte in packet_pixels
};

// Fills line (line_length bytes, a whole number of pixels) from the packets
// of in.  bytes_per_pixel 1 to 4 (a line of 0-byte pixels is empty and reads
// nothing).  Returns 0, or -1 when the file ends inside
// a packet or a read falls short.
int rle_stream_read_line(RleStreamDecoder& decoder, uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel,
                         FILE* in);
