// Row format conversions of the public API, one loop per kind and format.
#include "capi/row_formats.h"

#include <cstring>

#include "lib/format.h"
#include "lib/pixel_kind.h"

namespace {

// The weights add up to 1000 and the 500 rounds to nearest, so a grey pixel keeps its level: v in
// all three gives (1000 * v + 500) / 1000 = v. Pure red gives (299 * 255 + 500) / 1000 = 76.
inline uint8_t luma(uint32_t r, uint32_t g, uint32_t b) { return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000); }

// Every own pixel as RGB8 or RGBA8 (alpha: with_alpha).
void to_rgb(const RowShape& s, bool with_alpha, const uint8_t* in, uint8_t* out, uint64_t n) {
    switch (s.kind) {
        case PixelKind::mapped:
            for (uint64_t x = 0; x < n; ++x) {
                // Needs a palette of 256 entries, since the index can be any byte; row_shape_of
                // leaves the pointer null for any other size.
                const PaletteColor& c = s.palette[in[x]];
                *out++ = c.red;
                *out++ = c.green;
                *out++ = c.blue;
                if (with_alpha) *out++ = c.alpha;
            }
            return;
        case PixelKind::grey:
            for (uint64_t x = 0; x < n; ++x) {
                *out++ = in[x];
                *out++ = in[x];
                *out++ = in[x];
                if (with_alpha) *out++ = 255;
            }
            return;
        case PixelKind::rgb555:
            for (uint64_t x = 0; x < n; ++x) {
                const uint32_t w = get_le16(in + 2 * x);
                const Rgb555 c = split_rgb555(w);
                *out++ = widen5_to_8(c.red);
                *out++ = widen5_to_8(c.green);
                *out++ = widen5_to_8(c.blue);
                // Bit 15 counts as alpha only when the picture says so; otherwise the pixel is
                // opaque. With alpha_used, 0x7FFF gives 0 and 0xFFFF gives 255.
                if (with_alpha) *out++ = !s.alpha_used || (w & 0x8000) != 0 ? 255 : 0;
            }
            return;
        case PixelKind::rgb24:
            if (!with_alpha) {
                std::memcpy(out, in, size_t(n) * 3);
                return;
            }
            for (uint64_t x = 0; x < n; ++x, in += 3) {
                *out++ = in[0];
                *out++ = in[1];
                *out++ = in[2];
                *out++ = 255;
            }
            return;
        case PixelKind::rgba32:
            for (uint64_t x = 0; x < n; ++x, in += 4) {
                *out++ = in[0];
                *out++ = in[1];
                *out++ = in[2];
                // The input still moves on by 4 when alpha is dropped. An unused fourth byte may
                // hold anything, so it is replaced by 255.
                if (with_alpha) *out++ = s.alpha_used ? in[3] : 255;
            }
            return;
    }
}

}   // namespace

RowShape row_shape_of(const PictureInfo& info) {
    RowShape s;
    s.kind = info.kind;
    s.alpha_used = info.alpha_used;
    // The pointer borrows info's palette, so the shape must not be used after that palette is gone
    // or changed.
    s.palette = info.palette.size() == 256 ? info.palette.data() : nullptr;
    return s;
}

uint32_t format_bytes(const RowShape& shape, int format) {
    switch (format) {
        case QLX_RGB8:
            return 3;
        case QLX_RGBA8:
            return 4;
        case QLX_GREY8:
            return 1;
        // QLX_OWN lands here, and so does any number that is not a known format.
        default:
            return pixel_kind_bytes(shape.kind);
    }
}

bool format_is_own(const RowShape& s, int format) {
    // RGBA32 without used alpha is not its own RGBA8: the fourth byte has to become 255, which a
    // plain copy would not do.
    return format == QLX_OWN || (format == QLX_RGB8 && s.kind == PixelKind::rgb24) ||
           (format == QLX_GREY8 && s.kind == PixelKind::grey) ||
           (format == QLX_RGBA8 && s.kind == PixelKind::rgba32 && s.alpha_used);
}

