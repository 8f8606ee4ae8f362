// Run-length packets: one header byte, then one repeated value (bit 7 set)
// or header + 1 literal values; 1 to 128 pixels a packet.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr uint32_t RLE_MAX_PACKET = 128;
inline constexpr uint8_t RLE_RUN_BIT = 0x80;
// Widest pixel a header can declare: (255 + 7) / 8 bytes.
inline constexpr uint32_t RLE_MAX_PIXEL_BYTES = 32;

// Writes the pixel value of bpp bytes n times from dst on (the first copy,
// then what is written copied onward, doubling each time).
void rle_fill_run(uint8_t* dst, const uint8_t* value, uint32_t bpp, uint32_t n);

// Walks the packets of a whole image of width * height pixels and returns
// the number of bytes of packet data, or -1 (with its message) when a pixel
// value cannot be read completely.  The stream is left after the last packet.
int64_t rle_count_bytes(FILE* in, uint32_t width, uint32_t height, uint32_t bytes_per_pixel);

// Decodes exactly one scan line of line_length bytes into line.  A packet
// that would run past the end of the line, or a short read, gives -1.
int rle_decode_line(uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel, FILE* in);

// Walks over one scan line with the same rules without keeping its pixels.
int rle_skip_line(uint32_t line_length, uint32_t bytes_per_pixel, FILE* in);
