// The compression utility's packer: packet choice, the 128-pixel limit, the
// pixel comparison, and agreement with the independent reference encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "lib/packet_encoder.h"
#include "lib/packets.h"

using Bytes = std::vector<uint8_t>;

static Bytes encode(const Bytes& pixels, uint32_t bpp) {
    Bytes out(pixels.size() / bpp * (bpp + 1) + 1, 0xEE);
    const uint32_t n = rle_encode_pixels(pixels.data(), out.data(), uint32_t(pixels.size() / bpp), bpp);
    EXPECT_LE(n, out.size() - 1);
    EXPECT_EQ(out[n], 0xEE) << "wrote past the returned length";
    out.resize(n);
    return out;
}

static Bytes distinct_pixels(uint32_t count) {
    Bytes b;
    for (uint32_t i = 0; i < count; ++i) {   // 3 bytes a pixel, no two alike
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(i >> 8));
        b.push_back(0x55);
    }
    return b;
}

struct EncodeCase {
    const char* what;
    Bytes pixels;
    Bytes packets;
};

TEST(RleEncoder, OneBytePixelLines) {
    const uint8_t A = 'A', B = 'B', C = 'C', D = 'D', v = 7;
    std::vector<EncodeCase> cases = {
        {"literal, run, literal", {A, B, C, C, C, D}, {0x01, A, B, 0x82, C, 0x00, D}},
        {"all different", {A, B, C}, {0x02, A, B, C}},
        {"one pixel", {A}, {0x00, A}},
        {"two different", {A, B}, {0x01, A, B}},
        {"ends in a pair", {A, B, C, C}, {0x01, A, B, 0x81, C}},
        {"starts with a pair", {C, C, A}, {0x81, C, 0x00, A}},
        {"pair then pair", {A, A, B, B}, {0x81, A, 0x81, B}},
        {"300 equal", Bytes(300, v), {0xFF, v, 0xFF, v, 0xAB, v}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.pixels, 1), c.packets) << c.what;
}

TEST(RleEncoder, LiteralPacketsStopAt128Pixels) {
    const Bytes line = distinct_pixels(300);
    const Bytes out = encode(line, 3);
    ASSERT_EQ(out.size(), 3u + 300u * 3);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[1 + 128 * 3], 0x7F);
    EXPECT_EQ(out[2 + 256 * 3], 0x2B);
    EXPECT_TRUE(std::equal(line.begin(), line.begin() + 128 * 3, out.begin() + 1));
}

TEST(RleEncoder, EqualPairRightAfterAFullLiteralPacket) {
    // 128 distinct pixels, then a pair equal to each other: a full literal
    // packet and a run; with 127 distinct the pair starts at pixel 127.
    for (uint32_t distinct : {127u, 128u, 129u}) {
        Bytes line = distinct_pixels(distinct);
        line.insert(line.end(), {9, 9, 9, 9, 9, 9});
        const Bytes out = encode(line, 3);
        Bytes want;
        uint32_t at = 0;
        while (at < distinct) {
            const uint32_t n = std::min(128u, distinct - at);
            want.push_back(uint8_t(n - 1));
            want.insert(want.end(), line.begin() + at * 3, line.begin() + (at + n) * 3);
            at += n;
        }
        want.insert(want.end(), {0x81, 9, 9, 9});
        EXPECT_EQ(out, want) << distinct << " distinct pixels";
    }
}

TEST(RleEncoder, EveryByteOfAPixelCounts) {
    // 32-bit pixels that differ only in their fourth (alpha) byte.
    const Bytes line = {1, 2, 3, 0, 1, 2, 3, 1, 1, 2, 3, 1};
    EXPECT_EQ(encode(line, 4), (Bytes{0x00, 1, 2, 3, 0, 0x81, 1, 2, 3, 1}));
    // 16-bit pixels that differ only in their second byte.
    EXPECT_EQ(encode({5, 0, 5, 1}, 2), (Bytes{0x01, 5, 0, 5, 1}));
}

TEST(RleEncoder, PixelsOfNoBytesAreAllAlike) {
    const uint8_t none[1] = {0};
    Bytes out(8, 0xEE);
    EXPECT_EQ(rle_encode_pixels(none, out.data(), 300, 0), 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xFF, 0xFF, 0xAB, 0xEE}));
    EXPECT_EQ(rle_encode_pixels(none, out.data(), 1, 0), 1u);
    EXPECT_EQ(out[0], 0x00);
}

