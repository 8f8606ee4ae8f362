// The picture input: header, picture check, grey map, pixel rows, tone rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/convert/picture_test_util.h"
#include "tests/support/qlx_fixture.h"
#include "convert/tone.h"

using fixture::Bytes;

namespace {

using fixture::image_with_data;

// Grey output for a picture's grey map with the identity gamma table and
// the given tone.
GreyOutput plain_output(const OpenPicture& p, const ToneSettings& tone = {}) {
    GammaTable identity;
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint16_t>(i);
    GreyOutput out;
    build_grey_output(tone, identity, p.grey_map, out);
    return out;
}

// The next row as output bytes, through the raw pixel row and grey_row.
Bytes next_grey_row(OpenPicture& p, const GreyOutput& out) {
    const uint8_t* pixels = read_pixel_row(p.rows);
    Bytes row(p.header.width);
    grey_row(p.kind, pixels, out, row.data(), p.header.width);
    return row;
}

// The next row straight into output bytes.
Bytes next_direct_row(OpenPicture& p, const GreyOutput& out) {
    Bytes row(p.header.width);
    read_grey_row(p.rows, p.kind, out, row.data());
    return row;
}

// The next row both ways, from two openings of the same picture at the same
// row; they must agree and leave both streams at the same place.
Bytes next_row_both_ways(OpenPicture& a, OpenPicture& b, const GreyOutput& out) {
    Bytes via_pixels = next_grey_row(a, out);
    const Bytes direct = next_direct_row(b, out);
    EXPECT_EQ(via_pixels, direct);
    EXPECT_EQ(a.position(), b.position());
    EXPECT_EQ(a.rows.reader.carry.pending, b.rows.reader.carry.pending);
    return via_pixels;
}

// The text a failure prints.
std::string text_of(PictureFailure failure) { return failure_text(failure_row(PICTURE_TEXTS, failure)); }

}   // namespace

TEST(PictureHeader, FieldsAreLittleEndianAndTheStreamStopsAtByte18) {
    Bytes b = {5,    1,    9,    0x34, 0x12, 0x00, 0x01, 24,   0x10, 0x00,
               0x20, 0x00, 0x80, 0x02, 0xE0, 0x01, 16,   0x28, 0xAA, 0xBB};
    FileHolder f(stream_of(b));
    std::fseek(f.get(), 5, SEEK_SET);   // the header is read from offset 0 wherever the stream stands
    ImageHeader h;
    ASSERT_EQ(read_picture_header(f.get(), h), PictureFailure::ok);
    EXPECT_EQ(h.id_length, 5);
    EXPECT_EQ(h.color_map_type, 1);
    EXPECT_EQ(h.image_type, 9);
    EXPECT_EQ(h.color_map_origin, 0x1234);
    EXPECT_EQ(h.color_map_length, 256);
    EXPECT_EQ(h.color_map_entry_size, 24);
    EXPECT_EQ(h.x_origin, 16);
    EXPECT_EQ(h.y_origin, 32);
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 480);
    EXPECT_EQ(h.pixel_depth, 16);
    EXPECT_EQ(h.image_descriptor, 0x28);
    EXPECT_EQ(ftello(f.get()), 18);
    EXPECT_EQ(std::fgetc(f.get()), 0xAA);
}

TEST(PictureHeader, ShortFileFailsWithTheBytesThatCame) {
    for (size_t size : {0, 1, 13, 17}) {
        Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 3, 0, 24};
        b.resize(size);
        FileHolder f(stream_of(b));
        ImageHeader h;
        h.width = 999;   // every field is set, from the bytes or as 0
        h.pixel_depth = 99;
        EXPECT_EQ(read_picture_header(f.get(), h), PictureFailure::short_header) << size;
        EXPECT_EQ(h.width, size >= 13 ? 7 : 0) << size;
        EXPECT_EQ(h.pixel_depth, size >= 17 ? 24 : 0) << size;
    }
}

struct KindCase {
    uint8_t type;
    uint8_t depth;
    std::optional<PixelKind> kind;   // none: refused
    const char* message;
};

