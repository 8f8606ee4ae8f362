// The LZW encoder and the pixel source it reads: exact codes of small cases,
// code widths, the clear after code 4095, and pictures written as whole
// files and decoded back by an independent decoder, giflib and PIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/qlx2gif/gif_test_support.h"
#include "tests/support/device_outputs.h"

using namespace giftest;

namespace {

// The raster data of a picture: code-size byte, sub-blocks, terminator.
Bytes raster_of(MemoryPicture& pic, uint32_t code_size, GifFailure* result = nullptr) {
    return written_by([&](FILE* out) {
        const GifFailure r = lzw_encode_image(code_size, out, pic.start());
        if (result) *result = r;
    });
}

Gif decode_raster(const Bytes& raster, uint32_t width, uint32_t height) {
    // Wrap the raster in the smallest GIF around it for the reference reader.
    Bytes file = {
        'G', 'I',  'F', '8', '7', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0, 0,
        0,   0x2C, 0,   0,   0,   0,   uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0};
    file.insert(file.end(), raster.begin(), raster.end());
    file.push_back(0x3B);
    return parse_gif(file);
}

// A grey table of 2^bits entries.
Bytes grey_table(uint32_t bits) {
    Bytes t;
    for (uint32_t i = 0; i < (1u << bits); ++i) {
        const uint8_t v = uint8_t(i * 255 / ((1u << bits) - 1));
        t.insert(t.end(), {v, uint8_t(255 - v), uint8_t(i)});
    }
    return t;
}

// Writes pic as a whole GIF file in dir and checks it with every decoder.
Gif write_and_check(const testrun::ScratchDir& dir, const std::string& name, MemoryPicture& pic, uint32_t bits) {
    Bytes table = grey_table(bits);
    table.resize(768, 0);
    GifLayout layout;
    layout.screen_width = uint16_t(pic.width);
    layout.screen_height = uint16_t(pic.height);
    layout.width = uint16_t(pic.width);
    layout.height = uint16_t(pic.height);
    layout.table_bits = bits;
    layout.palette = table.data();
    const std::string path = dir.file(name);
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    EXPECT_EQ(write_gif_stream(out, layout, pic.start()), GifFailure::ok);
    std::fclose(out);
    return expect_gif_file(path, pic.indices(), Bytes(table.begin(), table.begin() + (3u << bits)));
}

}   // namespace

TEST(LzwEncoder, OnePixelExample) {
    MemoryPicture pic{1, 1, false, {0}};
    const Bytes raster = raster_of(pic, 2);
    EXPECT_EQ(raster, (Bytes{0x02, 0x02, 0x44, 0x01, 0x00}));
    // Code size 1 is written as 2.
    EXPECT_EQ(raster_of(pic, 1), raster);
    testrun::ScratchDir dir;
    const Gif g = write_and_check(dir, "one.gif", pic, 1);
    EXPECT_EQ(g.codes, (std::vector<uint32_t>{4, 0, 5}));
}

TEST(LzwEncoder, ShortSequenceGivesTheTextbookCodes) {
    // 0 0 0 0 0 with code size 2: 0, then "00" = 6, then "000" = 7, end.
    MemoryPicture pic{5, 1, false, {0, 0, 0, 0, 0}};
    testrun::ScratchDir dir;
    const Gif g = write_and_check(dir, "short.gif", pic, 2);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.codes, (std::vector<uint32_t>{4, 0, 6, 6, 5}));
    // After the last 6 a decoder's table holds 8 codes, which fills 3 bits:
    // it reads the end code with 4, and the encoder writes it so.
    EXPECT_EQ(g.widths, (std::vector<uint32_t>{3, 3, 3, 3, 4}));
    EXPECT_EQ(g.pixels, pic.rows);
}

TEST(LzwEncoder, CodeWidthsGrowAtTheirCodes) {
    struct Case {
        uint32_t code_size;
        uint32_t limit;
    };
    testrun::ScratchDir dir;
    for (const Case c : {Case{8, 256}, Case{4, 16}, Case{2, 4}}) {
        SCOPED_TRACE(c.code_size);
        // Random pixels: every code after the first assigns a table entry.
        MemoryPicture pic{3000, 1, false, random_indices(3000, c.limit, c.code_size)};
        const Gif g = write_and_check(dir, "widths.gif", pic, c.code_size);
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.pixels, pic.rows);
        const uint32_t clear = 1u << c.code_size;
        ASSERT_EQ(g.codes[0], clear);
        // Code i (i >= 1) assigns entry clear + 1 + i; once entry 2^w has been
        // assigned the codes are w + 1 bits wide.
        size_t checked = 0;
        for (size_t i = 0; i + 1 < g.codes.size() && clear + 1 + i <= 4095; ++i) {
            uint32_t width = c.code_size + 1;
            while (width < 12 && clear + 1 + i > (1u << width)) ++width;
            ASSERT_EQ(g.widths[i], width) << "code " << i;
            ++checked;
        }
        EXPECT_GT(checked, 500u);
    }
}

