// Run-length packets: measuring whole images and decoding single lines.
#include <cstring>

#include "lib/field_io.h"
#include <gtest/gtest.h>

#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"
#include "lib/packets.h"
#include "lib/scan_lines.h"

using fixture::Bytes;

namespace {

// The byte count, or -1 when the walk failed; *status gets what it reported.
int64_t count_bytes(FILE* f, uint32_t w, uint32_t h, uint32_t bpp, Status* status = nullptr) {
    // A failed walk is folded into -1 so that a table row can hold either outcome in one number;
    // callers that care about the reason pass status.
    uint64_t bytes = 0;
    const Status s = rle_count_bytes(f, w, h, bpp, &bytes);
    if (status) *status = s;
    return s == Status::ok ? int64_t(bytes) : -1;
}

// One line with the rules of the stamp maker: no packet may cross the end of
// the line, and data that ends early fails.  0 or -1.
int decode_line(uint8_t* line, uint32_t pixels, uint32_t bpp, FILE* f, bool keep = true) {
    // A new reader is started on each call, so nothing left of a packet can carry over from one
    // line to the next. That fits the rule set here, since with cross_lines off a packet has to
    // end with its line. When keep is false the line is skipped and the buffer is never used, so
    // it may be null.
    ScanOptions o;
    o.packed = true;
    o.cross_lines = false;
    ScanReader r;
    scan_reader_start(r, f, bpp, o);
    const Status s = keep ? read_line(r, line, pixels) : skip_line(r, pixels);
    return s == Status::ok ? 0 : -1;
}

}   // namespace

TEST(RleCountBytes, Cases) {
    struct Case {
        const char* what;
        Bytes data;
        uint32_t w, h, bpp;
        int64_t result;
        long end;
    };
    // A packet header holds the pixel count less one, with the top bit set for a run. 0x87 is thus
    // a run of 8, which covers the 4x2 image in 2 bytes. In the second row three pixels are done
    // and one remains, yet 0x84 announces five; its 2 bytes still count, for 4 + 2 = 6. An end of
    // -1 marks rows whose final position is not checked.
    const Case cases[] = {
        {"one run for a 4x2 image", {0x87, 9, 0xAA}, 4, 2, 1, 2, 2},
        {"last packet larger than what remains is counted whole", {0x02, 1, 2, 3, 0x84, 7, 0xAA}, 4, 1, 1, 6, 6},
        {"128-pixel run of 24-bit", {0xFF, 1, 2, 3}, 128, 1, 3, 4, 4},
        {"single raw pixel", {0x00, 5, 6}, 1, 1, 2, 3, 3},
        {"packets across lines", {0x82, 1, 0x02, 2, 3, 4}, 3, 2, 1, 6, 6},
        {"empty image", {}, 0, 5, 3, 0, 0},
        {"truncated in a raw packet", {0x03, 1, 2}, 4, 1, 1, -1, -1},
        {"truncated in a run value", {0x83, 1}, 4, 1, 2, -1, -1},
        {"header missing after the first packet", {0x80, 1}, 2, 1, 1, -1, -1},
    };
    for (const Case& c : cases) {
        ByteFile file(c.data);
        Status status = Status::ok;
        EXPECT_EQ(count_bytes(file.f, c.w, c.h, c.bpp, &status), c.result) << c.what;
        if (c.end >= 0) {
            EXPECT_EQ(std::ftell(file.f), c.end) << c.what;
            EXPECT_EQ(status, Status::ok) << c.what;
        }
    }
}

TEST(RleCountBytes, TruncationMessages) {
    {
        // Six raw one-byte pixels are announced and two bytes are there.
        ByteFile file(Bytes{0x05, 1, 2});
        Status status = Status::ok;
        EXPECT_EQ(count_bytes(file.f, 10, 1, 1, &status), -1);
        EXPECT_EQ(status_message(status), "Error counting raw data.");
    }
    {
        // A run stores one value, here four bytes wide, and only two are left. The message differs
        // from the raw case, so the status has to tell the packet kinds apart.
        ByteFile file(Bytes{0x85, 1, 2});
        Status status = Status::ok;
        EXPECT_EQ(count_bytes(file.f, 10, 1, 4, &status), -1);
        EXPECT_EQ(status_message(status), "Error counting RLE data.");
    }
}