// Two pixels are alike only when every one of their bytes is: a pixel
// that differs from its neighbour in any one byte starts no run.
TEST(RleEncoder, PixelsDifferingInOneByteMakeNoRun) {
    for (uint32_t bpp = 1; bpp <= 4; ++bpp) {
        for (uint32_t b = 0; b < bpp; ++b) {
            Bytes pixels = {0x12, 0x34, 0x56, 0x78};
            pixels.resize(bpp);
            pixels.insert(pixels.end(), pixels.begin(), pixels.end());
            Bytes run = {0x81};
            run.insert(run.end(), pixels.begin(), pixels.begin() + bpp);
            EXPECT_EQ(encode(pixels, bpp), run) << bpp << " bytes a pixel";
            pixels[bpp + b] ^= 0x01;
            Bytes raw = {0x01};
            raw.insert(raw.end(), pixels.begin(), pixels.end());
            EXPECT_EQ(encode(pixels, bpp), raw) << bpp << " bytes a pixel, byte " << b;
        }
    }
}

// Where a raw packet ends and a run begins, and how long lines of either
// are cut into packets of at most 128 pixels.
TEST(RleEncoder, PacketLengths) {
    EXPECT_EQ(encode({1, 2, 3, 3, 3, 4}, 1), (Bytes{0x01, 1, 2, 0x82, 3, 0x00, 4}));
    EXPECT_EQ(encode({1, 2}, 1), (Bytes{0x01, 1, 2}));
    EXPECT_EQ(encode({3, 3}, 1), (Bytes{0x81, 3}));
    const Bytes long_line = distinct_pixels(300);
    Bytes literal = {0x7F};
    literal.insert(literal.end(), long_line.begin(), long_line.begin() + 3 * 128);
    literal.push_back(0x7F);
    literal.insert(literal.end(), long_line.begin() + 3 * 128, long_line.begin() + 3 * 256);
    literal.push_back(0x2B);
    literal.insert(literal.end(), long_line.begin() + 3 * 256, long_line.end());
    EXPECT_EQ(encode(long_line, 3), literal);
    EXPECT_EQ(encode(Bytes(400, 6), 1), (Bytes{0xFF, 6, 0xFF, 6, 0xFF, 6, 0x8F, 6}));
}

TEST(RleEncoder, MatchesReferenceEncoderOnPhotoLines) {
    for (uint32_t bpp = 1; bpp <= 4; ++bpp) {
        const uint32_t width = 517, height = 9;
        const Bytes px = fixture::photo_pixels(width, height, bpp, 3 + bpp);
        Bytes mine;
        for (uint32_t y = 0; y < height; ++y) {
            const Bytes line(px.begin() + size_t(y) * width * bpp, px.begin() + size_t(y + 1) * width * bpp);
            const Bytes out = encode(line, bpp);
            mine.insert(mine.end(), out.begin(), out.end());
        }
        EXPECT_EQ(mine, fixture::rle_encode(px, width, height, bpp, true)) << bpp << " bytes a pixel";
        Bytes back;
        ASSERT_TRUE(fixture::rle_decode(mine, width, height, bpp, back));
        EXPECT_EQ(back, px);
    }
}

// The packer compares several pixels at a time; every position of the
// first equal (or unequal) pair, near and at the end of the line, against
// the reference encoder, which looks at one pixel at a time.  Each line is
// its own allocation, so a read past its end shows under the address
// sanitizer.
TEST(RleEncoder, ShortLinesAgreeWithTheReferenceEncoder) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (uint32_t bpp = 1; bpp <= 4; ++bpp) {
        for (uint32_t n = 1; n <= 40; ++n) {
            for (int trial = 0; trial < 30; ++trial) {
                // Few distinct values, so equal neighbours come often.
                Bytes line(size_t(n) * bpp);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t v = next() % uint32_t(trial % 3 + 2);
                    for (uint32_t b = 0; b < bpp; ++b)
                        line[size_t(i) * bpp + b] = uint8_t(b == bpp - 1 ? v : uint32_t(trial & 1));
                }
                EXPECT_EQ(encode(line, bpp), fixture::rle_encode(line, n, 1, bpp, true)) << bpp << " " << n;
            }
        }
    }
}