TEST(LzwEncoder, ClearAfterCode4095) {
    testrun::ScratchDir dir;
    for (uint32_t code_size : {8u, 2u}) {
        SCOPED_TRACE(code_size);
        const uint32_t clear = 1u << code_size;
        MemoryPicture pic{300, 200, false, random_indices(60000, 1u << code_size, 7 + code_size)};
        const Gif g = write_and_check(dir, "clear.gif", pic, code_size);
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.pixels, pic.rows);
        // Codes 1 to 4094 - clear assign entries clear + 2 to 4095; the next
        // code is emitted at 12 bits and is followed by the clear code.
        const size_t last = 4095 - clear;
        ASSERT_GT(g.codes.size(), last + 3);
        for (size_t i = 1; i <= last; ++i) ASSERT_NE(g.codes[i], clear) << i;
        EXPECT_EQ(g.widths[last], 12u);
        EXPECT_EQ(g.codes[last + 1], clear);
        EXPECT_EQ(g.widths[last + 1], 12u);
        EXPECT_EQ(g.widths[last + 2], code_size + 1);
        EXPECT_LT(g.codes[last + 2], clear);
    }
}

TEST(LzwEncoder, SubBlocksHold254Or255Bytes) {
    MemoryPicture pic{300, 200, false, random_indices(60000, 256, 3)};
    testrun::ScratchDir dir;
    const Gif g = write_and_check(dir, "blocks.gif", pic, 8);
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_GT(g.sub_blocks.size(), 10u);
    for (size_t i = 0; i + 1 < g.sub_blocks.size(); ++i)
        EXPECT_TRUE(g.sub_blocks[i] == 254 || g.sub_blocks[i] == 255) << i << ": " << g.sub_blocks[i];
}

TEST(LzwEncoder, PicturesRoundTripThroughEveryDecoder) {
    struct Case {
        const char* name;
        uint32_t width, height, bits;
        bool one_bit;
        Bytes rows;
    };
    Bytes stripes, gradient, bits_rows;
    for (uint32_t i = 0; i < 64 * 40; ++i) stripes.push_back(uint8_t((i / 7) % 3));
    for (uint32_t y = 0; y < 120; ++y)
        for (uint32_t x = 0; x < 333; ++x) gradient.push_back(uint8_t((x + y / 3) & 0xFF));
    for (uint32_t i = 0; i < 3 * 21; ++i) bits_rows.push_back(uint8_t(i * 37 + 5));
    const Case cases[] = {
        {"flat", 97, 53, 8, false, Bytes(97 * 53, 200)},
        {"stripes", 64, 40, 2, false, stripes},
        {"gradient", 333, 120, 8, false, gradient},
        {"random16", 150, 90, 4, false, random_indices(150 * 90, 16, 11)},
        {"random256", 640, 120, 8, false, random_indices(640 * 120, 256, 12)},
        {"onebit", 19, 21, 1, true, bits_rows},
        {"column", 1, 300, 8, false, random_indices(300, 256, 13)},
    };
    testrun::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPicture pic{c.width, c.height, c.one_bit, c.rows};
        write_and_check(dir, std::string(c.name) + ".gif", pic, c.bits);
    }
}

