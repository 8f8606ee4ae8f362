// Stored pixels and colour-map entries as red, green and blue, and a stamp's
// stored rows as an RGB picture the right way up.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/header.h"

// A pixel or colour-map entry of `bytes` bytes as stored: 1 a grey level,
// 2 a 5-5-5 word (blue in the low bits), 3 blue, green, red, 4 blue, green,
// red, attribute.  false (and black) for any other size.
bool stored_rgb(const uint8_t* p, uint32_t bytes, uint8_t rgb[3]);

// The colour map of a colour-mapped image as RGB, entry by entry from the
// map's origin.
struct Palette {
    uint32_t origin = 0;
    std::vector<uint8_t> rgb;   // 3 bytes per entry
};

// How the pixels of an image (and so of its stamp) turn into RGB.
struct PixelDecoder {
    uint32_t bytes = 0;    // bytes per pixel
    bool mapped = false;   // colour-map indices looked up in palette
    bool grey = false;     // grey levels (the most significant byte)
    const Palette* palette = nullptr;
};

// The decoder for the header's image type and depth; palette is used for
// colour-mapped types when it holds entries (otherwise indices are shown as
// grey levels).  decodable() is false for pixels wider than 4 bytes or of
// no bytes.
PixelDecoder pixel_decoder(const ImageHeader& header, const Palette* palette);
inline bool decodable(const PixelDecoder& d) { return d.bytes >= 1 && d.bytes <= 4; }

void pixel_to_rgb(const PixelDecoder& decoder, const uint8_t* pixel, uint8_t rgb[3]);

// Converts stored row `stored_row` of a stamp (width pixels) into its place
// in picture (width * height * 3 bytes, the top row first): rows stored
// bottom-up are flipped, rows stored right to left mirrored.
void place_stamp_row(const PixelDecoder& decoder, const ImageHeader& header, const uint8_t* row, uint32_t stored_row,
                     uint32_t width, uint32_t height, std::vector<uint8_t>& picture);
