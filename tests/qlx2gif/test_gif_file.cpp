// The GIF87a file around the raster: the blocks byte by byte and the size
// of the colour table.
#include <gtest/gtest.h>

#include <utility>

#include "tests/qlx2gif/gif_test_support.h"

using namespace giftest;

TEST(GifFile, LayoutByteByByte) {
    Bytes palette(768);
    // The step of 7 is odd, so the first 256 bytes all differ and a table copied from a shifted
    // offset would not match.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    MemoryPicture pic{3, 2, false, {0, 1, 2, 3, 4, 5}};
    GifLayout layout;
    layout.screen_width = 640;
    layout.screen_height = 480;
    layout.left = 0x1234;
    layout.top = 7;
    layout.width = 3;
    layout.height = 2;
    layout.table_bits = 4;
    layout.palette = palette.data();
    GifFailure result = GifFailure::usage;
    const Bytes file = written_by([&](FILE* out) { result = write_gif_stream(out, layout, pic.start()); });
    EXPECT_EQ(result, GifFailure::ok);
    // Words are low byte first: 640 = 0x0280 gives 80 02. In 0xD3 the top bit announces a global
    // table and the low three bits hold table_bits - 1 = 3, so 16 entries of 3 bytes follow.
    const Bytes head = {'G', 'I', 'F', '8', '7', 'a', 0x80, 0x02, 0xE0, 0x01, 0xD3, 0x00, 0x00};
    // Must stop the test on failure: the slices and file[71] below need at least 72 bytes.
    ASSERT_GT(file.size(), 13u + 48 + 10);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), head);
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 61), Bytes(palette.begin(), palette.begin() + 48));
    // The flag byte 0x03 has its top bit clear, so no local colour table follows.
    const Bytes descriptor = {0x2C, 0x34, 0x12, 0x07, 0x00, 0x03, 0x00, 0x02, 0x00, 0x03};
    EXPECT_EQ(Bytes(file.begin() + 61, file.begin() + 71), descriptor);
    EXPECT_EQ(file[71], 4);   // code size
    EXPECT_EQ(file.back(), 0x3B);
    const Gif g = parse_gif(file);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.size, file.size());
    EXPECT_EQ(g.pixels, pic.rows);
}

TEST(GifFile, ColorTableBits) {
    // Smallest bits with 2^bits >= n, held between 1 and 8: 5 needs 3, 300 stays at 8.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},  {1, 1},  {2, 1},   {3, 2},   {4, 2},   {5, 3},
                                                   {16, 4}, {17, 5}, {200, 8}, {256, 8}, {300, 8}, {65535, 8}};
    for (const auto& [n, bits] : cases) EXPECT_EQ(color_table_bits(n), bits) << n;
}
