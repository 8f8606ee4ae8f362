// create_postage_stamp: which pixels are picked, how much of the image is
// read, raw and run-length lines of any length, and its failures.
#include <gtest/gtest.h>

#include "lib/stamp.h"
#include "tests/qlxedit/test_rewrite_helpers.h"

using namespace rewrite_test;
using fixture::Image;

namespace {

// Checks the sampling arithmetic alone, without a file. The expected numbers fit one rule: a step
// is the side divided by 64, rounded down, and what is left over is split in half before the first
// pick. Columns start a further half step in. For 200 columns the step is 3, 8 are left over, and
// the first column is 4 + 1 = 5.
TEST(StampSampling, MatchesTheWorkedExamples) {
    struct Row {
        uint32_t w, h, col_step, first_col, row_step, first_row, lines;
    };
    const Row rows[] = {
        {128, 128, 2, 1, 2, 0, 128}, {640, 480, 10, 5, 7, 16, 464},     {512, 512, 8, 4, 8, 0, 512},
        {200, 130, 3, 5, 2, 1, 129}, {12000, 128, 187, 109, 2, 0, 128}, {65535, 65535, 1023, 542, 1023, 31, 65503},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        const StampSampling s = stamp_sampling(r.w, r.h);
        EXPECT_EQ(s.column_step, r.col_step);
        EXPECT_EQ(s.first_column, r.first_col);
        EXPECT_EQ(s.row_step, r.row_step);
        EXPECT_EQ(s.first_row, r.first_row);
        EXPECT_EQ(s.lines_read, r.lines);
        // 63 steps after the first column is the last pick, an index, so it must be strictly below
        // the width: 5 + 63 * 3 = 194 of 200. lines_read is a count and may equal the height, as
        // it does for 128 lines.
        EXPECT_LT(s.first_column + 63 * s.column_step, r.w);   // every picked pixel is inside the image
        EXPECT_LE(s.lines_read, r.h);
    }
}

// Pixels that name their own place: x in the first two bytes, y in the next
// (one or two bytes, as the depth allows).
Bytes coordinate_pixels(uint32_t w, uint32_t h, uint32_t b) {
    Bytes px;
    px.reserve(size_t(w) * h * b);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
            // Copies the first b bytes of v, so b must not exceed 4. With 3 bytes the high byte of
            // y is dropped and y is held modulo 256.
            px.insert(px.end(), v, v + b);
        }
    return px;
}

Image coordinate_image(uint8_t type, uint8_t depth, uint16_t w, uint16_t h) {
    Image img;
    img.header.image_type = type;
    img.header.pixel_depth = depth;
    img.header.width = w;
    img.header.height = h;
    // The id (2 bytes) and the colour map (3 entries of 4 bytes) put the pixels at 18 + 2 + 12 =
    // 32, so a reader that does not step over both picks up wrong coordinates.
    img.id = {'i', 'd'};
    img.header.color_map_length = 3;
    img.header.color_map_entry_size = 32;
    img.color_map = Bytes(12, 0x55);
    const uint32_t b = (depth + 7u) / 8u;
    Bytes px = coordinate_pixels(w, h, b);
    // The last argument keeps packets inside their lines, which the stamp maker requires;
    // crossing_rle passes false to get the opposite.
    img.image_data = type >= 9 ? fixture::rle_encode(px, w, h, b, true) : px;
    return img;
}

// 0 or -1 as the stamp maker ends, with the message the rewrite prints for
// its status (the stamp maker's own messages only).
int created(Status s, std::string& printed) {
    // Any other failing status leaves printed empty, which is why the cases of raw data cut short
    // expect -1 together with no text.
    if (s == Status::stamp_row_buffer || s == Status::stamp_rle_data || s == Status::stamp_unknown_type)
        printed = status_message(s) + "\n";
    return s == Status::ok ? 0 : -1;
}

struct Created {
    // Starts as a failure, so a create() that returns early because loading failed cannot pass for
    // a success.
    int rc = -1;
    std::string printed;
    ImageFileInfo edited;
    long position_after = 0;   // where the stamp left the input
};