TEST(RleCountBytes, MatchesReferenceEncoderOnPhotoData) {
    for (uint32_t bpp : {1u, 2u, 3u, 4u}) {
        // Packets that stop at each line end and packets that run on must both be measured, as the
        // walk counts pixels of the whole image and not of single lines.
        for (bool per_line : {true, false}) {
            const Bytes px = fixture::photo_pixels(97, 31, bpp, bpp);
            Bytes packets = fixture::rle_encode(px, 97, 31, bpp, per_line);
            Bytes data = packets;
            data.push_back(0x55);   // bytes after the image data are not counted
            ByteFile file(data);
            EXPECT_EQ(count_bytes(file.f, 97, 31, bpp), int64_t(packets.size()));
            EXPECT_EQ(std::ftell(file.f), long(packets.size()));
        }
    }
}

TEST(RleCountBytes, WideDeclaredPixelsStayInsideBuffers) {
    // A depth of 255 declares 32-byte pixels: 128 of them in one raw packet.
    Bytes data{0x7F};
    // One header byte and 128 * 32 = 4096 bytes of pixels, the largest raw packet at this pixel
    // size.
    data.resize(1 + 128 * 32, 0x11);
    ByteFile file(data);
    EXPECT_EQ(count_bytes(file.f, 128, 1, 32), int64_t(data.size()));
}

TEST(RleDecodeLine, Cases) {
    struct Case {
        const char* what;
        Bytes data;
        uint32_t pixels, bpp;
        int result;
        Bytes line;
        long end;
    };
    // The end column shows how far a refused line has read. 0x8B is a run of 12 for a line of 10,
    // so it is refused on the header alone and its value byte stays unread, at position 1. The
    // raw-then-run row uses 1 + 4 bytes for two pixels and 1 + 2 for the third, ending at 8.
    const Case cases[] = {
        {"run fills the line, stream left at the next packet", {0x89, 7, 0x00, 1}, 10, 1, 0, Bytes(10, 7), 2},
        {"run longer than the line fails after its header", {0x8B, 7}, 10, 1, -1, {}, 1},
        {"raw then run", {0x01, 1, 2, 3, 4, 0x80, 5, 6}, 3, 2, 0, {1, 2, 3, 4, 5, 6}, 8},
        {"raw overrunning the line", {0x02, 1, 2, 3}, 2, 1, -1, {}, 1},
        {"short raw packet", {0x03, 1, 2}, 4, 1, -1, {}, -1},
        {"short run value", {0x81, 1}, 2, 3, -1, {}, -1},
        {"end of data before the line is full", {0x80, 1}, 2, 1, -1, {}, -1},
    };
    for (const Case& c : cases) {
        ByteFile file(c.data);
        Bytes line(size_t(c.pixels) * c.bpp, 0xCC);
        EXPECT_EQ(decode_line(line.data(), c.pixels, c.bpp, file.f), c.result) << c.what;
        // The buffer is compared only after success; nothing is expected of its contents when
        // decoding fails.
        if (c.result == 0) {
            EXPECT_EQ(line, c.line) << c.what;
        }
        if (c.end >= 0) {
            EXPECT_EQ(std::ftell(file.f), c.end) << c.what;
        }
        // Skipping the line follows the same rules and stops at the same place.
        ByteFile again(c.data);
        EXPECT_EQ(decode_line(nullptr, c.pixels, c.bpp, again.f, false), c.result) << c.what;
        if (c.end >= 0) {
            EXPECT_EQ(std::ftell(again.f), c.end) << c.what;
        }
    }
}

TEST(RleDecodeLine, LinesLongerThan32767Bytes) {
    // The line length in bytes is more than a signed 16-bit count can hold.
    const uint32_t width = 20000, bpp = 3;   // 60000 bytes per line
    const Bytes px = fixture::photo_pixels(width, 2, bpp, 5);
    ByteFile file(fixture::rle_encode(px, width, 2, bpp, true));
    Bytes line(width * bpp);
    for (uint32_t y = 0; y < 2; ++y) {
        // The second line starts wherever the first one left the stream, so a failure here ends
        // the test instead of comparing misplaced data.
        ASSERT_EQ(decode_line(line.data(), width, bpp, file.f), 0);
        EXPECT_EQ(0, std::memcmp(line.data(), px.data() + y * line.size(), line.size()));
    }
}