TEST(PictureCheck, KindOfEveryTypeAndDepth) {
    const KindCase cases[] = {
        {2, 8, PixelKind::grey, ""},
        {3, 8, PixelKind::grey, ""},
        {10, 8, PixelKind::grey, ""},
        {11, 8, PixelKind::grey, ""},
        {2, 15, PixelKind::rgb555, ""},
        {2, 16, PixelKind::rgb555, ""},
        {10, 16, PixelKind::rgb555, ""},
        {3, 24, PixelKind::rgb24, ""},
        {10, 24, PixelKind::rgb24, ""},
        {2, 32, PixelKind::rgba32, ""},
        {11, 32, PixelKind::rgba32, ""},
        {1, 8, PixelKind::mapped, ""},
        {9, 8, PixelKind::mapped, ""},
        {1, 16, std::nullopt, "Bad pixel size!!!\n"},   // a mapped pixel is one byte
        {9, 0, std::nullopt, "Bad pixel size!!!\n"},
        {1, 1, std::nullopt, "Bad pixel size!!!\n"},
        {9, 24, std::nullopt, "Bad pixel size!!!\n"},
        {2, 12, std::nullopt, "Bad pixel size!!!\n"},
        {3, 0, std::nullopt, "Bad pixel size!!!\n"},
        {10, 1, std::nullopt, "Bad pixel size!!!\n"},
        {0, 8, std::nullopt, "Bad image!!!\n"},
        {32, 8, std::nullopt, "Bad image!!!\n"},
        {35, 8, std::nullopt, "Bad image!!!\n"},
        {4, 8, std::nullopt, "Bad image!!!\n"},
        {128, 24, std::nullopt, "Bad image!!!\n"},
        {255, 24, std::nullopt, "Bad image!!!\n"},
    };
    for (const KindCase& c : cases) {
        // the check only gives the message; the program prints it
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        OpenPicture p(fixture::build(image_with_data(c.type, c.depth, 1, 1, Bytes(4, 0))));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(p.checked(), c.kind) << int(c.type) << "/" << int(c.depth);
        EXPECT_EQ(text_of(p.failure), c.message) << int(c.type) << "/" << int(c.depth);
        if (c.kind) {
            EXPECT_EQ(p.rows.reader.options.packed, c.type >= 9 && c.type <= 11) << int(c.type);
        }
        EXPECT_EQ(p.rows.pixel_size, c.kind ? pixel_kind_bytes(*c.kind) : 0) << int(c.type) << "/" << int(c.depth);
    }
}

TEST(PictureCheck, PictureWithoutPixelsIsRefused) {
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        OpenPicture p(fixture::build(image_with_data(2, 24, uint16_t(w), uint16_t(h), {})));
        EXPECT_EQ(text_of(p.failure), "Bad image!!!\n");
        EXPECT_EQ(p.kind, PixelKind::grey);   // left as it was, though the depth is 24
    }
}

struct StartCase {
    uint8_t type;
    uint8_t map_type;
    uint16_t map_length;
    uint8_t entry_size;
    uint32_t id_bytes;
    uint32_t start;   // expected start of the image data
};

TEST(PictureCheck, StreamStandsAtTheImageData) {
    const StartCase cases[] = {
        {2, 1, 256, 24, 0, 18 + 768},                                         // a true-colour picture's map is skipped
        {2, 0, 256, 24, 0, 18 + 768},                                         // ... whatever the map type says
        {11, 0, 5, 32, 4, 18 + 4 + 20},     {1, 1, 6, 8, 0, 18 + 6},          // one byte for entries of up to 8 bits
        {1, 1, 2, 20, 1, 18 + 1 + 6},       {3, 1, 10, 15, 7, 18 + 7 + 20},   // 15-bit entries are two bytes
        {10, 1, 3, 32, 255, 18 + 255 + 12}, {2, 1, 0, 24, 3, 18 + 3},
        {1, 1, 256, 24, 2, 18 + 2 + 768},   // a mapped picture's map is read
        {9, 0, 16, 16, 0, 18 + 32},         // ... whatever the map type says
        {1, 1, 4, 32, 0, 18 + 16},
    };
    for (const StartCase& c : cases) {
        fixture::Image img = image_with_data(c.type, 8, 2, 2, Bytes(16, 0x42));
        img.header.color_map_type = c.map_type;
        img.header.color_map_length = c.map_length;
        img.header.color_map_entry_size = c.entry_size;
        img.id.assign(c.id_bytes, 'i');
        img.color_map.assign(c.map_length * ((c.entry_size + 7u) / 8u), 0x11);
        OpenPicture p(fixture::build(img));
        EXPECT_TRUE(p.accepted());
        EXPECT_EQ(p.data_start, c.start) << int(c.type) << " map type " << int(c.map_type);
    }
}