// Runs the stamp maker on a file built from bytes. The edit touches just the edited copy, while
// the record as loaded is passed unchanged beside it, so tests can tell which of the two a value
// is taken from.
Created create(const Bytes& bytes, const std::function<void(ImageFileInfo&)>& edit = nullptr) {
    Created c;
    LoadedInput in;
    load_input(bytes, in);
    // A fatal assertion inside load_input returns from that function alone, so it has to be asked
    // about here before the record is used.
    if (testing::Test::HasFatalFailure()) return c;
    c.edited = in.record;
    if (edit) edit(c.edited);
    c.rc = created(create_postage_stamp(in.file, in.record, c.edited), c.printed);
    c.position_after = std::ftell(in.file);
    return c;
}

// The stamp's pixel at row r, column c, as the coordinates it holds.
std::pair<uint32_t, uint32_t> stamp_xy(const ImageFileInfo& e, uint32_t b, uint32_t r, uint32_t c) {
    // Stamp pixels lie row by row, 64 to a row and b bytes each, with no padding between rows.
    // Reading x takes two bytes, so b must be at least 2.
    const uint8_t* p = e.stamp.pixels->data() + (size_t(r) * 64 + c) * b;
    const uint32_t x = p[0] | (uint32_t(p[1]) << 8);
    const uint32_t y = b >= 4 ? p[2] | (uint32_t(p[3]) << 8) : b == 3 ? p[2] : 0;
    return {x, y};
}

struct PickCase {
    const char* name;
    uint8_t type, depth;
    uint16_t w, h;
    uint32_t first_col, col_step, first_row, row_step;
    uint32_t lines_read;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of dumping
// the struct's bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class StampPicks : public testing::TestWithParam<PickCase> {};

TEST_P(StampPicks, TakesTheEvenlySpacedPixelsAndReadsNoFurther) {
    const PickCase& k = GetParam();
    const uint32_t b = (k.depth + 7u) / 8u;
    const Image img = coordinate_image(k.type, k.depth, k.w, k.h);
    Created c = create(fixture::build(img));
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.printed, "");
    ASSERT_TRUE(c.edited.stamp.pixels);
    ASSERT_EQ(c.edited.stamp.pixels->size(), 64u * 64 * b);
    EXPECT_EQ(c.edited.stamp.width, 64);
    EXPECT_EQ(c.edited.stamp.height, 64);
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t col = 0; col < 64; ++col) {
            const auto [x, y] = stamp_xy(c.edited, b, r, col);
            // The pixel's own contents tell where it came from. In the 640 wide cases the last
            // column must hold x = 5 + 63 * 10 = 635.
            ASSERT_EQ(x, k.first_col + col * k.col_step) << "row " << r << " column " << col;
            if (b >= 3) {
                // The mask matches what coordinate_pixels could store: 16 bits of y in four-byte
                // pixels, 8 bits in three-byte ones.
                ASSERT_EQ(y, (k.first_row + r * k.row_step) & (b >= 4 ? 0xFFFFu : 0xFFu)) << "row " << r;
            }
        }
    // nothing after the lines to be read was taken from the file: run-length
    // lines are walked up to the end of the last of them, raw lines are
    // read up to the end of the last picked one
    const uint32_t start = 18 + 2 + 12;
    uint32_t end = start;
    if (k.type >= 9) {
        const Bytes px = coordinate_pixels(k.w, k.lines_read, b);
        // As no packet crosses a line end, encoding just the first lines_read lines gives the same
        // bytes as the start of the full image's data, so its size is where the walk must stop.
        end += uint32_t(fixture::rle_encode(px, k.w, k.lines_read, b, true).size());
    } else {
        // For raw640x480 that is 16 + 63 * 7 + 1 = 458 lines of 2,560 bytes, although lines_read
        // is 464.
        end += (k.first_row + 63 * k.row_step + 1) * uint32_t(k.w) * b;
    }
    EXPECT_EQ(c.position_after, long(end));
}

