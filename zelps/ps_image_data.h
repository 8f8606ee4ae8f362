// The image data of a pass: one 8-bit sample per pixel (grey, or one colour
// separation), the image procedure that takes them, and each row written as
// hexadecimal or run-compressed text.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/picture_input.h"
#include "zelps/ps_failure.h"

// What decides a pass's samples.
struct PassTone {
    int passes = 1;                 // 1, 3 or 4
    bool printer_colours = false;   // cyan, magenta, yellow, black instead of red, green, blue, white
    bool negative = false;
    int brightness = 0;   // single pass, colour pixels only
};

// The single-pass sample of a colour pixel's grey level: brightness added,
// clamped, inverted when negative.  (Grey and mapped pixels keep their value.)
int grey_pass_sample(const PassTone& tone, int grey_level);

// The sample of pass p (0 to passes - 1) of a colour separation for a pixel
// of components 0 to 255.  Three passes: the component (its complement in
// printer colours), inverted when negative.  Four passes: the colour above
// the grey part (red, green, blue less the smallest; in printer colours the
// largest less each) and the grey part itself (the smallest; in printer
// colours 255 less the largest), inverted unless negative.
int colour_pass_sample(const PassTone& tone, int pass, int red, int green, int blue);

// The samples of one pass, ready to be taken from rows of pixels.
struct PassSampler {
    PassTone tone;
    int pass = 0;
    std::array<uint8_t, 256> from_grey_level{};   // single pass, colour pixels
    bool grey_level_kept = false;                 // from_grey_level changes no level
};
PassSampler make_pass_sampler(const PassTone& tone, int pass);

// Turns one row of raw pixels (as read_pixel_row gives them) into the
// samples of the pass.  Single pass: grey and mapped pixels keep their value,
// colour pixels give grey_pass_sample of their grey level.  Colour passes:
// colour_pass_sample, grey and mapped pixels counting as red, green and blue
// of their value.
void pass_row(const PassSampler& sampler, PixelKind kind, const uint8_t* pixels, const GreyMap& grey_map, uint8_t* row,
              uint32_t width);

// Reads the next row of the picture into row as samples of the pass.
void read_pass_row(PixelRows& rows, const PassSampler& sampler, PixelKind kind, const GreyMap& grey_map, uint8_t* row);

// Compressed rows carry sample / 3 as one printable character; the decoder
// gives back 3 * (sample / 3).
inline constexpr int REDUCED_LEVELS = 86;

// One row as the text that follows the image procedure's call: a newline,
// then the samples (appended to text).
void encode_hex_row(const uint8_t* row, uint32_t width, std::string& text);
void encode_compressed_row(const uint8_t* row, uint32_t width, std::string& text);

// Writes one row, hexadecimal or compressed; scratch keeps its capacity
// from row to row.  write_failed when the write fell short.
PsFailure write_image_row(FILE* out, const uint8_t* row, uint32_t width, bool compressed, std::string& scratch);

// The array lookup_tbl the decoder turns reduced values back into samples with.
void write_lookup_table(FILE* out);

// The definition of the image procedure doZelImage, from "/doZelImage {" to
// "image } bind def", for a picstr of width samples.  A picture stored
// top-down gets the matrix that puts its first row at the top.
void write_image_procedure(FILE* out, uint32_t width, uint32_t height, bool top_down, bool compressed);
