// The scan-line reader with the compression utility's rules (packets run on
// into the next line, raw packets read whole, data that ends early fails):
// crossing packets, truncation, and agreement with the reference decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "byte_files.h"
#include "qlx_fixture.h"
#include "scan_lines.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Decodes height lines of width pixels; -1 as soon as a line fails.
int decode_lines(const Bytes& packets, uint32_t width, uint32_t height, uint32_t bpp, Bytes& pixels) {
    ByteFile s(packets);
    ScanOptions o;
    o.packed = true;
    o.buffer_raw = true;
    auto d = std::make_unique<ScanReader>();
    scan_reader_start(*d, s.f, bpp, o);
    Bytes line(size_t(width) * bpp);
    pixels.clear();
    for (uint32_t y = 0; y < height; ++y) {
        if (read_line(*d, line.data(), width) != Status::ok) return -1;
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    return 0;
}

}   // namespace

TEST(ScanReaderCarry, RunContinuesIntoTheNextLine) {
    // Lines of 6 one-byte pixels: 2 literal pixels, then a run of 10 that
    // gives 4 pixels at the end of line 1 and 6 at the start of line 2.
    const Bytes packets = {0x01, 1, 2, 0x89, 7};
    Bytes px;
    ASSERT_EQ(decode_lines(packets, 6, 2, 1, px), 0);
    EXPECT_EQ(px, (Bytes{1, 2, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(ScanReaderCarry, RawPacketContinuesIntoTheNextLine) {
    // Lines of 3 two-byte pixels; one raw packet of 5 pixels spans both lines
    // and a run finishes the second.
    const Bytes packets = {0x04, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0x80, 9, 9};
    Bytes px;
    ASSERT_EQ(decode_lines(packets, 3, 2, 2, px), 0);
    EXPECT_EQ(px, (Bytes{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 9, 9}));
}

TEST(ScanReaderCarry, PacketSpanningSeveralLines) {
    // A run of 128 four-byte pixels over lines of 5 pixels.
    const Bytes packets = {0xFF, 1, 2, 3, 4};
    Bytes px;
    ASSERT_EQ(decode_lines(packets, 5, 25, 4, px), 0);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(Bytes(px.begin() + i, px.begin() + i + 4), (Bytes{1, 2, 3, 4}));
}

TEST(ScanReaderCarry, FullRawPacketOfWidestPixels) {
    Bytes packets = {0x7F};
    Bytes want;
    for (int i = 0; i < 128 * 4; ++i) want.push_back(uint8_t(i * 7));
    packets.insert(packets.end(), want.begin(), want.end());
    Bytes px;
    ASSERT_EQ(decode_lines(packets, 128, 1, 4, px), 0);
    EXPECT_EQ(px, want);
}

TEST(ScanReaderCarry, ValuesPastTheLastLineAreIgnored) {
    // The last run covers 10 pixels, only 3 are needed; trailing bytes follow.
    const Bytes packets = {0x80, 1, 0x89, 2, 0xAA, 0xBB};
    Bytes px;
    ASSERT_EQ(decode_lines(packets, 2, 2, 1, px), 0);
    EXPECT_EQ(px, (Bytes{1, 2, 2, 2}));
}

TEST(ScanReaderCarry, DataEndingInsideAPacketFails) {
    struct Case {
        const char* what;
        Bytes packets;
    } cases[] = {
        {"no packet at all", {}},
        {"header byte only, run", {0x83}},
        {"run value cut short", {0x83, 1, 2}},
        {"raw packet cut short", {0x03, 1, 2, 3, 4, 5, 6, 7}},
        {"raw packet cut inside a pixel", {0x00, 1}},
        {"image longer than its packets", {0x81, 1, 1, 0x00, 2, 2}},
    };
    for (const auto& c : cases) {
        Bytes px;
        EXPECT_EQ(decode_lines(c.packets, 2, 3, 2, px), -1) << c.what;
    }
}

TEST(ScanReaderCarry, MatchesReferenceDecoderWithCrossingPackets) {
    for (uint32_t bpp = 1; bpp <= 4; ++bpp) {
        const uint32_t width = 37, height = 23;
        Bytes src = fixture::photo_pixels(width, height, bpp, bpp);
        // Flat stretches across line ends so that runs cross them.
        for (size_t i = 30 * bpp; i < 80 * bpp; ++i) src[i] = src[i % bpp];
        const Bytes packets = fixture::rle_encode(src, width, height, bpp, false);
        Bytes px;
        ASSERT_EQ(decode_lines(packets, width, height, bpp, px), 0) << bpp;
        EXPECT_EQ(px, src) << bpp << " bytes a pixel";
    }
}

TEST(ScanReaderCarry, StateDoesNotLeakBetweenDecoders) {
    // A fresh decoder starts clear: a run left pending by one file's decoder
    // plays no part in the next.
    Bytes px;
    ASSERT_EQ(decode_lines({0xFF, 5}, 2, 1, 1, px), 0);
    ASSERT_EQ(decode_lines({0x01, 1, 2}, 2, 1, 1, px), 0);
    EXPECT_EQ(px, (Bytes{1, 2}));
}
