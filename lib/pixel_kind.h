// What one pixel of a picture is, whatever the program that reads it: the
// one classification the library, the converters, the scaler and the GIF
// converter share.
#pragma once

#include <cstdint>

// Stored layouts, bytes per pixel in brackets:
//   mapped  [1]  a colour map index
//   grey    [1]  a grey level
//   rgb555  [2]  a little-endian word: blue bits 0-4, green 5-9, red 10-14,
//                bit 15 the attribute bit
//   rgb24   [3]  blue, green, red
//   rgba32  [4]  blue, green, red, attribute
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
