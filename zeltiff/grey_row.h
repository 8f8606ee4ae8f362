// Tone adjustment for ZelTiff: the gamma table and the grey output rows.
#pragma once

#include <array>
#include <cstdint>

#include "picture_input.h"

// Maps a clamped sample (0 to 255) to the output byte.
using GammaTable = std::array<uint16_t, 256>;

// Entry i is the integer part of pow(i / 255, gamma) * 255, computed in
// double precision and clamped to 0..255 (gamma 0 or below included).
void build_gamma_table(float gamma, GammaTable& table);

// The whole per-sample chain folded into two tables: for colour pixels
// (indexed by grey level: brightness, clamp, negative, gamma) and for grey
// and mapped pixels (indexed by value: clamp, negative, gamma).
struct GreyOutput {
    std::array<uint8_t, 256> from_grey_level{};
    std::array<uint8_t, 256> from_value{};
};
void build_grey_output(const ToneSettings& tone, const GammaTable& gamma, GreyOutput& out);

// Fills row with width output bytes, one per pixel.
void read_grey_row(PixelStream& pixels, PictureSource& in, SampleKind kind, const GreyMap& grey_map,
                   const GreyOutput& out, uint8_t* row, uint32_t width);
