// Stamp colours: stored pixels and colour-map entries as RGB, and stamp rows
// put the right way up.
#include <gtest/gtest.h>

#include <array>

#include "qlxinfo/stamp_rgb.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb rgb_of(const uint8_t* p, uint32_t bytes) {
    uint8_t c[3];
    stored_rgb(p, bytes, c);
    return {c[0], c[1], c[2]};
}

ImageHeader header(uint8_t type, uint8_t depth, uint8_t descriptor = 0x20) {
    ImageHeader h;
    h.image_type = type;
    h.pixel_depth = depth;
    h.image_descriptor = descriptor;
    return h;
}

Rgb decode(const ImageHeader& h, const Palette* palette, std::vector<uint8_t> pixel) {
    const PixelDecoder d = pixel_decoder(h, palette);
    uint8_t c[3];
    pixel_to_rgb(d, pixel.data(), c);
    return {c[0], c[1], c[2]};
}

}   // namespace

TEST(InfoStampRgb, StoredLayouts) {
    const uint8_t grey[] = {77};
    EXPECT_EQ(rgb_of(grey, 1), (Rgb{77, 77, 77}));
    // 5-5-5: red 31, green 0, blue 16, attribute bit set
    const uint16_t word = 0x8000 | (31 << 10) | 16;
    const uint8_t w[] = {uint8_t(word), uint8_t(word >> 8)};
    EXPECT_EQ(rgb_of(w, 2), (Rgb{255, 0, 132}));
    const uint8_t bgr[] = {10, 20, 30};
    EXPECT_EQ(rgb_of(bgr, 3), (Rgb{30, 20, 10}));
    const uint8_t bgra[] = {10, 20, 30, 40};
    EXPECT_EQ(rgb_of(bgra, 4), (Rgb{30, 20, 10}));
    const uint8_t wide[5] = {1, 2, 3, 4, 5};
    uint8_t c[3] = {9, 9, 9};
    EXPECT_FALSE(stored_rgb(wide, 5, c));
    EXPECT_EQ((Rgb{c[0], c[1], c[2]}), (Rgb{0, 0, 0}));
}

TEST(InfoStampRgb, PixelsByImageType) {
    Palette palette;
    palette.origin = 10;
    palette.rgb = {1, 2, 3, 4, 5, 6};   // indices 10 and 11
    // colour-mapped: looked up from the map's origin; indices it does not cover are black
    EXPECT_EQ(decode(header(1, 8), &palette, {11}), (Rgb{4, 5, 6}));
    EXPECT_EQ(decode(header(9, 8), &palette, {10}), (Rgb{1, 2, 3}));
    EXPECT_EQ(decode(header(1, 8), &palette, {9}), (Rgb{0, 0, 0}));
    EXPECT_EQ(decode(header(1, 8), &palette, {12}), (Rgb{0, 0, 0}));
    EXPECT_EQ(decode(header(1, 16), &palette, {11, 0}), (Rgb{4, 5, 6}));
    EXPECT_EQ(decode(header(1, 16), &palette, {11, 1}), (Rgb{0, 0, 0}));   // index 267
    // colour-mapped without a map: the index as a grey level
    Palette empty;
    EXPECT_EQ(decode(header(1, 8), &empty, {200}), (Rgb{200, 200, 200}));
    EXPECT_EQ(decode(header(9, 8), nullptr, {5}), (Rgb{5, 5, 5}));
    // grey: the most significant byte
    EXPECT_EQ(decode(header(3, 8), nullptr, {90}), (Rgb{90, 90, 90}));
    EXPECT_EQ(decode(header(11, 16), nullptr, {0x34, 0x12}), (Rgb{0x12, 0x12, 0x12}));
    // true colour and other types by depth
    EXPECT_EQ(decode(header(10, 24), nullptr, {1, 2, 3}), (Rgb{3, 2, 1}));
    EXPECT_EQ(decode(header(2, 32), nullptr, {1, 2, 3, 4}), (Rgb{3, 2, 1}));
    EXPECT_EQ(decode(header(2, 15), nullptr, {0x1F, 0x00}), (Rgb{0, 0, 255}));
    EXPECT_EQ(decode(header(0, 8), nullptr, {7}), (Rgb{7, 7, 7}));
    EXPECT_FALSE(decodable(pixel_decoder(header(2, 40), nullptr)));
    EXPECT_FALSE(decodable(pixel_decoder(header(2, 0), nullptr)));
    EXPECT_TRUE(decodable(pixel_decoder(header(2, 25), nullptr)));
}

TEST(InfoStampRgb, RowsArePlacedTheRightWayUp) {
    // A 2 x 2 grey stamp stored as rows {1, 2} then {3, 4}, in each corner.
    struct Case {
        uint8_t descriptor;
        std::vector<uint8_t> top_row_first;
    };
    const Case cases[] = {
        {0x20, {1, 2, 3, 4}},   // top left: as stored
        {0x00, {3, 4, 1, 2}},   // bottom left: rows flipped
        {0x30, {2, 1, 4, 3}},   // top right: rows mirrored
        {0x10, {4, 3, 2, 1}},   // bottom right: both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.descriptor));
        const ImageHeader h = header(3, 8, c.descriptor);
        const PixelDecoder d = pixel_decoder(h, nullptr);
        std::vector<uint8_t> picture(2 * 2 * 3, 0);
        const uint8_t rows[2][2] = {{1, 2}, {3, 4}};
        place_stamp_row(d, h, rows[0], 0, 2, 2, picture);
        place_stamp_row(d, h, rows[1], 1, 2, 2, picture);
        std::vector<uint8_t> reds;
        for (size_t i = 0; i < picture.size(); i += 3) reds.push_back(picture[i]);
        EXPECT_EQ(reds, c.top_row_first);
    }
}