void own_to_format(const RowShape& s, int format, const uint8_t* in, uint8_t* out, uint64_t n) {
    // Keeps null buffers away from memcpy, which does not allow them even for zero bytes.
    if (n == 0) return;
    switch (format) {
        case QLX_RGB8:
            to_rgb(s, false, in, out, n);
            return;
        case QLX_RGBA8:
            to_rgb(s, true, in, out, n);
            return;
        case QLX_GREY8:
            if (s.kind == PixelKind::grey) {
                std::memcpy(out, in, size_t(n));
                return;
            }
            // Through RGB8 a pixel at a time.
            for (uint64_t x = 0; x < n; ++x) {
                uint8_t rgb[3];
                // One pixel per call, so mapped indexes and 5-5-5 words become 8-bit colours
                // before they are weighed.
                to_rgb(s, false, in + size_t(x) * pixel_kind_bytes(s.kind), rgb, 1);
                out[x] = luma(rgb[0], rgb[1], rgb[2]);
            }
            return;
        default:
            std::memcpy(out, in, size_t(n) * pixel_kind_bytes(s.kind));
            return;
    }
}

bool format_writable(PixelKind kind, int format) {
    switch (format) {
        case QLX_OWN:
            return true;
        case QLX_RGB8:
        case QLX_RGBA8:
            return is_color_kind(kind);
        case QLX_GREY8:
            // A grey level would need a search for a matching palette index, which format_to_own
            // does not do.
            return kind != PixelKind::mapped;
        default:
            return false;
    }
}

uint32_t writer_format_bytes(PixelKind kind, int format) {
    // The kind alone is enough, as format_bytes looks at no other field of the shape.
    RowShape s;
    s.kind = kind;
    return format_bytes(s, format);
}

bool writer_format_is_own(PixelKind kind, int format) {
    // Unlike format_is_own, RGBA32 matches RGBA8 whatever the alpha use, so the caller's fourth
    // byte is stored as given.
    return format == QLX_OWN || (format == QLX_RGB8 && kind == PixelKind::rgb24) ||
           (format == QLX_GREY8 && kind == PixelKind::grey) || (format == QLX_RGBA8 && kind == PixelKind::rgba32);
}

void format_to_own(PixelKind kind, bool attribute, int format, const uint8_t* in, uint8_t* out, uint32_t n) {
    // Any format other than RGBA8 and RGB8, QLX_OWN included, is read as one byte a pixel, so own
    // rows must not come through here.
    const uint32_t step = format == QLX_RGBA8 ? 4 : format == QLX_RGB8 ? 3 : 1;
    for (uint32_t x = 0; x < n; ++x, in += step) {
        const uint8_t r = in[0];
        // With one byte a pixel, in[1] would belong to the next pixel or lie past the row.
        const uint8_t g = step == 1 ? in[0] : in[1];
        const uint8_t b = step == 1 ? in[0] : in[2];
        const uint8_t a = step == 4 ? in[3] : 255;
        switch (kind) {
            case PixelKind::rgb555: {
                // Alpha 127 leaves the bit clear and 128 sets it. Formats without alpha have a =
                // 255, so they set it whenever attribute is true.
                put_le16(out, join_rgb555(r, g, b, attribute && a >= 128));
                out += 2;
                break;
            }
            case PixelKind::rgb24:
                *out++ = r;
                *out++ = g;
                *out++ = b;
                break;
            case PixelKind::rgba32:
                *out++ = r;
                *out++ = g;
                *out++ = b;
                *out++ = a;
                break;
            // Keeps the first sample only, which is the whole pixel for GREY8; format_writable
            // tells beforehand which pairs make sense.
            default:   // grey from GREY8
                *out++ = r;
                break;
        }
    }
}