// Long runs of one value are where the encoder steps along the strings of
// repeats it holds; the codes must be those of the plain greedy encoder,
// also across clears, row ends, broken runs and runs of changing values.
TEST(LzwEncoder, RunsGiveTheGreedyCodes) {
    struct Case {
        const char* name;
        uint32_t width, height, bits;
        Bytes rows;
    };
    Bytes alternating, broken, short_rows, every_value, after_noise;
    for (uint32_t n = 1; alternating.size() < 400 * 300; ++n) {
        alternating.insert(alternating.end(), n, 5);
        alternating.insert(alternating.end(), n % 17 + 1, 9);
    }
    alternating.resize(400 * 300);
    broken.assign(1000 * 700, 7);
    const Bytes noise = random_indices(broken.size(), 256, 21);
    for (size_t i = 0; i < broken.size(); i += 1 + noise[i] * 13) broken[i] = noise[i];
    short_rows.assign(7 * 5000, 3);
    for (size_t i = 6; i < short_rows.size(); i += 7 * 301) short_rows[i] = 1;
    for (uint32_t v = 0; every_value.size() < 512 * 512; ++v)
        every_value.insert(every_value.end(), (v * 37) % 700 + 1, uint8_t(v));
    every_value.resize(512 * 512);
    // noise fills the table quickly, so clears come inside runs as well
    Bytes between_clears = random_indices(2000 * 300, 256, 23);
    for (size_t y = 0; y < 300; ++y)
        std::fill(between_clears.begin() + long(y * 2000 + 600), between_clears.begin() + long(y * 2000 + 2000),
                  uint8_t(y % 3));
    after_noise = random_indices(300 * 200, 4, 22);
    after_noise.insert(after_noise.end(), 300 * 200, 2);
    const Case cases[] = {
        {"oneValueAcrossClears", 3000, 3000, 8, Bytes(size_t(3000) * 3000, 9)},
        {"twoValuesAlternating", 400, 300, 4, alternating},
        {"runsBrokenByNoise", 1000, 700, 8, broken},
        {"runsAcrossShortRows", 7, 5000, 2, short_rows},
        {"everyValueInTurn", 512, 512, 8, every_value},
        {"runAfterNoiseOfTheSameValues", 300, 400, 2, after_noise},
        {"runsBetweenClears", 2000, 300, 8, between_clears},
    };
    testrun::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPicture pic{c.width, c.height, false, c.rows};
        const Gif g = write_and_check(dir, std::string(c.name) + ".gif", pic, c.bits);
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_TRUE(g.codes == greedy_lzw_codes(c.rows, g.code_size)) << g.codes.size() << " codes";
    }
}

TEST(LzwEncoder, PictureEndingIn256BytesDecodes) {
    // Find a picture whose raster would end in a 256-byte block, then check
    // that every decoder takes the split block.
    for (uint32_t seed = 1; seed < 20000; ++seed) {
        const uint32_t n = 900 + seed % 400;
        MemoryPicture pic{n, 1, false, random_indices(n, 256, seed)};
        const Bytes raster = raster_of(pic, 8);
        const Gif g = decode_raster(raster, n, 1);
        ASSERT_TRUE(g.ok) << g.error;
        if (g.sub_blocks.size() < 2 || g.sub_blocks.back() != 1 || g.sub_blocks[g.sub_blocks.size() - 2] != 255)
            continue;
        EXPECT_EQ(g.pixels, pic.rows);
        EXPECT_GE(g.widths.back(), 11u);
        testrun::ScratchDir dir;
        write_and_check(dir, "split.gif", pic, 8);
        return;
    }
    FAIL() << "no picture ends in a 256-byte block";
}

TEST(LzwEncoder, WriteFailuresAreReported) {
    testrun::ScratchDir dir;
    FILE* full = devices::open_full_device(dir.file("full"));
    if (!full) GTEST_SKIP() << "mknod not allowed";
    std::setvbuf(full, nullptr, _IONBF, 0);
    MemoryPicture pic{40, 40, false, random_indices(1600, 256, 5)};
    EXPECT_EQ(lzw_encode_image(8, full, pic.start()), GifFailure::write_error);
    MemoryPicture tiny{1, 1, false, {0}};
    EXPECT_EQ(lzw_encode_image(2, full, tiny.start()), GifFailure::write_error);
    std::fclose(full);
}

TEST(LzwEncoder, CodeSizeAboveNineIsRefusedBeforeWriting) {
    MemoryPicture pic{2, 2, false, {0, 1, 2, 3}};
    GifFailure result = GifFailure::ok;
    EXPECT_TRUE(raster_of(pic, 10, &result).empty());
    EXPECT_EQ(result, GifFailure::not_supported);
}

TEST(LzwEncoder, EmptyPictureHasClearAndEnd) {
    MemoryPicture pic{0, 5, false, {}};
    const Gif g = decode_raster(raster_of(pic, 8), 0, 5);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.codes, (std::vector<uint32_t>{256, 257}));
}

TEST(PixelSource, OneBitPicturesTakeTheTopBitFirst) {
    // 10 pixels a row: two bytes, the last six bits of the second unused.
    MemoryPicture pic{10, 2, true, {0xA5, 0x7F, 0x0F, 0x80}};
    GifPixelSource& src = pic.start();
    pixel_source_start(src);
    std::vector<int> got;
    for (int p = next_gif_pixel(src); p >= 0; p = next_gif_pixel(src)) got.push_back(p);
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(next_gif_pixel(src), -1);
}