INSTANTIATE_TEST_SUITE_P(Pictures, StampPicks,
                         testing::Values(PickCase{"raw128", 2, 32, 128, 128, 1, 2, 0, 2, 128},
                                         PickCase{"raw640x480", 2, 32, 640, 480, 5, 10, 16, 7, 464},
                                         PickCase{"rle640x480", 10, 32, 640, 480, 5, 10, 16, 7, 464},
                                         PickCase{"raw200x130", 2, 24, 200, 130, 5, 3, 1, 2, 129},
                                         PickCase{"rle200x130", 10, 24, 200, 130, 5, 3, 1, 2, 129},
                                         // scan lines of 36,000 bytes
                                         PickCase{"raw_wide", 2, 24, 12000, 128, 109, 187, 0, 2, 128},
                                         PickCase{"rle_wide", 10, 24, 12000, 128, 109, 187, 0, 2, 128}),
                         [](const testing::TestParamInfo<PickCase>& p) { return std::string(p.param.name); });

TEST(StampCreation, SamplesTheInputsDataWhateverTheEditedIdSays) {
    const Bytes input = fixture::build(coordinate_image(2, 32, 130, 130));
    Created plain = create(input);
    // The file's id is 2 bytes long. If the data offset came from the edited length of 250,
    // reading would start 248 bytes, or 62 pixels, too late and the stamps would differ.
    Created longer = create(input, [](ImageFileInfo& e) { e.header.id_length = 250; });
    ASSERT_EQ(plain.rc, 0);
    ASSERT_EQ(longer.rc, 0);
    EXPECT_TRUE(*plain.edited.stamp.pixels == *longer.edited.stamp.pixels);
}

// A side below 128 is no error: the result is ok without a stamp, and an offset left over from
// before (1234) is cleared. One short side is enough, and a width of 0 takes the same way out.
TEST(StampCreation, TooSmallGivesNoStampAndNoOffset) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{127, 1000}, {1000, 127}, {0, 200}}) {
        Image img = fixture::make_image(2, 8, w, h);
        img.id = Bytes(10, 'z');
        Created c = create(fixture::build(img), [](ImageFileInfo& e) { e.ext.postage_stamp_offset = 1234; });
        EXPECT_EQ(c.rc, 0);
        EXPECT_EQ(c.printed, "");
        EXPECT_FALSE(c.edited.stamp.pixels);
        EXPECT_EQ(c.edited.ext.postage_stamp_offset, 0u);
    }
}

