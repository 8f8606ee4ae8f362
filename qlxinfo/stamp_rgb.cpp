// Pixel and colour-map conversion to RGB for drawing postage stamps.
#include "qlxinfo/stamp_rgb.h"

#include "convert/picture_input.h"

// Converts stored pixels to RGB and puts them into an upright picture. pixel_decoder settles once
// how an image's pixels are read; place_stamp_row then runs pixel_to_rgb on each pixel of a row,
// which looks up the palette, takes a grey byte or falls back to stored_rgb. The decoder keeps a
// pointer to the palette, so the palette must outlive it.
bool stored_rgb(const uint8_t* p, uint32_t bytes, uint8_t rgb[3]) {
    int red = 0, green = 0, blue = 0;
    switch (bytes) {
        case 1:
            red = green = blue = p[0];
            break;
        case 2:
            pixel_rgb(PixelKind::rgb555, p, red, green, blue);
            break;
        case 3:
            pixel_rgb(PixelKind::rgb24, p, red, green, blue);
            break;
        case 4:
            pixel_rgb(PixelKind::rgba32, p, red, green, blue);
            break;
        default:
            rgb[0] = rgb[1] = rgb[2] = 0;
            return false;
    }
    rgb[0] = uint8_t(red);
    rgb[1] = uint8_t(green);
    rgb[2] = uint8_t(blue);
    return true;
}

PixelDecoder pixel_decoder(const ImageHeader& header, const Palette* palette) {
    PixelDecoder d;
    d.bytes = bytes_per_pixel(header);
    const uint8_t type = header.image_type;
    if (is_color_mapped_type(type)) {
        // Without a usable palette, mapped stays false and grey takes over, so pixel_to_rgb never
        // follows a null palette.
        d.mapped = palette != nullptr && !palette->rgb.empty();
        d.grey = !d.mapped;
        d.palette = d.mapped ? palette : nullptr;
    } else if (is_grey_type(type)) {
        d.grey = true;
    }
    return d;
}

void pixel_to_rgb(const PixelDecoder& d, const uint8_t* pixel, uint8_t rgb[3]) {
    if (d.mapped) {
        uint32_t index = 0;
        // Builds the index from the last byte down, as the lowest byte is stored first: bytes
        // 0x34, 0x12 give 0x1234.
        for (uint32_t i = d.bytes; i > 0; --i) index = (index << 8) | pixel[i - 1];
        const uint64_t at = uint64_t(index) - d.palette->origin;
        // With origin 16 and 48 palette bytes, index 31 reads bytes 45 to 47, while index 32 would
        // need 51 bytes and turns black.
        if (index >= d.palette->origin && at * 3 + 3 <= d.palette->rgb.size()) {
            for (int c = 0; c < 3; ++c) rgb[c] = d.palette->rgb[at * 3 + c];
        } else {
            rgb[0] = rgb[1] = rgb[2] = 0;   // an index the map does not cover
        }
        return;
    }
    if (d.grey) {
        // Needs at least one byte per pixel, which decodable() tests.
        rgb[0] = rgb[1] = rgb[2] = pixel[d.bytes - 1];
        return;
    }
    stored_rgb(pixel, d.bytes, rgb);
}

void place_stamp_row(const PixelDecoder& d, const ImageHeader& header, const uint8_t* row, uint32_t stored_row,
                     uint32_t width, uint32_t height, std::vector<uint8_t>& picture) {
    const uint32_t y = stored_top_down(header) ? stored_row : height - 1 - stored_row;
    const bool right_to_left = stored_right_to_left(header);
    uint8_t* out = picture.data() + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t column = right_to_left ? width - 1 - x : x;
        pixel_to_rgb(d, row + size_t(x) * d.bytes, out + size_t(column) * 3);
    }
}
