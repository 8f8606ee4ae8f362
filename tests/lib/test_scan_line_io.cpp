// The resampling programs' scan-line reader (packets carried across calls,
// the per-type dispatch, short data read as zeros) and writer (its packing
// rules, one file write per line, the per-type dispatch, failed writes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "tests/support/device_outputs.h"
#include "tests/support/qlx_fixture.h"
#include "lib/scan_line_io.h"
#include "lib/scan_lines.h"
#include "tests/support/run_program.h"

using Bytes = std::vector<uint8_t>;

namespace {

ImageHeader header_of(uint8_t type, uint8_t depth) {
    ImageHeader h;
    h.image_type = type;
    h.pixel_depth = depth;
    return h;
}

Bytes repeat(const Bytes& pixel, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.insert(b.end(), pixel.begin(), pixel.end());
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Reads n pixels of s bytes (b bytes for type 2) from the current position.
Bytes read_pixels(FILE* f, const ImageHeader& h, PacketCarry& carry, uint32_t n, uint32_t s) {
    // Filled with 0xEE so that a byte the reader fails to set shows up in the comparison.
    Bytes dst(size_t(n) * s, 0xEE);
    read_scan_pixels(f, h, dst.data(), carry, n, n * s);
    return dst;
}

}   // namespace

// ---- reading ----

TEST(ReadScanPixels, RunPacketCarriedAcrossReads) {
    // A run of 100 three-byte pixels, then a raw packet of 30.
    const Bytes v = {1, 2, 3};
    Bytes raw;
    for (uint8_t i = 0; i < 30; ++i) raw.insert(raw.end(), {i, uint8_t(i + 100), 7});
    // 0xE3 is a run of 99 + 1 pixels and 29 a raw packet of 30: the low seven bits hold the count
    // less one, the top bit marks a run.
    ByteFile f(concat({{0x80 | 99}, v, {29}, raw}));
    const ImageHeader h = header_of(10, 24);
    PacketCarry carry;
    EXPECT_EQ(read_pixels(f.f, h, carry, 64, 3), repeat(v, 64));
    // Of the 100 pixels 64 are used and 36 kept. Unlike a packet header, pending holds the count
    // itself, so 0 can mean that nothing is left.
    EXPECT_EQ(carry.pending, 0xA4);   // 36 | 0x80
    EXPECT_EQ(Bytes(carry.run_value, carry.run_value + 3), v);
    EXPECT_EQ(std::ftell(f.f), 4);   // nothing read beyond the run's value
    const Bytes second = read_pixels(f.f, h, carry, 64, 3);
    EXPECT_EQ(second, concat({repeat(v, 36), Bytes(raw.begin(), raw.begin() + 28 * 3)}));
    EXPECT_EQ(carry.pending, 2);   // two raw pixels still in the file
    EXPECT_EQ(read_pixels(f.f, h, carry, 2, 3), Bytes(raw.begin() + 28 * 3, raw.end()));
    EXPECT_EQ(carry.pending, 0);
}

TEST(ReadScanPixels, RawPacketLeftInTheFile) {
    Bytes raw;
    for (uint8_t i = 0; i < 20; ++i) raw.push_back(uint8_t(0x40 + i));   // 10 two-byte pixels
    // A raw packet of ten pixels, then a run of two. Taken in fours, the last request gets two raw
    // pixels and both of the run.
    ByteFile f(concat({{9}, raw, {0x81, 0xAB, 0xCD}}));
    const ImageHeader h = header_of(10, 16);
    PacketCarry carry;
    EXPECT_EQ(read_pixels(f.f, h, carry, 4, 2), Bytes(raw.begin(), raw.begin() + 8));
    // A raw packet needs no saved value: the count, without the run bit, and the file position are
    // enough to go on.
    EXPECT_EQ(carry.pending, 6);
    EXPECT_EQ(std::ftell(f.f), 1 + 8);   // at the fifth raw pixel
    EXPECT_EQ(read_pixels(f.f, h, carry, 4, 2), Bytes(raw.begin() + 8, raw.begin() + 16));
    EXPECT_EQ(carry.pending, 2);
    EXPECT_EQ(read_pixels(f.f, h, carry, 4, 2), concat({Bytes(raw.begin() + 16, raw.end()), {0xAB, 0xCD, 0xAB, 0xCD}}));
    EXPECT_EQ(carry.pending, 0);   // the run of two ended with the request
}

TEST(ReadScanPixels, RequestEndingAtAPacketEndLeavesNothingPending) {
    // A run of five and a raw packet of five, each followed by a 2-byte packet. Reading the next
    // header too early would move the position one byte past size - 2.
    for (const Bytes& data : {Bytes{0x84, 9, 0x00, 1}, Bytes{0x04, 5, 6, 7, 8, 9, 0x00, 1}}) {
        ByteFile f(data);
        PacketCarry carry;
        read_pixels(f.f, header_of(9, 8), carry, 5, 1);
        EXPECT_EQ(carry.pending, 0);
        EXPECT_EQ(std::ftell(f.f), long(data.size() - 2));   // at the next packet's header
    }
}

TEST(ReadScanPixels, CarryAndPositionResumeALine) {
    // Lines of 5 one-byte pixels over packets that cross the line ends.
    const Bytes data = {0x86, 4, 0x03, 10, 11, 12, 13, 0x81, 2};
    const ImageHeader h = header_of(11, 8);
    ByteFile f(data);
    PacketCarry carry;
    EXPECT_EQ(read_pixels(f.f, h, carry, 5, 1), (Bytes{4, 4, 4, 4, 4}));
    const long line_start = std::ftell(f.f);
    // Both are needed to come back to a line: the run's value lies before line_start in the file,
    // so the position alone would lose the two 4s still owed.
    const PacketCarry saved = carry;
    const Bytes line1 = read_pixels(f.f, h, carry, 5, 1);
    EXPECT_EQ(line1, (Bytes{4, 4, 10, 11, 12}));
    EXPECT_EQ(read_pixels(f.f, h, carry, 3, 1), (Bytes{13, 2, 2}));
    std::fseek(f.f, line_start, SEEK_SET);
    carry = saved;
    EXPECT_EQ(read_pixels(f.f, h, carry, 5, 1), line1);
}

TEST(ReadScanPixels, AgreesWithTheReferenceDecoderOnCrossingPackets) {
    for (uint32_t bpp : {1u, 2u, 3u, 4u}) {
        const uint32_t width = 37, height = 11;
        const Bytes px = fixture::photo_pixels(width, height, bpp, bpp);
        const Bytes packets = fixture::rle_encode(px, width, height, bpp, false);
        const uint8_t depth = uint8_t(bpp * 8);
        const ImageHeader h = header_of(bpp == 1 ? 9 : 10, depth);
        ByteFile f(packets);
        PacketCarry carry;
        Bytes got;
        // Seeded by the pixel size, so each run of the test makes the same requests.
        std::mt19937 rng(bpp);
        // Requests of every size, not only whole lines.
        for (uint32_t left = width * height; left > 0;) {
            // From 1 to 150 pixels, so a request may end inside a packet or span more than the 128
            // pixels one can hold.
            const uint32_t n = std::min<uint32_t>(left, uint32_t(1 + rng() % 150));
            const Bytes part = read_pixels(f.f, h, carry, n, bpp);
            got.insert(got.end(), part.begin(), part.end());
            left -= n;
        }
        EXPECT_EQ(got, px) << bpp;
    }
}

TEST(ReadScanPixels, PixelSizeByTypeAndDepth) {
    struct Case {
        uint8_t type, depth;
        uint32_t pixel;   // bytes per packed pixel; 0: nothing is read
    };
    // Types 9 and 11 use one byte whatever the depth. Type 10 uses two bytes up to depth 16, three
    // up to 24 and four up to 32; beyond that, and for the other types, nothing is read.
    const Case cases[] = {{9, 8, 1},   {9, 24, 1},  {11, 8, 1},   {11, 16, 1}, {10, 8, 2},  {10, 15, 2},
                          {10, 16, 2}, {10, 17, 3}, {10, 24, 3},  {10, 25, 4}, {10, 32, 4}, {10, 33, 0},
                          {0, 8, 0},   {32, 8, 0},  {128, 24, 0}, {4, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.depth));
        // Two pixels as one run packet holding a four-byte value.
        ByteFile f({0x81, 1, 2, 3, 4});
        PacketCarry carry;
        Bytes dst(8, 0xEE);
        const int32_t result = read_scan_pixels(f.f, header_of(c.type, c.depth), dst.data(), carry, 2, 8);
        if (c.pixel == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::ftell(f.f), 0);
            EXPECT_EQ(dst, Bytes(8, 0xEE));
            continue;
        }
        // The position gives away the pixel size: at depth 17 one header and three value bytes are
        // read, and dst becomes 1 2 3 1 2 3 with two bytes of 0xEE behind.
        EXPECT_EQ(std::ftell(f.f), long(1 + c.pixel));
        const Bytes all = {1, 2, 3, 4};
        const Bytes value(all.begin(), all.begin() + c.pixel);
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 2 * c.pixel), repeat(value, 2));
        EXPECT_EQ(Bytes(dst.begin() + 2 * c.pixel, dst.end()), Bytes(8 - 2 * c.pixel, 0xEE));
    }
}

