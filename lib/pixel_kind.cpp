// The pixel rules: classification, the two byte orders, the map entries
// and the print converters' widening table.
#include "lib/pixel_kind.h"

#include <array>
#include <cstring>

// Sorts a header's pixels into the five kinds, and converts pixels and colour-map entries between
// the file's byte order and red-first order. pixel_kind_of settles true-colour depths through
// direct_pixel_kind, and the kind it yields picks the copy or swap in stored_to_row, which
// row_to_stored reuses for the other direction. Map entries of up to 16 bits go through the 5-5-5
// word helpers, wider ones byte by byte. The functions share no state; a row conversion only needs
// its kind decided first.
Status pixel_kind_of(const ImageHeader& h, PixelKind& kind) {
    // Types 9 to 11 share the cases of 1 to 3, so packing plays no part in the kind: type 10 at 24
    // bits gives rgb24 just as type 2 does.
    switch (ImageType(raw_type_of(h.image_type))) {
        case ImageType::mapped:
            if (h.pixel_depth < 1 || h.pixel_depth > 8) return Status::unsupported_pixel;
            if (h.color_map_length == 0) return Status::bad_color_map;
            if (h.color_map_entry_size != 15 && h.color_map_entry_size != 16 && h.color_map_entry_size != 24 &&
                h.color_map_entry_size != 32)
                return Status::bad_color_map;
            kind = PixelKind::mapped;
            return Status::ok;
        case ImageType::grey:
            if (h.pixel_depth < 1 || h.pixel_depth > 8) return Status::unsupported_pixel;
            kind = PixelKind::grey;
            return Status::ok;
        // direct_pixel_kind would accept depth 8 and set kind to grey, so that depth is tested
        // first, which also leaves kind untouched on the failure.
        case ImageType::true_color:
            // An 8-bit true-colour picture is no grey one.
            if (h.pixel_depth == 8 || !direct_pixel_kind(h.pixel_depth, kind)) return Status::unsupported_pixel;
            return Status::ok;
        default:
            return Status::not_a_picture;
    }
}

bool direct_pixel_kind(uint32_t depth, PixelKind& kind) {
    switch (depth) {
        case 8:
            kind = PixelKind::grey;
            return true;
        case 15:
        case 16:
            kind = PixelKind::rgb555;
            return true;
        case 24:
            kind = PixelKind::rgb24;
            return true;
        case 32:
            kind = PixelKind::rgba32;
            return true;
        default:
            return false;
    }
}

namespace {

// B,G,R to R,G,B between buffers that do not overlap, a form the compiler
// turns into vector shuffles.
void swap_rgb24(const uint8_t* __restrict s, uint8_t* __restrict r, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i) {
        r[3 * i] = s[3 * i + 2];
        r[3 * i + 1] = s[3 * i + 1];
        r[3 * i + 2] = s[3 * i];
    }
}

void swap_rgba32(const uint8_t* __restrict s, uint8_t* __restrict r, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i) {
        r[4 * i] = s[4 * i + 2];
        r[4 * i + 1] = s[4 * i + 1];
        r[4 * i + 2] = s[4 * i];
        r[4 * i + 3] = s[4 * i + 3];
    }
}

}   // namespace

void stored_to_row(PixelKind kind, const uint8_t* s, uint8_t* r, uint32_t pixels) {
    if (pixels == 0) return;   // an empty row's buffers may be null
    // The __restrict helpers need buffers that share no byte: ten rgb24 pixels take 30 bytes, so r
    // at s + 30 qualifies, while r equal to s goes to the loops below.
    const bool apart =
        s + size_t(pixels) * pixel_kind_bytes(kind) <= r || r + size_t(pixels) * pixel_kind_bytes(kind) <= s;
    if (apart && kind == PixelKind::rgb24) return swap_rgb24(s, r, pixels);
    if (apart && kind == PixelKind::rgba32) return swap_rgba32(s, r, pixels);
    switch (kind) {
        case PixelKind::mapped:
        case PixelKind::grey:
            std::memcpy(r, s, pixels);
            return;
        case PixelKind::rgb555:
            std::memcpy(r, s, size_t(pixels) * 2);
            return;
        case PixelKind::rgb24:
            for (uint32_t i = 0; i < pixels; ++i, s += 3, r += 3) {
                // When r equals s, writing r[0] destroys the blue byte, so it is saved first and
                // stored last.
                const uint8_t b = s[0];
                r[1] = s[1];
                r[0] = s[2];
                r[2] = b;
            }
            return;
        case PixelKind::rgba32:
            for (uint32_t i = 0; i < pixels; ++i, s += 4, r += 4) {
                const uint8_t b = s[0];
                r[1] = s[1];
                r[0] = s[2];
                r[2] = b;
                r[3] = s[3];
            }
            return;
    }
}

void row_to_stored(PixelKind kind, const uint8_t* row, uint8_t* stored, uint32_t pixels) {
    stored_to_row(kind, row, stored, pixels);
}

uint8_t widen5_print(uint32_t c) {
    static constexpr std::array<uint8_t, 32> TABLE = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                                                      90,  97,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                                      181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    // The mask keeps the index inside the 32 entries: 33 reads entry 1 and gives 8.
    return TABLE[c & 31];
}

PaletteColor decode_map_entry(const uint8_t* e, uint32_t entry_bits, uint8_t (*widen)(uint32_t)) {
    PaletteColor c;
    if (entry_bits <= 16) {
        // The word 0x7C00 splits into red 31, green 0 and blue 0, which widen5_to_8 turns into
        // 255, 0, 0.
        const Rgb555 w = split_rgb555(get_le16(e));
        c.blue = widen(w.blue);
        c.green = widen(w.green);
        c.red = widen(w.red);
    } else {
        c.blue = e[0];
        c.green = e[1];
        c.red = e[2];
        if (entry_bits == 32) c.alpha = e[3];
    }
    return c;
}

void encode_map_entry(const PaletteColor& c, uint32_t entry_bits, uint8_t* e) {
    if (entry_bits <= 16) {
        // The low three bits of each channel are lost: red 200 is stored as 25, which widen5_to_8
        // reads back as 206. Values that widen5_to_8 made itself come back exactly.
        put_le16(e, join_rgb555(c.red, c.green, c.blue, entry_bits == 16 && c.alpha >= 128));
        return;
    }
    e[0] = c.blue;
    e[1] = c.green;
    e[2] = c.red;
    if (entry_bits == 32) e[3] = c.alpha;
}