struct FailCase {
    const char* name;
    std::function<Bytes()> make;
    std::function<void(ImageFileInfo&)> edit;
    const char* printed;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

Bytes crossing_rle() {
    Image img = fixture::make_image(11, 8, 128, 128);
    img.image_data = fixture::rle_encode(fixture::photo_pixels(128, 128, 1), 128, 128, 1, false);
    return fixture::build(img);
}

Bytes cut_rle() {
    Bytes b = fixture::build(coordinate_image(10, 24, 200, 130));
    b.resize(b.size() / 2);
    return b;
}

Bytes cut_raw() {
    Bytes b = fixture::build(coordinate_image(2, 24, 200, 130));
    b.resize(18 + 14 + 200 * 3 * 100 + 7);
    return b;
}

// 640 x 480 raw: lines 0 to 463 are to be read, the last picked is 457
Bytes raw_ending_after_last_picked_line() {
    Bytes b = fixture::build(coordinate_image(2, 24, 640, 480));
    b.resize(18 + 14 + 640 * 3 * 460);
    return b;
}

// 128 x 128 grey runs, line 1 (not a picked line) ending in a packet
// that reaches into line 2
Bytes crossing_in_a_skipped_line() {
    Image img;
    img.header.image_type = 11;
    img.header.pixel_depth = 8;
    img.header.width = 128;
    img.header.height = 128;
    img.image_data = {0xFF, 1, 0xFE, 2, 0x81, 3, 0xFE, 4};
    for (int y = 3; y < 128; ++y) img.image_data.insert(img.image_data.end(), {0xFF, uint8_t(y)});
    return fixture::build(img);
}

const FailCase fail_cases[] = {
    {"packet_across_a_skipped_line", crossing_in_a_skipped_line, nullptr,
     "Error reading RLE data during stamp creation.\n"},
    {"raw_data_ends_before_the_lines_read", raw_ending_after_last_picked_line, nullptr, ""},
    {"packets_across_lines", crossing_rle, nullptr, "Error reading RLE data during stamp creation.\n"},
    {"run_length_data_cut", cut_rle, nullptr, "Error reading RLE data during stamp creation.\n"},
    {"raw_data_cut", cut_raw, nullptr, ""},
    {"unknown_type", [] { return fixture::build(coordinate_image(2, 24, 200, 130)); },
     [](ImageFileInfo& e) { e.header.image_type = 33; }, "Unknown Image Type.\n"},
    {"data_offset_past_end", [] { return fixture::build(coordinate_image(2, 24, 200, 130)); }, nullptr, ""},
};

class StampFailure : public testing::TestWithParam<FailCase> {};

TEST_P(StampFailure, FailsWithTheStampBufferHeld) {
    const FailCase& f = GetParam();
    Bytes bytes = f.make();
    // This case is picked out by name because it changes the input record, which create() gives no
    // access to.
    bool past_end = std::string(f.name) == "data_offset_past_end";
    Created c;
    if (past_end) {
        // the input record places the image data beyond the end of the file
        LoadedInput in;
        load_input(bytes, in);
        ImageFileInfo input = in.record;
        // 65,535 entries of 4 bytes place the pixels more than 262,140 bytes in, while the file
        // has 78,032 bytes.
        input.header.color_map_length = 65535;
        c.edited = in.record;
        c.rc = created(create_postage_stamp(in.file, input, c.edited), c.printed);
    } else {
        c = create(bytes, [&](ImageFileInfo& e) {
            // A non-zero offset set beforehand lets the unknown_type check below show that it was
            // reset.
            e.ext.postage_stamp_offset = 77;
            if (f.edit) f.edit(e);
        });
    }
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.printed, f.printed);
    EXPECT_TRUE(c.edited.stamp.pixels);   // so the caller reports a failed creation
    if (std::string(f.name) == "unknown_type") {
        EXPECT_EQ(c.edited.ext.postage_stamp_offset, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StampFailure, testing::ValuesIn(fail_cases),
                         [](const testing::TestParamInfo<FailCase>& p) { return std::string(p.param.name); });

// A depth of 0 gives (0 + 7) / 8 = 0 bytes a pixel. The stamp buffer must then exist but be empty,
// and the call succeeds for raw and run-length types alike, though the file holds no pixel data.
TEST(StampCreation, ZeroBitPixelsGiveAnEmptyStampWithoutCrashing) {
    for (uint8_t type : {uint8_t(2), uint8_t(10)}) {
        Image img;
        img.header.image_type = type;
        img.header.pixel_depth = 0;
        img.header.width = 300;
        img.header.height = 300;
        img.id = Bytes(10, 'z');
        Created c = create(fixture::build(img));
        EXPECT_EQ(c.rc, 0) << int(type);
        ASSERT_TRUE(c.edited.stamp.pixels);
        EXPECT_TRUE(c.edited.stamp.pixels->empty());
    }
}

TEST(StampCreation, WidePixelsOfADeclaredDepthAreCopiedWhole) {
    // a depth of 255 bits declares 32-byte pixels: the buffers follow it
    Image img;
    img.header.image_type = 3;
    img.header.pixel_depth = 255;
    img.header.width = 128;
    img.header.height = 128;
    img.image_data = Bytes(size_t(128) * 128 * 32);
    // All 32 bytes of a pixel hold its number modulo 256, so a pick from the wrong place shows in
    // its first byte: pixel 258 holds 2.
    for (size_t i = 0; i < img.image_data.size(); ++i) img.image_data[i] = uint8_t(i / 32);
    Created c = create(fixture::build(img));
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.edited.stamp.pixels->size(), 64u * 64 * 32);
    // row 1 is stored line 2, column 0 is pixel 1: pixel number 2 * 128 + 1
    EXPECT_EQ((*c.edited.stamp.pixels)[64 * 32], uint8_t(2 * 128 + 1));
}

}   // namespace