TEST(ReadScanPixels, RawTypesReadBytesByCountOrByteArgument) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint8_t type : std::initializer_list<uint8_t>{1, 3}) {
        ByteFile f(data);
        PacketCarry carry;
        Bytes dst(12, 0xEE);
        // With a count of 5 and a byte argument of 12, types 1 and 3 read five bytes.
        read_scan_pixels(f.f, header_of(type, 24), dst.data(), carry, 5, 12);   // depth plays no part
        EXPECT_EQ(dst, (Bytes{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(std::ftell(f.f), 5);
    }
    // Type 2: the byte count decides, whatever the pixel count says.
    ByteFile f(data);
    PacketCarry carry;
    Bytes dst(12, 0xEE);
    read_scan_pixels(f.f, header_of(2, 24), dst.data(), carry, 1, 9);
    EXPECT_EQ(dst, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(std::ftell(f.f), 9);
}

TEST(ReadScanPixels, MissingBytesReadAsZeros) {
    struct Case {
        const char* name;
        uint8_t type;
        Bytes data;
        Bytes want;   // 4 three-byte pixels
    };
    // In insideRunValue the raw pixel 1 2 3 is followed by a run of three whose value breaks off
    // after 7; it is completed to 7 0 0 and repeated. In atAHeader the missing header leaves the
    // last two pixels zero.
    const Case cases[] = {
        {"raw", 2, {9, 9, 9, 8, 8}, {9, 9, 9, 8, 8, 0, 0, 0, 0, 0, 0, 0}},
        {"insideRawPacket", 10, {0x03, 5, 5, 5, 6}, {5, 5, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"insideRunValue", 10, {0x00, 1, 2, 3, 0x82, 7}, {1, 2, 3, 7, 0, 0, 7, 0, 0, 7, 0, 0}},
        {"atAHeader", 10, {0x81, 4, 4, 4}, {4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0}},
        {"empty", 10, {}, Bytes(12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteFile f(c.data);
        PacketCarry carry;
        Bytes dst(12, 0xEE);
        read_scan_pixels(f.f, header_of(c.type, 24), dst.data(), carry, 4, 12);
        EXPECT_EQ(dst, c.want);
        // Further reads past the end go on giving zeros.
        read_scan_pixels(f.f, header_of(c.type, 24), dst.data(), carry, 4, 12);
        EXPECT_EQ(dst, Bytes(12, 0));
    }
}

// ---- writing ----

namespace {

// Writes one line of 1-byte pixels given as letters with type 9.
Bytes packed_line(const std::string& letters) {
    ByteFile out;
    // Packets can outgrow the line, as XAAAB shows with 6 bytes for 5, so the buffer is twice its
    // size.
    Bytes packet(2 * letters.size());
    const int32_t n = write_scan_line(out.f, header_of(9, 8), reinterpret_cast<const uint8_t*>(letters.data()),
                                      packet.data(), uint32_t(letters.size()), uint32_t(letters.size()));
    Bytes b = contents(out.f);
    EXPECT_EQ(n, int32_t(b.size()));
    return b;
}

Bytes letters(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Counts the write calls that reach the file.
struct CountingFile {
    Bytes data;
    int writes = 0;
    FILE* f = nullptr;
    CountingFile() {
        cookie_io_functions_t io{};
        io.write = [](void* c, const char* buf, size_t size) -> ssize_t {
            auto* self = static_cast<CountingFile*>(c);
            ++self->writes;
            self->data.insert(self->data.end(), buf, buf + size);
            return ssize_t(size);
        };
        // The stream keeps this as its cookie, so the object has to stay where it was made; a copy
        // would leave the callback writing to the old one and close f twice.
        f = fopencookie(this, "w", io);
        // Unbuffered, so that each write by the code under test reaches the callback at once; a
        // buffer would join several into one and hide them from the count.
        std::setvbuf(f, nullptr, _IONBF, 0);
    }
    ~CountingFile() { std::fclose(f); }
};

}   // namespace

TEST(WriteScanLine, PacksRunsOnlyFromThreeEqualPixels) {
    struct Case {
        const char* line;
        Bytes packets;
    };
    // A run starts only where the next two pixels equal the present one. In XAAAB, X becomes a raw
    // packet of one, 0x82 repeats A three times, and B is raw again; AABB has no such place and
    // stays one raw packet.
    const Case cases[] = {
        {"AAAA", {0x83, 'A'}},
        {"AABB", concat({{0x03}, letters("AABB")})},
        {"XAAAB", {0x00, 'X', 0x82, 'A', 0x00, 'B'}},
        {"P", {0x00, 'P'}},
        {"AAB", concat({{0x02}, letters("AAB")})},
        {"ABA", concat({{0x02}, letters("ABA")})},   // the pixel two ahead alone makes no run
        {"ABCCC", concat({{0x01}, letters("AB"), {0x82, 'C'}})},
        {"AAABB", {0x82, 'A', 0x01, 'B', 'B'}},   // two equal pixels at the end stay raw
        {"AAAAAB", {0x84, 'A', 0x00, 'B'}},
        {"ABBBBC", {0x00, 'A', 0x83, 'B', 0x00, 'C'}},
    };
    for (const Case& c : cases) EXPECT_EQ(packed_line(c.line), c.packets) << c.line;
}

TEST(WriteScanLine, PacketsHoldAtMost128Pixels) {
    // 130 equal pixels: a full run, then the last two as a raw packet.
    EXPECT_EQ(packed_line(std::string(130, 'Z')), (Bytes{0xFF, 'Z', 0x01, 'Z', 'Z'}));
    EXPECT_EQ(packed_line(std::string(131, 'Z')), (Bytes{0xFF, 'Z', 0x82, 'Z'}));
    // 200 pixels without neighbours alike: raw packets of 128 and 72.
    std::string mixed;
    // i % 7 never gives the same letter twice in a row, so no run can form.
    for (int i = 0; i < 200; ++i) mixed.push_back(char('a' + i % 7));
    const Bytes b = packed_line(mixed);
    // 1 + 128 + 1 + 72 bytes; the second header, at index 129, holds 72 - 1 = 71.
    ASSERT_EQ(b.size(), 202u);
    EXPECT_EQ(b[0], 0x7F);
    EXPECT_EQ(b[129], 71);
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 129), letters(mixed.substr(0, 128)));
}

TEST(WriteScanLine, PixelsAreEqualOnlyInAllTheirBytes) {
    // 24-bit pixels differing only in the third byte never form a run.
    Bytes line;
    // The last byte alternates between 0 and 1, so a pixel equals the one two ahead but not its
    // neighbour.
    for (uint8_t i = 0; i < 6; ++i) line.insert(line.end(), {5, 5, uint8_t(i & 1)});
    ByteFile out;
    Bytes packet(2 * line.size());
    write_scan_line(out.f, header_of(10, 24), line.data(), packet.data(), 6, 18);
    EXPECT_EQ(contents(out.f), concat({{0x05}, line}));
    // 16-bit words: equal words make runs.
    ByteFile out16;
    const Bytes words = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x35, 0x12};
    write_scan_line(out16.f, header_of(10, 16), words.data(), packet.data(), 4, 8);
    EXPECT_EQ(contents(out16.f), (Bytes{0x82, 0x34, 0x12, 0x00, 0x35, 0x12}));
}

TEST(WriteScanLine, RoundTripsAndKeepsItsRules) {
    std::mt19937 rng(5);
    for (uint32_t bpp : {1u, 2u, 3u, 4u}) {
        for (int trial = 0; trial < 40; ++trial) {
            const uint32_t n = uint32_t(1 + rng() % 700);
            // Stretches of repeated pixels of every length among noise.
            Bytes line;
            while (line.size() < size_t(n) * bpp) {
                Bytes px(bpp);
                // Three values per byte make chance repeats likely, mainly for one-byte pixels, so
                // short runs and near-runs turn up as well as the long ones.
                for (auto& v : px) v = uint8_t(rng() % 3);
                // About one draw in four is repeated, up to 300 times and so past the 128 limit.
                const uint32_t reps = uint32_t(rng() % 4 == 0 ? 1 + rng() % 300 : 1);
                for (uint32_t i = 0; i < reps && line.size() < size_t(n) * bpp; ++i)
                    line.insert(line.end(), px.begin(), px.end());
            }
            // The packet buffer exactly as large as promised.
            Bytes packet(2 * size_t(n) * bpp);
            CountingFile out;
            // The byte argument is 0 here, which shows that packed types go by the pixel count.
            const int32_t result = write_scan_line(out.f, header_of(bpp == 1 ? 11 : 10, uint8_t(8 * bpp)), line.data(),
                                                   packet.data(), n, 0);
            ASSERT_EQ(out.writes, 1);
            ASSERT_EQ(result, int32_t(out.data.size()));
            Bytes decoded;
            ASSERT_TRUE(fixture::rle_decode(out.data, n, 1, bpp, decoded));
            ASSERT_EQ(decoded, line);
            // Walk the packets: runs cover at least three pixels, raw packets
            // hold no three equal neighbours, none runs past the line.
            size_t at = 0, pixels = 0;
            while (at < out.data.size()) {
                const uint8_t h = out.data[at++];
                const uint32_t c = (h & 0x7Fu) + 1;
                if (h & 0x80) {
                    EXPECT_GE(c, 3u);
                    at += bpp;
                } else {
                    // Looks at triples inside one packet only. Across a boundary equal pixels are
                    // allowed, as when 130 alike end in a full run and a raw packet of two.
                    for (uint32_t i = 0; i + 2 < c; ++i) {
                        const uint8_t* p = &out.data[at + size_t(i) * bpp];
                        EXPECT_FALSE(std::memcmp(p, p + bpp, bpp) == 0 && std::memcmp(p, p + 2 * bpp, bpp) == 0);
                    }
                    at += size_t(c) * bpp;
                }
                pixels += c;
            }
            EXPECT_EQ(pixels, n);
        }
    }
}

TEST(WriteScanLine, RawTypesWriteOnceByCountOrByteArgument) {
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t type : std::initializer_list<uint8_t>{1, 3, 2}) {
        CountingFile out;
        // No packet buffer is passed, as the raw types must do without one. Types 1 and 3 write
        // the 4 bytes of the count, type 2 the 9 of the byte argument.
        const int32_t result = write_scan_line(out.f, header_of(type, 24), src.data(), nullptr, 4, 9);
        const size_t want = type == 2 ? 9 : 4;
        EXPECT_EQ(out.writes, 1);
        EXPECT_EQ(result, int32_t(want));
        EXPECT_EQ(out.data, Bytes(src.begin(), src.begin() + want));
    }
}

TEST(WriteScanLine, UnwritableTypesWriteNothing) {
    const Bytes src(16, 7);
    Bytes packet(64);
    // Depth 33 is beyond the four bytes of a type 10 pixel; types 0, 4 and 33 are neither raw nor
    // packed here. A result of 0 comes with no write at all.
    for (const ImageHeader& h : {header_of(10, 33), header_of(0, 8), header_of(4, 8), header_of(33, 8)}) {
        CountingFile out;
        EXPECT_EQ(write_scan_line(out.f, h, src.data(), packet.data(), 4, 16), 0);
        EXPECT_EQ(out.writes, 0);
    }
}

TEST(WriteScanLine, AFailedWriteGivesAResultBelowOne) {
    testrun::ScratchDir dir;
    FILE* full = devices::open_full_device(dir.file("full"));
    if (!full) GTEST_SKIP() << "mknod not allowed";
    // Without a buffer the failure shows in the write itself; with one, the few bytes would be
    // accepted and fail only when flushed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    // Thirty equal bytes pack into a single 4-byte run, so even that short write has to report the
    // failure.
    const Bytes src(30, 1);
    Bytes packet(60);
    EXPECT_LT(write_scan_line(full, header_of(2, 24), src.data(), packet.data(), 10, 30), 1);
    EXPECT_LT(write_scan_line(full, header_of(10, 24), src.data(), packet.data(), 10, 30), 1);
    std::fclose(full);
}
