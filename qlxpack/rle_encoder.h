// Run-length encoder of one scan line: literal and run packets of 1 to 128 pixels.
#pragma once

#include <cstdint>

// The pixel's bytes as one number, first byte most significant; only used
// to tell whether two pixels are equal.  bytes_per_pixel 0 to 4.
// The measures and the encoder below take 0 to 4 bytes a pixel as well (0:
// pixels of no bytes, all equal, as in a picture of depth 0); wider pixels
// give 0.
uint32_t pixel_key(const uint8_t* pixel, uint32_t bytes_per_pixel);

// Pixels from the first one up to the first pair of equal neighbours (0 when
// the first two are equal; 1 when one pixel is left; n when no neighbours
// among the n pixels are equal).
uint32_t count_literal_pixels(const uint8_t* pixels, uint32_t bytes_per_pixel, uint32_t n);

// Consecutive pixels, from the first one, equal to the first: 1 to n.
uint32_t count_repeat_pixels(const uint8_t* pixels, uint32_t bytes_per_pixel, uint32_t n);

// Encodes count pixels into out, which must hold count * (bytes_per_pixel + 1)
// bytes.  Returns the number of bytes written.  Packets never extend past
// the given pixels, so a line at a time gives packets that stay in the line.
uint32_t rle_encode_pixels(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel);