TEST(PictureGreyMap, FromEachEntrySize) {
    fixture::Image img = image_with_data(1, 8, 4, 1, {0, 1, 2, 3});
    img.header.color_map_type = 1;
    img.header.color_map_length = 3;
    img.header.color_map_origin = 1;

    // 16-bit: the weighting is on the 5-bit values, then widened
    img.header.color_map_entry_size = 16;
    img.color_map.clear();
    for (uint32_t w : {(12u << 10) | (12u << 5) | 12u, 0x7FFFu, 0xFFFFu}) fixture::put_u16(img.color_map, w);
    {
        OpenPicture p(fixture::build(img));
        EXPECT_EQ(p.grey_map[0], 0);   // not covered by the map
        EXPECT_EQ(p.grey_map[1], 97);
        EXPECT_EQ(p.grey_map[2], 255);
        EXPECT_EQ(p.grey_map[3], 255);
        EXPECT_EQ(p.grey_map[4], 0);
    }
    // 15-bit entries are read the same way: red 31 alone gives widen5_print(9)
    img.header.color_map_entry_size = 15;
    img.color_map.clear();
    for (uint32_t w : {31u << 10, 31u << 5, 31u}) fixture::put_u16(img.color_map, w);
    {
        OpenPicture p(fixture::build(img));
        EXPECT_EQ(p.grey_map[1], widen5_print(9));
        EXPECT_EQ(p.grey_map[2], widen5_print(18));
        EXPECT_EQ(p.grey_map[3], widen5_print(3));
    }
    // 24-bit: blue, green, red
    img.header.color_map_entry_size = 24;
    img.color_map = {10, 20, 30, 0, 255, 0, 100, 100, 100};
    {
        OpenPicture p(fixture::build(img));
        EXPECT_EQ(p.grey_map[1], (59 * 20 + 11 * 10 + 30 * 30) / 100);
        EXPECT_EQ(p.grey_map[2], 150);
        EXPECT_EQ(p.grey_map[3], 100);
    }
    // 32-bit: the fourth byte is dropped
    img.header.color_map_entry_size = 32;
    img.color_map = {10, 20, 30, 99, 0, 255, 0, 99, 100, 100, 100, 99};
    {
        OpenPicture p(fixture::build(img));
        EXPECT_EQ(p.grey_map[1], 21);
        EXPECT_EQ(p.grey_map[2], 150);
        EXPECT_EQ(p.grey_map[3], 100);
        Bytes row = next_grey_row(p, plain_output(p));
        EXPECT_EQ(row, (Bytes{0, 21, 150, 100}));
    }
}

TEST(PictureGreyMap, BrightnessIsAppliedAndClamped) {
    fixture::Image img = image_with_data(1, 8, 3, 1, {0, 1, 2});
    img.header.color_map_type = 1;
    img.header.color_map_length = 3;
    img.header.color_map_entry_size = 24;
    img.color_map = {100, 100, 100, 250, 250, 250, 5, 5, 5};
    ToneSettings up;
    up.brightness = 40;
    OpenPicture bright(fixture::build(img), up);
    EXPECT_EQ(bright.grey_map[0], 140);
    EXPECT_EQ(bright.grey_map[1], 255);
    ToneSettings down;
    down.brightness = -40;
    OpenPicture dark(fixture::build(img), down);
    EXPECT_EQ(dark.grey_map[0], 60);
    EXPECT_EQ(dark.grey_map[2], 0);
}

