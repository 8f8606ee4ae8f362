// The scan-line reader with the compression utility's rules (packets run on
// into the next line, raw packets read whole, data that ends early fails):
// crossing packets, truncation, agreement with the reference decoder, and
// bytes past the end read as the fill; and turning lines end for end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"
#include "lib/scan_line_io.h"
#include "lib/scan_lines.h"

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

// What the carry says between reads: the pixels left of the packet a read
// stopped in, and whether it is a run or a raw packet.
TEST(ScanReaderCarry, TellsWhatIsLeftOfThePacket) {
    // A run of 5, then a raw packet of 4, read 3 pixels at a time.
    const Bytes packets = {0x84, 7, 0x03, 1, 2, 3, 4};
    ByteFile s(packets);
    ScanOptions o;
    o.packed = true;
    auto r = std::make_unique<ScanReader>();
    scan_reader_start(*r, s.f, 1, o);
    EXPECT_EQ(carried_pixels(r->carry), 0u);
    EXPECT_FALSE(carries_run(r->carry));
    EXPECT_FALSE(carries_raw(r->carry));
    Bytes line(3);
    struct Step {
        uint32_t left;
        bool run, raw;
    };
    const Step steps[] = {{2, true, false}, {3, false, true}, {0, false, false}};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(read_line(*r, line.data(), 3), Status::ok) << i;
        EXPECT_EQ(carried_pixels(r->carry), steps[i].left) << i;
        EXPECT_EQ(carries_run(r->carry), steps[i].run) << i;
        EXPECT_EQ(carries_raw(r->carry), steps[i].raw) << i;
    }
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

// Past the end of the file every byte reads as the fill, header bytes
// included.  Cut anywhere (inside a header, a run's value or a raw packet),
// the lines and the carry after each of them are those of the same data
// followed by enough real fill bytes, whatever the reader's rules.
TEST(ScanReaderFill, PastTheEndReadsAsPacketsOfFillBytes) {
    struct Rules {
        const char* name;
        bool cross_lines, buffer_raw;
    };
    const Rules rules[] = {{"crossing", true, false}, {"withinLines", false, false}, {"rawBuffered", true, true}};
    const uint32_t width = 45, height = 9;
    for (uint32_t bpp = 1; bpp <= 4; ++bpp) {
        Bytes src = fixture::photo_pixels(width, height, bpp, 40 + bpp);
        for (size_t i = 20 * bpp; i < 70 * bpp; ++i) src[i] = src[i % bpp];   // runs across a line end
        const Bytes packets = fixture::rle_encode(src, width, height, bpp, false);
        for (const Rules& rule : rules) {
            for (uint8_t fill : {uint8_t(0x00), uint8_t(0x05), uint8_t(0x83), uint8_t(0xFF)}) {
                for (size_t cut = 0; cut <= packets.size(); cut += 1 + cut / 9) {
                    SCOPED_TRACE(std::string(rule.name) + " bpp " + std::to_string(bpp) + " fill " +
                                 std::to_string(fill) + " cut " + std::to_string(cut));
                    const Bytes cut_data(packets.begin(), packets.begin() + long(cut));
                    Bytes padded = cut_data;
                    padded.resize(cut + 3 * size_t(width) * height * (bpp + 1), fill);
                    ByteFile short_file(cut_data), long_file(padded);
                    ScanOptions o;
                    o.packed = true;
                    o.cross_lines = rule.cross_lines;
                    o.buffer_raw = rule.buffer_raw;
                    o.missing = MissingBytes::fill;
                    o.fill = fill;
                    auto a = std::make_unique<ScanReader>();
                    auto b = std::make_unique<ScanReader>();
                    scan_reader_start(*a, short_file.f, bpp, o);
                    scan_reader_start(*b, long_file.f, bpp, o);
                    Bytes line_a(size_t(width) * bpp), line_b(size_t(width) * bpp);
                    for (uint32_t y = 0; y < 3 * height; ++y) {
                        // every third line is passed over rather than read
                        const bool skip = y % 3 == 2;
                        const Status sa = skip ? skip_line(*a, width) : read_line(*a, line_a.data(), width);
                        const Status sb = skip ? skip_line(*b, width) : read_line(*b, line_b.data(), width);
                        ASSERT_EQ(sa, sb) << "line " << y;
                        if (sa != Status::ok) break;
                        if (!skip) {
                            ASSERT_EQ(line_a, line_b) << "line " << y;
                        }
                        ASSERT_EQ(a->carry.pending, b->carry.pending) << "line " << y;
                        if (a->carry.pending & 0x80) {
                            ASSERT_EQ(0, std::memcmp(a->carry.run_value, b->carry.run_value, bpp)) << "line " << y;
                        }
                    }
                }
            }
        }
    }
}

