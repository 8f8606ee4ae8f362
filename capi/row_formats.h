// The row formats of the public API: a picture's own rows to QLX_RGB8,
// QLX_RGBA8 and QLX_GREY8 and back, and colour map entries to and from
// 8-bit RGBA.
#pragma once

#include <cstdint>

#include "include/qlx/qlx.h"
#include "lib/picture_reader.h"

// What a row conversion needs of a picture.
struct RowShape {
    PixelKind kind = PixelKind::rgb24;
    bool alpha_used = false;                 // RGB555 / RGBA32: the attribute is alpha
    const PaletteColor* palette = nullptr;   // mapped: 256 entries
};

RowShape row_shape_of(const PictureInfo& info);

// Bytes of one pixel of a format read from a picture of the shape.
uint32_t format_bytes(const RowShape& shape, int format);
// Whether the format's rows are the picture's own rows byte for byte (read
// straight into the caller's buffer).
bool format_is_own(const RowShape& shape, int format);
// pixels pixels of the picture's own kind at in, as the format at out.
void own_to_format(const RowShape& shape, int format, const uint8_t* in, uint8_t* out, uint64_t pixels);

// Writing: whether rows of the format can become pixels of the kind, the
// bytes of one pixel of it, whether no conversion is needed, and the
// conversion (attribute: the picture declares attribute bits, so a 5-5-5
// word gets bit 15 from alpha 128 and up).
bool format_writable(PixelKind kind, int format);
uint32_t writer_format_bytes(PixelKind kind, int format);
bool writer_format_is_own(PixelKind kind, int format);
void format_to_own(PixelKind kind, bool attribute, int format, const uint8_t* in, uint8_t* out, uint32_t pixels);
