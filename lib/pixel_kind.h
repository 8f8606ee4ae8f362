// What one pixel of a picture is, whatever the program that reads it: the
// kind and its classification, the two byte orders a pixel is held in, the
// colour-map entry decoder and the widenings of 5-bit channels to 8 bits.
// The library, the converters and the scaler share them; the GIF converter
// shares the map-entry decoder and its own widening.
#pragma once

#include <cstdint>

#include "lib/header.h"
#include "lib/status.h"

// The kinds, bytes per pixel in brackets, in stored order:
//   mapped  [1]  a colour map index
//   grey    [1]  a grey level
//   rgb555  [2]  a little-endian word: blue bits 0-4, green 5-9, red 10-14,
//                bit 15 the attribute bit
//   rgb24   [3]  blue, green, red
//   rgba32  [4]  blue, green, red, attribute
//
// Stored order is the file's: the image data, the converters' pixel rows
// (convert/picture_input.h) and the scaler's lines hold pixels so.  Row
// order is the picture reader's and writer's (lib/picture_reader.h,
// lib/picture_writer.h): red first, rgb24 as red, green, blue and rgba32 as
// red, green, blue, attribute; mapped, grey and rgb555 pixels are the same
// in both.  stored_to_row and row_to_stored turn one into the other.
enum class PixelKind : uint8_t { mapped, grey, rgb555, rgb24, rgba32 };

// Bytes of one pixel of a kind: 1, 1, 2, 3, 4.
constexpr uint32_t pixel_kind_bytes(PixelKind kind) {
    switch (kind) {
        case PixelKind::mapped:
        case PixelKind::grey:
            return 1;
        case PixelKind::rgb555:
            return 2;
        case PixelKind::rgb24:
            return 3;
        case PixelKind::rgba32:
            return 4;
    }
    return 0;
}

// Whether the kind's pixels carry their colour (rgb555, rgb24, rgba32).
constexpr bool is_color_kind(PixelKind kind) { return kind != PixelKind::mapped && kind != PixelKind::grey; }

// The attribute bits (descriptor bits 0-3) of the kinds that hold them:
// the 5-5-5 word's top bit, the fourth byte of 32-bit pixels.
inline constexpr uint8_t RGB555_ATTRIBUTE_BITS = 1;
inline constexpr uint8_t RGBA32_ATTRIBUTE_BITS = 8;

// The kind of a header's pixels: mapped pictures need 1-8 bits and a map of
// 15, 16, 24 or 32-bit entries (else bad_color_map), grey ones 1-8 bits,
// true-colour ones 15, 16, 24 or 32 (8-bit true colour is no grey);
// unsupported_pixel for another depth, not_a_picture for an image type
// other than 1-3 and 9-11.  kind is left as it was on a failure.
Status pixel_kind_of(const ImageHeader& header, PixelKind& kind);

// The kind of pixels of `depth` bits that hold their value themselves (no
// colour-map index): 8 grey, 15 and 16 5-5-5, 24 and 32 true colour.  false
// for any other depth, kind then left as it was.  pixel_kind_of and the
// converters' picture check classify true-colour pixels with it.
bool direct_pixel_kind(uint32_t depth, PixelKind& kind);

// Turns `pixels` pixels of a kind from stored order into row order, and
// back (the swap of red and blue is its own inverse).
void stored_to_row(PixelKind kind, const uint8_t* stored, uint8_t* row, uint32_t pixels);
void row_to_stored(PixelKind kind, const uint8_t* row, uint8_t* stored, uint32_t pixels);

// The three 5-bit channels of a 5-5-5 word (bit 15 left out).
struct Rgb555 {
    uint32_t red = 0, green = 0, blue = 0;
};
constexpr Rgb555 split_rgb555(uint32_t word) { return {(word >> 10) & 31, (word >> 5) & 31, word & 31}; }

// Its inverse for 8-bit channels: the 5-5-5 word of their top five bits,
// with bit 15 (the attribute) set when `attribute` is.
constexpr uint32_t join_rgb555(uint8_t red, uint8_t green, uint8_t blue, bool attribute = false) {
    return (attribute ? 0x8000u : 0u) | (uint32_t(red >> 3) << 10) | (uint32_t(green >> 3) << 5) | uint32_t(blue >> 3);
}

// A 5-bit channel widened to 8 bits by repeating its top bits below it,
// (c << 3) | (c >> 2): 0 stays 0 and 31 becomes 255.  The library's rule
// (colour maps, the stamp), the interchange programs' and the display's.
constexpr uint8_t widen5_to_8(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

// The print converters' rule (ZelTiff, ZelPs, qlxinfo's stamp): their
// table, which is c * 255 / 31 rounded save for entry 12, 97 by design.
uint8_t widen5_print(uint32_t c);

// The GIF converter's rule, c * 8 (31 becomes 248): its colour reduction
// counts in 5-bit steps and its palette is those steps times 8, as its
// manual page says; its colour-map entries are widened the same way, so
// that 8-bit and 16-bit pictures give the same colours.
constexpr uint8_t widen5_by_8(uint32_t c) { return uint8_t(c * 8); }

// One colour map entry decoded to 8 bits a component.
struct PaletteColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Decodes one colour-map entry of `entry_bits` bits: up to 16 a 5-5-5 word
// (little-endian, two bytes) whose channels are widened by `widen`, alpha
// 255; more, the bytes blue, green, red, and with 32 bits the attribute
// byte as alpha (else alpha 255).
PaletteColor decode_map_entry(const uint8_t* entry, uint32_t entry_bits, uint8_t (*widen)(uint32_t) = widen5_to_8);

// Encodes one colour-map entry of `entry_bits` bits (the inverse of
// decode_map_entry): up to 16 the 5-5-5 word of the colour, little-endian,
// with bit 15 set for a 16-bit entry whose alpha is at least 128 (which
// decode_map_entry does not read back); more, the bytes blue, green, red,
// and with 32 bits alpha.
void encode_map_entry(const PaletteColor& color, uint32_t entry_bits, uint8_t* entry);