TEST(PictureGreyMap, EntriesPastTheTableAreReadAndDropped) {
    // origin 1000 and 100 entries: 24 land in the table, 76 are dropped, and
    // the image data is still found behind the whole map
    fixture::Image img = image_with_data(1, 8, 2, 1, {0, 0});
    img.header.color_map_type = 1;
    img.header.color_map_origin = 1000;
    img.header.color_map_length = 100;
    img.header.color_map_entry_size = 24;
    for (int k = 0; k < 100; ++k) img.color_map.insert(img.color_map.end(), {uint8_t(k), uint8_t(k), uint8_t(k)});
    img.image_data = {0xE8 & 0xFF, 7};
    OpenPicture p(fixture::build(img));
    ASSERT_EQ(p.kind, PixelKind::mapped);
    EXPECT_EQ(p.grey_map[1000], 0);
    EXPECT_EQ(p.grey_map[1023], 23);
    EXPECT_EQ(p.data_start, 18u + 300u);

    // the largest origin and length: nothing is written outside the table
    img.header.color_map_origin = 65535;
    img.header.color_map_length = 65535;
    img.header.color_map_entry_size = 32;
    img.color_map.clear();
    OpenPicture q(fixture::build(img));
    EXPECT_EQ(q.kind, PixelKind::mapped);
    for (uint16_t v : q.grey_map) ASSERT_EQ(v, 0);
}

TEST(PictureGreyMap, MapCutShortReadsAsWhite) {
    fixture::Image img = image_with_data(1, 8, 1, 1, {});
    img.header.color_map_type = 1;
    img.header.color_map_length = 4;
    img.header.color_map_entry_size = 24;
    img.color_map = {0, 0, 0, 9};   // one entry and one byte of the next
    OpenPicture p(fixture::build(img));
    ASSERT_EQ(p.kind, PixelKind::mapped);
    EXPECT_EQ(p.grey_map[0], 0);
    EXPECT_EQ(p.grey_map[1], (59 * 255 + 11 * 9 + 30 * 255) / 100);
    EXPECT_EQ(p.grey_map[2], 255);
    EXPECT_EQ(p.grey_map[3], 255);
    // the missing pixel takes GreyMap[255], which the map does not cover
    EXPECT_EQ(next_grey_row(p, plain_output(p)), Bytes{0});
}

TEST(PictureWidenPrint, RoundedWidthsExceptEntry12) {
    for (int i = 0; i < 32; ++i) {
        int rounded = static_cast<int>(std::lround(255.0 * i / 31.0));
        EXPECT_EQ(widen5_print(i), i == 12 ? 97 : rounded) << i;
    }
}

TEST(PicturePixelRows, ColourPixelsOfEachKind) {
    struct Case {
        uint8_t depth;
        Bytes data;
        int blue, green, red, grey;
    };
    const Case cases[] = {
        {16, {0xFF, 0x7F}, 255, 255, 255, 255}, {16, {0xFF, 0xFF}, 255, 255, 255, 255},   // bit 15 is ignored
        {16, {0x1F, 0x00}, 255, 0, 0, 28},      {15, {0xE0, 0x03}, 0, 255, 0, 150},
        {16, {0x00, 0x7C}, 0, 0, 255, 76},      {24, {10, 20, 30}, 10, 20, 30, 21},
        {32, {10, 20, 30, 40}, 10, 20, 30, 21},
    };
    for (const Case& c : cases) {
        OpenPicture p(fixture::build(image_with_data(2, c.depth, 1, 1, c.data)));
        const uint8_t* px = read_pixel_row(p.rows);
        EXPECT_EQ(Bytes(px, px + p.rows.row.size()), c.data) << int(c.depth);   // the pixel as stored
        int red = -1, green = -1, blue = -1;
        pixel_rgb(p.kind, px, red, green, blue);
        EXPECT_EQ(blue, c.blue) << int(c.depth);
        EXPECT_EQ(green, c.green) << int(c.depth);
        EXPECT_EQ(red, c.red) << int(c.depth);
        EXPECT_EQ(grey_level(red, green, blue), c.grey) << int(c.depth);
        EXPECT_EQ(p.position(), 18u + c.data.size()) << int(c.depth);
        // the output byte of the identity tone is that grey level
        uint8_t out = 0;
        grey_row(p.kind, px, plain_output(p), &out, 1);
        EXPECT_EQ(out, c.grey) << int(c.depth);
    }
}

