// The board: pixel depths, clipping, resizing and the zoomed view.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gravod/display_board.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows lie one after another, three bytes a pixel: on a board 1024 wide, (5, 7) starts at (7 *
// 1024 + 5) * 3 = 21519. The caller must keep x below the width, or the next row is read.
Bytes pixel_at(const Board& b, uint32_t x, uint32_t y) {
    const size_t at = (size_t(y) * b.width + x) * 3;
    return Bytes(b.rgb.begin() + long(at), b.rgb.begin() + long(at + 3));
}

struct DepthCase {
    const char* name;
    uint32_t depth;
    Bytes pixel;
    Bytes rgb;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthConversion : public testing::TestWithParam<DepthCase> {};

// Both neighbours are checked too, so a conversion that stores too many bytes shows up. Five-bit
// channels are stretched to the full range: 31 gives 255, 16 gives 132 (16 * 8 + 16 / 4) and 1
// gives 8.
TEST_P(DepthConversion, GivesRedGreenBlue) {
    const DepthCase& c = GetParam();
    Board b = new_board();
    write_board_row(b, 5, 7, c.pixel.data(), 1, c.depth);
    EXPECT_EQ(pixel_at(b, 5, 7), c.rgb);
    EXPECT_EQ(pixel_at(b, 4, 7), (Bytes{0, 0, 0}));
    EXPECT_EQ(pixel_at(b, 6, 7), (Bytes{0, 0, 0}));
}

// 0x7C00 red 31, 0x03E0 green 31, 0x001F blue 31; 0x4210: 16 in each channel.
INSTANTIATE_TEST_SUITE_P(Cases, DepthConversion,
                         testing::Values(DepthCase{"grey", 8, {0x9A}, {0x9A, 0x9A, 0x9A}},
                                         DepthCase{"word15_red", 15, {0x00, 0x7C}, {255, 0, 0}},
                                         DepthCase{"word15_green", 15, {0xE0, 0x03}, {0, 255, 0}},
                                         DepthCase{"word15_blue", 15, {0x1F, 0x00}, {0, 0, 255}},
                                         DepthCase{"word16_mid", 16, {0x10, 0x42}, {132, 132, 132}},
                                         DepthCase{"word16_top_bit_ignored", 16, {0x01, 0x80}, {0, 0, 8}},
                                         DepthCase{"bgr24", 24, {1, 2, 3}, {3, 2, 1}},
                                         DepthCase{"bgra32_alpha_ignored", 32, {10, 20, 30, 99}, {30, 20, 10}}),
                         [](const testing::TestParamInfo<DepthCase>& p) { return std::string(p.param.name); });

TEST(BoardRows, WhatFallsOutsideIsClipped) {
    Board b;
    ASSERT_TRUE(resize_board(b, 4, 2));
    const Bytes grey = {1, 2, 3, 4, 5, 6};
    // Six pixels from column 2 would reach column 7 of a board four wide; the last four are
    // dropped and must not be written past the end of the row.
    write_board_row(b, 2, 1, grey.data(), 6, 8);   // only columns 2 and 3 exist
    EXPECT_EQ(pixel_at(b, 1, 1), (Bytes{0, 0, 0}));
    EXPECT_EQ(pixel_at(b, 2, 1), (Bytes{1, 1, 1}));
    EXPECT_EQ(pixel_at(b, 3, 1), (Bytes{2, 2, 2}));
    const Board before = b;
    write_board_row(b, 0, 2, grey.data(), 4, 8);    // below the last row
    write_board_row(b, 4, 0, grey.data(), 1, 8);    // right of the last column
    write_board_row(b, 0, 0, grey.data(), 4, 12);   // a depth the driver does not convert
    EXPECT_EQ(b.rgb, before.rgb);
}

TEST(BoardSize, KeepsWhatStillFitsAndBlackensNewArea) {
    Board b;
    ASSERT_TRUE(resize_board(b, 3, 3));
    for (uint32_t y = 0; y < 3; ++y) {
        // The value tells where a pixel came from: 22 is row 2, column 1.
        const Bytes row = {uint8_t(10 * y + 1), uint8_t(10 * y + 2), uint8_t(10 * y + 3)};
        write_board_row(b, 0, y, row.data(), 3, 8);
    }
    // With the width going from 3 to 2, row 1 moves from byte 9 to byte 6, so the rows must be
    // moved one by one; just changing the length of rgb would shear the picture.
    ASSERT_TRUE(resize_board(b, 2, 4));
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(b.height, 4u);
    EXPECT_EQ(pixel_at(b, 0, 0), (Bytes{1, 1, 1}));
    EXPECT_EQ(pixel_at(b, 1, 2), (Bytes{22, 22, 22}));
    EXPECT_EQ(pixel_at(b, 0, 3), (Bytes{0, 0, 0}));
    ASSERT_TRUE(resize_board(b, 3, 4));
    EXPECT_EQ(pixel_at(b, 2, 0), (Bytes{0, 0, 0}));   // the cut column does not come back
    EXPECT_EQ(pixel_at(b, 1, 1), (Bytes{12, 12, 12}));
}

TEST(BoardSize, RefusesEmptyAndOversizedBoards) {
    Board b = new_board();
    EXPECT_EQ(b.width, 1024u);
    EXPECT_EQ(b.height, 486u);
    EXPECT_EQ(b.rgb, Bytes(1024 * 486 * 3, 0));
    EXPECT_FALSE(resize_board(b, 0, 10));
    EXPECT_FALSE(resize_board(b, 10, 0));
    // 65535 * 65535 * 3 is more than 12 billion bytes, so the size must not be worked out in 32
    // bits.
    EXPECT_FALSE(resize_board(b, 65535, 65535));
    EXPECT_EQ(b.width, 1024u);
    EXPECT_EQ(b.height, 486u);
    EXPECT_TRUE(resize_board(b, 4096, 4096));
}

// A view pixel shows the board pixel at its own position divided by the factor, rounded down: at
// factor 2, x 3 shows column 1.
TEST(BoardView, ZoomMagnifiesTheTopLeftCorner) {
    Board b;
    ASSERT_TRUE(resize_board(b, 4, 2));
    const Bytes row0 = {10, 20, 30, 40}, row1 = {50, 60, 70, 80};
    write_board_row(b, 0, 0, row0.data(), 4, 8);
    write_board_row(b, 0, 1, row1.data(), 4, 8);
    EXPECT_EQ(board_view(b), b.rgb);   // zoom 1
    b.zoom_x = 2 * ZOOM_ONE;
    b.zoom_y = 2 * ZOOM_ONE;
    // The view has the board's size, so a copied Board with its pixels replaced lets pixel_at read
    // it.
    Board view = b;
    view.rgb = board_view(b);
    EXPECT_EQ(pixel_at(view, 0, 0), (Bytes{10, 10, 10}));
    EXPECT_EQ(pixel_at(view, 1, 1), (Bytes{10, 10, 10}));
    EXPECT_EQ(pixel_at(view, 2, 1), (Bytes{20, 20, 20}));
    EXPECT_EQ(pixel_at(view, 3, 0), (Bytes{20, 20, 20}));
    // At factor one half, view column 1 shows board column 2, and view column 2 would need column
    // 4, which does not exist.
    b.zoom_x = ZOOM_ONE / 2;   // shrinking leaves black beyond the board
    b.zoom_y = ZOOM_ONE;
    view.rgb = board_view(b);
    EXPECT_EQ(pixel_at(view, 1, 0), (Bytes{30, 30, 30}));
    EXPECT_EQ(pixel_at(view, 2, 1), (Bytes{0, 0, 0}));
    b.zoom_x = 0;   // no factor: no zoom
    // As a signed 16.16 number this is negative; like 0 it counts as no zoom.
    b.zoom_y = 0x80000000u;
    EXPECT_EQ(board_view(b), b.rgb);
}

}   // namespace