// The resampling programs' reader takes a fresh reader for every call and
// keeps only the carry: the same holds across its calls.
TEST(ScanReaderFill, ReadScanPixelsPastTheEndAsZeroBytes) {
    const uint32_t width = 29, height = 6;
    for (uint8_t depth : {uint8_t(8), uint8_t(16), uint8_t(24), uint8_t(32)}) {
        const uint32_t bpp = depth / 8u;
        const Bytes packets =
            fixture::rle_encode(fixture::photo_pixels(width, height, bpp, depth), width, height, bpp, false);
        ImageHeader h;
        h.image_type = depth == 8 ? 9 : 10;
        h.pixel_depth = depth;
        for (size_t cut = 0; cut <= packets.size(); cut += 1 + cut / 7) {
            SCOPED_TRACE("depth " + std::to_string(depth) + " cut " + std::to_string(cut));
            Bytes cut_data(packets.begin(), packets.begin() + long(cut));
            Bytes padded = cut_data;
            padded.resize(cut + 3 * size_t(width) * height * (bpp + 1), 0);
            ByteFile short_file(cut_data), long_file(padded);
            PacketCarry ca, cb;
            Bytes line_a(size_t(width) * bpp, 0xEE), line_b(size_t(width) * bpp, 0xEE);
            for (uint32_t y = 0; y < 2 * height; ++y) {
                read_scan_pixels(short_file.f, h, line_a.data(), ca, width, width * bpp);
                read_scan_pixels(long_file.f, h, line_b.data(), cb, width, width * bpp);
                ASSERT_EQ(line_a, line_b) << "line " << y;
                ASSERT_EQ(ca.pending, cb.pending) << "line " << y;
            }
        }
    }
}

TEST(MirrorLine, PixelsOfEachSizeAndPackedBits) {
    Bytes three = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    mirror_line(three.data(), 3, 3);
    EXPECT_EQ(three, (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    Bytes two = {1, 2, 3, 4, 5, 6, 7, 8};
    mirror_line(two.data(), 4, 2);
    EXPECT_EQ(two, (Bytes{7, 8, 5, 6, 3, 4, 1, 2}));
    Bytes one = {1, 2, 3, 4, 5};
    mirror_line(one.data(), 5, 1);
    EXPECT_EQ(one, (Bytes{5, 4, 3, 2, 1}));
    // packed bits: the pixels after the last are left alone
    struct Case {
        uint32_t pixels;
        Bytes line, mirrored;
    };
    const Case cases[] = {
        {1, {0x80}, {0x80}},
        {8, {0x81 | 0x40}, {0x81 | 0x02}},
        {9, {0xC0, 0x00}, {0x01, 0x80}},
        {9, {0x00, 0x80 | 0x3F}, {0x80, 0x3F}},
        {21, {0xF0, 0x00, 0x0F}, {0x80, 0x00, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes line = c.line;
        mirror_bit_line(line.data(), c.pixels);
        EXPECT_EQ(line, c.mirrored) << c.pixels;
    }
}

// Line starts recorded on one pass let each line be read again on its own,
// in any order: a line that begins inside a run gets the run's value back,
// one that begins inside a raw packet reads the rest of its pixels from
// where the recording stood.  Pixels of 1 to 4 bytes.
TEST(ScanReaderLineStarts, ResumeEachLineInAnyOrder) {
    for (uint32_t bpp : {1u, 2u, 4u}) {
        // Lines of 3 pixels: a run of 4 (line 0 and the first pixel of
        // line 1), a raw packet of 4 (the rest of line 1 and two pixels of
        // line 2), a run of 1.
        Bytes packets = {0x83};
        for (uint32_t b = 0; b < bpp; ++b) packets.push_back(uint8_t(0x70 + b));
        packets.push_back(0x03);
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t b = 0; b < bpp; ++b) packets.push_back(uint8_t(0x10 * (p + 1) + b));
        packets.push_back(0x80);
        for (uint32_t b = 0; b < bpp; ++b) packets.push_back(uint8_t(0x90 + b));
        const uint32_t width = 3, height = 3;
        Bytes expected;
        ASSERT_EQ(decode_lines(packets, width, height, bpp, expected), 0) << bpp;

        ByteFile s(packets);
        ScanOptions o;
        o.packed = true;
        auto r = std::make_unique<ScanReader>();
        scan_reader_start(*r, s.f, bpp, o);
        std::vector<LineStart> starts;
        for (uint32_t y = 0; y < height; ++y) {
            starts.push_back(line_start_at(uint64_t(ftello(s.f)), r->carry));
            ASSERT_EQ(skip_line(*r, width), Status::ok) << bpp;
        }
        Bytes line(size_t(width) * bpp);
        for (uint32_t y : {2u, 0u, 1u, 2u}) {
            ASSERT_EQ(fseeko(s.f, off_t(starts[y].offset), SEEK_SET), 0);
            scan_reader_start(*r, s.f, bpp, o);
            r->carry = carry_at(starts[y]);
            ASSERT_EQ(read_line(*r, line.data(), width), Status::ok) << bpp << " line " << y;
            EXPECT_EQ(line, Bytes(expected.begin() + y * line.size(), expected.begin() + (y + 1) * line.size()))
                << bpp << " line " << y;
        }
    }
}
