// Tone adjustment: the gamma table, and the grey output rows of the TIFF
// converter (grey level, brightness, clamp, negative, gamma).
#pragma once

#include <array>
#include <cstdint>

#include "convert/picture_input.h"

// Brightness, negative and gamma, set from the command line.
struct ToneSettings {
    int16_t brightness = 0;
    bool negative = false;
    float gamma = 1.0f;
};

// Maps a clamped sample (0 to 255) to the output byte.
using GammaTable = std::array<uint16_t, 256>;

// Entry i is the integer part of pow(i / 255, gamma) * 255, computed in
// double precision and clamped to 0..255 (gamma 0 or below included).
void build_gamma_table(float gamma, GammaTable& table);

// The whole per-sample chain folded into tables: for colour pixels (indexed
// by grey level: brightness, clamp, negative, gamma), for grey pixels
// (indexed by value: clamp, negative, gamma) and for mapped pixels (indexed
// by the pixel byte: the grey map, then as grey pixels).
struct GreyOutput {
    std::array<uint8_t, 256> from_grey_level{};
    std::array<uint8_t, 256> from_value{};
    std::array<uint8_t, 256> from_index{};
};
void build_grey_output(const ToneSettings& tone, const GammaTable& gamma, const GreyMap& grey_map, GreyOutput& out);

// Turns one row of raw pixels (as read_pixel_row gives them) into width
// output bytes.
void grey_row(PixelKind kind, const uint8_t* pixels, const GreyOutput& out, uint8_t* row, uint32_t width);

// Reads the next row of the pass and turns it into width output bytes at
// once (the same bytes as read_pixel_row and grey_row, without copying runs
// out first), leftmost pixel first.
void read_grey_row(PixelRows& rows, PixelKind kind, const GreyOutput& out, uint8_t* row);
