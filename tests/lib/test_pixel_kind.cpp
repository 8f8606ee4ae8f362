// The pixel rules: the 5-bit widenings, the map-entry decoder and the two
// byte orders.
#include "lib/pixel_kind.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// widen5_to_8 copies the top bits into the low ones, 16 giving 128 | 4 = 132, and so reaches 255;
// widen5_by_8 stops at 31 * 8 = 248. widen5_print gives 97 for 12, where widen5_to_8 would give 96
// | 3 = 99.
TEST(Widening, EachRuleAtItsEnds) {
    EXPECT_EQ(widen5_to_8(0), 0);
    EXPECT_EQ(widen5_to_8(1), 8);
    EXPECT_EQ(widen5_to_8(16), 132);
    EXPECT_EQ(widen5_to_8(31), 255);
    EXPECT_EQ(widen5_print(0), 0);
    EXPECT_EQ(widen5_print(12), 97);
    EXPECT_EQ(widen5_print(31), 255);
    EXPECT_EQ(widen5_by_8(1), 8);
    EXPECT_EQ(widen5_by_8(31), 248);
}

TEST(MapEntry, EachEntrySizeDecodes) {
    // red 31, green 1, blue 16, attribute bit set
    const uint8_t word[2] = {0x30, 0xFC};
    PaletteColor c = decode_map_entry(word, 16);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 8);
    EXPECT_EQ(c.blue, 132);
    EXPECT_EQ(c.alpha, 255);
    // The third argument replaces the default widening, so blue 16 gives 16 * 8 = 128 instead of
    // 132.
    c = decode_map_entry(word, 15, widen5_by_8);
    EXPECT_EQ(c.red, 248);
    EXPECT_EQ(c.blue, 128);
    const uint8_t bgra[4] = {1, 2, 3, 4};
    c = decode_map_entry(bgra, 24);
    EXPECT_EQ(c.red, 3);
    EXPECT_EQ(c.green, 2);
    EXPECT_EQ(c.blue, 1);
    EXPECT_EQ(c.alpha, 255);
    EXPECT_EQ(decode_map_entry(bgra, 32).alpha, 4);
}

TEST(ByteOrder, StoredToRowSwapsRedAndBlueAndBack) {
    const std::vector<uint8_t> stored = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> row(8), back(8);
    stored_to_row(PixelKind::rgba32, stored.data(), row.data(), 2);
    EXPECT_EQ(row, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    row_to_stored(PixelKind::rgba32, row.data(), back.data(), 2);
    EXPECT_EQ(back, stored);
    // Two 3-byte pixels fill six bytes; the last two in row are left over from the call before, so
    // they are not compared.
    stored_to_row(PixelKind::rgb24, stored.data(), row.data(), 2);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    // Two-byte pixels pass unchanged, and eight bytes hold four of them.
    stored_to_row(PixelKind::rgb555, stored.data(), row.data(), 4);
    EXPECT_EQ(row, stored);
}

}   // namespace