TEST(PicturePixelRows, RightToLeftRowsComeLeftmostFirst) {
    // the same picture stored with descriptor bit 4 clear and set: every row
    // of the second is the first's turned round, pixel by pixel, and both
    // leave the stream and the packet in the same place
    struct Case {
        uint8_t type, depth;
    };
    const Case cases[] = {{2, 24}, {2, 16}, {2, 32}, {3, 8}, {1, 8}, {10, 24}, {10, 16}, {11, 8}, {9, 8}};
    for (const Case& c : cases) {
        const uint16_t width = 7, height = 5;
        const bool mapped = c.type == 1 || c.type == 9;
        const uint32_t bpp = mapped ? 1 : (c.depth + 7u) / 8u;
        const Bytes px = fixture::photo_pixels(width, height, bpp, 9);
        fixture::Image img = image_with_data(c.type, c.depth, width, height,
                                             c.type >= 9 ? fixture::rle_encode(px, width, height, bpp, false) : px);
        if (mapped) {
            img.header.color_map_length = 256;
            img.header.color_map_entry_size = 24;
            for (int i = 0; i < 256; ++i) img.color_map.insert(img.color_map.end(), {uint8_t(i), uint8_t(3 * i), 1});
        }
        const Bytes left_file = fixture::build(img);
        img.header.image_descriptor = 0x10;
        const Bytes right_file = fixture::build(img);
        OpenPicture left(left_file), right(right_file), left_direct(left_file), right_direct(right_file);
        const GreyOutput out = plain_output(left);
        for (uint32_t y = 0; y < height; ++y) {
            SCOPED_TRACE("type " + std::to_string(c.type) + "/" + std::to_string(c.depth) + " row " +
                         std::to_string(y));
            const uint8_t* l = read_pixel_row(left.rows);
            const uint8_t* r = read_pixel_row(right.rows);
            for (uint32_t x = 0; x < width; ++x)
                ASSERT_TRUE(std::equal(l + size_t(x) * bpp, l + size_t(x + 1) * bpp, r + size_t(width - 1 - x) * bpp));
            Bytes grey = next_direct_row(left_direct, out);
            std::reverse(grey.begin(), grey.end());
            EXPECT_EQ(next_direct_row(right_direct, out), grey);
            EXPECT_EQ(left.position(), right.position());
            EXPECT_EQ(right_direct.position(), right.position());
            EXPECT_EQ(right_direct.rows.reader.carry.pending, right.rows.reader.carry.pending);
        }
    }
}

TEST(PicturePixelRows, RunPacketContinuesIntoTheNextScanLine) {
    // width 10: a raw packet of 5, then a run of 20 that starts 5 pixels
    // before the end of the first line; the next header follows the run
    Bytes data = {0x04, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 0x80 | 19, 50, 50, 50, 0x81, 90, 90, 90};
    OpenPicture p(fixture::build(image_with_data(10, 24, 10, 3, data)));
    OpenPicture q(fixture::build(image_with_data(10, 24, 10, 3, data)));
    ASSERT_EQ(p.kind, PixelKind::rgb24);
    GreyOutput out = plain_output(p);
    EXPECT_EQ(next_row_both_ways(p, q, out), (Bytes{1, 2, 3, 4, 5, 50, 50, 50, 50, 50}));
    EXPECT_EQ(next_row_both_ways(p, q, out), (Bytes{50, 50, 50, 50, 50, 50, 50, 50, 50, 50}));
    EXPECT_EQ(next_row_both_ways(p, q, out), (Bytes{50, 50, 50, 50, 50, 90, 90, 255, 255, 255}));
}

TEST(PicturePixelRows, RawPacketContinuesIntoTheNextScanLine) {
    // width 4, 8-bit grey: a raw packet of 6 crosses the line end
    Bytes data = {0x05, 10, 11, 12, 13, 14, 15, 0x81, 77};
    OpenPicture p(fixture::build(image_with_data(11, 8, 4, 2, data)));
    OpenPicture q(fixture::build(image_with_data(11, 8, 4, 2, data)));
    GreyOutput out = plain_output(p);
    EXPECT_EQ(next_row_both_ways(p, q, out), (Bytes{10, 11, 12, 13}));
    EXPECT_EQ(next_row_both_ways(p, q, out), (Bytes{14, 15, 77, 77}));
}

TEST(PicturePixelRows, RestartStartsAFreshPacketAtTheImageData) {
    Bytes data = {0x82, 9, 0x00, 4};
    OpenPicture p(fixture::build(image_with_data(11, 8, 2, 2, data)));
    GreyOutput out = plain_output(p);
    EXPECT_EQ(next_grey_row(p, out), (Bytes{9, 9}));   // the run is not finished
    p.restart();
    EXPECT_EQ(next_grey_row(p, out), (Bytes{9, 9}));
    EXPECT_EQ(next_grey_row(p, out), (Bytes{9, 4}));
    p.restart();
    EXPECT_EQ(next_direct_row(p, out), (Bytes{9, 9}));
    EXPECT_EQ(next_direct_row(p, out), (Bytes{9, 4}));
}

