// The resampling programs' scan-line reader and writer (the scaler and the
// GIF converter): whole lines of a picture's stored pixels by image type,
// run-length packets carried from one call into the next.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/header.h"
#include "lib/scan_lines.h"

// The resampling programs' reader: the next n pixels of the image data
// (types 1 and 3: n bytes; type 2: b bytes; 9 and 11: packets of 1-byte
// pixels; 10: packets of 2, 3 or 4-byte pixels by depth), packets carried
// across calls in carry.  Missing bytes read as 0.  Types (or a type-10
// depth above 32) it cannot read read nothing.  Returns the byte count of
// its last file read (0 when it made none); callers need not look at it.
int32_t read_scan_pixels(FILE* in, const ImageHeader& header, uint8_t* dst, PacketCarry& carry, uint32_t n, uint32_t b);

// Writes one scan line in one file write: raw types 1 and 3 write n bytes,
// type 2 writes b bytes, 9 to 11 pack the n pixels with rle_encode_line into
// packet_buffer (at least 2 * n * bytes-per-pixel bytes) first.  Returns the
// bytes that write stored; below 1 means it failed (or the type is not
// writable, which writes nothing).
int32_t write_scan_line(FILE* out, const ImageHeader& header, const uint8_t* src, uint8_t* packet_buffer, uint32_t n,
                        uint32_t b);