TEST(PicturePixelRows, DataEndingAnywhereReadsAs255) {
    // uncompressed 24-bit, cut inside the second pixel
    const Bytes raw_file = fixture::build(image_with_data(2, 24, 3, 1, {0, 0, 0, 7}));
    OpenPicture raw(raw_file), raw2(raw_file);
    const uint8_t* px = read_pixel_row(raw.rows);
    EXPECT_EQ(Bytes(px, px + 9), (Bytes{0, 0, 0, 7, 255, 255, 255, 255, 255}));
    raw.restart();
    EXPECT_EQ(next_row_both_ways(raw, raw2, plain_output(raw)), (Bytes{0, (59 * 255 + 30 * 255 + 11 * 7) / 100, 255}));
    // run-length, cut after a header byte: the header 255 is a run of 128 white pixels
    const Bytes rle_file = fixture::build(image_with_data(10, 16, 3, 2, {0x00, 0x00, 0x00, 0x00}));
    OpenPicture rle(rle_file), rle2(rle_file);
    EXPECT_EQ(next_row_both_ways(rle, rle2, plain_output(rle)), (Bytes{0, 255, 255}));
    EXPECT_EQ(next_row_both_ways(rle, rle2, plain_output(rle)), (Bytes{255, 255, 255}));
    // with negative, the missing bytes come out black
    ToneSettings neg;
    neg.negative = true;
    const Bytes grey_file = fixture::build(image_with_data(3, 8, 4, 1, {200}));
    OpenPicture grey(grey_file, neg), grey2(grey_file, neg);
    EXPECT_EQ(next_row_both_ways(grey, grey2, plain_output(grey, neg)), (Bytes{55, 0, 0, 0}));
}

TEST(PictureGreyRow, WholeRowsMatchSinglePixelSteps) {
    // rows that straddle the input buffer's end, raw and run-length (packets
    // across scan lines), with the data ending inside a pixel: whole rows
    // (raw pixels then grey_row, and straight into output bytes) against
    // one pixel read at a time and weighed on its own
    struct Case {
        uint8_t type, depth;
    };
    const Case cases[] = {{2, 15}, {2, 24}, {2, 32}, {2, 8}, {1, 8}, {10, 16}, {10, 24}, {10, 32}, {11, 8}, {9, 8}};
    for (const Case& c : cases) {
        const uint16_t width = 1001, height = 70;
        const bool mapped = c.type == 1 || c.type == 9;
        uint32_t bpp = mapped ? 1 : (c.depth + 7u) / 8u;
        Bytes px = fixture::photo_pixels(width, height, bpp, 3);
        fixture::Image img = image_with_data(c.type, c.depth, width, height,
                                             c.type >= 9 ? fixture::rle_encode(px, width, height, bpp, false) : px);
        if (mapped) {
            img.header.color_map_type = 1;
            img.header.color_map_length = 256;
            img.header.color_map_entry_size = 24;
            for (int i = 0; i < 256; ++i) img.color_map.insert(img.color_map.end(), {uint8_t(i), uint8_t(7 * i), 9});
        }
        img.image_data.resize(img.image_data.size() - 5);
        Bytes file = fixture::build(img);
        ToneSettings tone;
        tone.brightness = -13;
        tone.negative = true;
        GammaTable gamma;
        build_gamma_table(0.7f, gamma);
        OpenPicture fast(file, tone), direct(file, tone), slow(file, tone);
        GreyOutput out;
        build_grey_output(tone, gamma, fast.grey_map, out);
        const uint32_t size = pixel_kind_bytes(slow.kind);
        Bytes pixel(size);
        for (uint32_t y = 0; y < height; ++y) {
            const Bytes row = next_grey_row(fast, out);
            const Bytes direct_row = next_direct_row(direct, out);
            ASSERT_EQ(row, direct_row) << "type " << int(c.type) << "/" << int(c.depth) << " row " << y;
            for (uint32_t x = 0; x < width; ++x) {
                ASSERT_EQ(read_line(slow.rows.reader, pixel.data(), 1), Status::ok);
                int s;
                if (slow.kind == PixelKind::grey || slow.kind == PixelKind::mapped) {
                    s = pixel_value(slow.kind, pixel.data(), slow.grey_map);
                } else {
                    int red, green, blue;
                    pixel_rgb(slow.kind, pixel.data(), red, green, blue);
                    s = clamp_sample(grey_level(red, green, blue) - 13);
                }
                s = 255 - s;
                ASSERT_EQ(row[x], gamma[s]) << "type " << int(c.type) << "/" << int(c.depth) << " at " << x << "," << y;
                ASSERT_TRUE(std::equal(pixel.begin(), pixel.end(), fast.rows.row.begin() + size_t(x) * size))
                    << "type " << int(c.type) << " at " << x << "," << y;
            }
            ASSERT_EQ(fast.position(), slow.position()) << "type " << int(c.type) << " row " << y;
            ASSERT_EQ(direct.position(), slow.position()) << "type " << int(c.type) << " row " << y;
            ASSERT_EQ(fast.rows.reader.carry.pending, slow.rows.reader.carry.pending);
            ASSERT_EQ(direct.rows.reader.carry.pending, slow.rows.reader.carry.pending);
        }
    }
}

TEST(PictureGreyRow, ToneOrderForEachKind) {
    ToneSettings tone;
    tone.brightness = 40;
    tone.negative = true;
    GammaTable gamma;
    build_gamma_table(0.5f, gamma);
    auto output_of = [&](const OpenPicture& p) {
        GreyOutput out;
        build_grey_output(tone, gamma, p.grey_map, out);
        return out;
    };

    // grey bytes: no brightness, then negative and gamma
    OpenPicture grey(fixture::build(image_with_data(3, 8, 3, 1, {0, 100, 255})), tone);
    EXPECT_EQ(next_grey_row(grey, output_of(grey)),
              (Bytes{uint8_t(gamma[255]), uint8_t(gamma[155]), uint8_t(gamma[0])}));

    // colour: grey level, brightness, clamp, negative, gamma
    OpenPicture colour(fixture::build(image_with_data(2, 24, 2, 1, {100, 100, 100, 250, 250, 250})), tone);
    EXPECT_EQ(next_grey_row(colour, output_of(colour)), (Bytes{uint8_t(gamma[255 - 140]), uint8_t(gamma[0])}));

    // mapped: the brightness is inside the grey map; negative still applies
    fixture::Image img = image_with_data(1, 8, 1, 1, {0});
    img.header.color_map_type = 1;
    img.header.color_map_length = 1;
    img.header.color_map_entry_size = 24;
    img.color_map = {100, 100, 100};
    OpenPicture mapped(fixture::build(img), tone);
    EXPECT_EQ(next_grey_row(mapped, output_of(mapped)), Bytes{uint8_t(gamma[255 - 140])});
}

TEST(PictureGammaTable, Examples) {
    GammaTable t;
    build_gamma_table(0.5f, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[64], 127);
    EXPECT_EQ(t[255], 255);
    build_gamma_table(2.0f, t);
    EXPECT_EQ(t[128], 64);
    EXPECT_EQ(t[255], 255);
    // gamma 1 truncates products that fall a hair below an integer
    build_gamma_table(1.0f, t);
    EXPECT_EQ(t[32], 32);
    EXPECT_EQ(t[33], 32);
    EXPECT_EQ(t[255], 255);
}

TEST(PictureGammaTable, ZeroAndNegativeGammaStayInRange) {
    GammaTable t;
    build_gamma_table(0.0f, t);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], 255) << i;
    for (float g : {-0.5f, -3.0f, -1e30f}) {
        build_gamma_table(g, t);
        EXPECT_EQ(t[0], 255);   // the pole
        for (int i = 1; i < 256; ++i) EXPECT_EQ(t[i], 255) << g << " " << i;
    }
    build_gamma_table(1e30f, t);
    EXPECT_EQ(t[254], 0);
    EXPECT_EQ(t[255], 255);
    build_gamma_table(std::nanf(""), t);
    for (int i = 0; i < 255; ++i) EXPECT_LE(t[i], 255) << i;
}
