// Pictures written by the picture writer, for every pixel kind, map entry
// size, corner and raw/run-length form: read back by the picture reader and
// taken apart by the tests' own byte-level reading (header, image data,
// scan-line table, stamp, extension area and footer).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "lib/picture_reader.h"
#include "lib/picture_writer.h"
#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {

// One pixel format to write. base_type is the image type of the uncompressed form; run-length
// files are expected to carry the same value plus 8, so no separate rows exist for them.
struct KindCase {
    const char* name;
    uint8_t base_type;   // 1, 2 or 3
    uint8_t depth;
    uint8_t entry_size;   // colour map entry bits (mapped only)
    uint8_t attribute_bits;
    PixelKind kind;
};

// Other tests pick rows by position: KINDS[4] is grey8 and KINDS[7] is rgb24. Inserting a row
// before those changes what these tests write, so new kinds belong at the end.
const KindCase KINDS[] = {
    {"mapped_e15", 1, 8, 15, 0, PixelKind::mapped}, {"mapped_e16", 1, 8, 16, 0, PixelKind::mapped},
    {"mapped_e24", 1, 8, 24, 0, PixelKind::mapped}, {"mapped_e32", 1, 8, 32, 0, PixelKind::mapped},
    {"grey8", 3, 8, 0, 0, PixelKind::grey},         {"rgb555_d15", 2, 15, 0, 0, PixelKind::rgb555},
    {"rgb555_d16", 2, 16, 0, 1, PixelKind::rgb555}, {"rgb24", 2, 24, 0, 0, PixelKind::rgb24},
    {"rgba32", 2, 32, 0, 8, PixelKind::rgba32},
};

// The fields of a picture of a kind: a 40-entry map from index 7 on for
// mapped pictures, an ID with a zero byte in it.
PictureFields fields_for(const KindCase& k, uint16_t width, uint16_t height) {
    PictureFields f;
    ImageHeader& h = f.header;
    h.image_type = k.base_type;
    h.pixel_depth = k.depth;
    // Only the attribute bits go in here. The corner is chosen through PictureWriteOptions, and
    // the writer has to merge its bits into the descriptor byte.
    h.image_descriptor = k.attribute_bits;
    h.width = width;
    h.height = height;
    h.x_origin = 12;
    h.y_origin = 34;
    // The zero in the middle shows up any code that treats the ID as a C string: it would keep two
    // bytes instead of the four declared in id_length.
    f.image_id = {'p', 'i', 0, 'c'};
    h.id_length = 4;
    if (k.base_type == 1) {
        h.color_map_type = 1;
        h.color_map_origin = 7;
        h.color_map_length = 40;
        h.color_map_entry_size = k.entry_size;
        // Entry bits are rounded up to whole bytes: 15 bits give (15 + 7) / 8 = 2 bytes, so 80
        // bytes for the map, while 24 bits give 120.
        f.color_map.resize(size_t(40) * ((k.entry_size + 7) / 8));
        // The multiplier is odd, so the values modulo 256 do not repeat within the 160 bytes of
        // the largest map. A shifted or swapped entry therefore can't compare equal by chance.
        for (size_t i = 0; i < f.color_map.size(); ++i) f.color_map[i] = uint8_t(i * 37 + 5);
    }
    return f;
}

// Rows top-down in the row layout (photo-like, so runs occur).
std::vector<Bytes> make_rows(uint32_t width, uint32_t height, uint32_t bpp) {
    const Bytes px = fixture::photo_pixels(width, height, bpp, 7);
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y)
        rows.emplace_back(px.begin() + size_t(y) * width * bpp, px.begin() + size_t(y + 1) * width * bpp);
    return rows;
}

// What the file must store: lines in storage order, pixels in stored order,
// R,G,B(,A) as B,G,R(,A).
Bytes expected_stored(const std::vector<Bytes>& rows, uint32_t bpp, bool bottom_up, bool right_to_left) {
    Bytes out;
    const size_t height = rows.size();
    for (size_t s = 0; s < height; ++s) {
        const Bytes& row = rows[bottom_up ? height - 1 - s : s];
        const size_t width = row.size() / bpp;
        for (size_t i = 0; i < width; ++i) {
            // For right-to-left storage the pixels are mirrored but the bytes inside each pixel
            // are not: with 131 pixels, i = 0 copies pixel 130 as a whole.
            const uint8_t* p = row.data() + (right_to_left ? width - 1 - i : i) * bpp;
            uint8_t px[4];
            std::memcpy(px, p, bpp);
            // One- and two-byte pixels are stored as they come. From three bytes on, the first and
            // third change places and a fourth stays last.
            if (bpp >= 3) std::swap(px[0], px[2]);
            out.insert(out.end(), px, px + bpp);
        }
    }
    return out;
}

// Runs the full call order: open, one write per row, finish, and only then reads the file back.
// Rows go in top-down whatever corner is chosen. The checks are EXPECT because ASSERT can't be
// used in a function that returns a value.
Bytes write_picture(const PictureFields& f, const PictureWriteOptions& o, const std::vector<Bytes>& rows) {
    ByteFile file;
    PictureWriter w;
    EXPECT_EQ(picture_writer_open(w, file.f, f, o), Status::ok);
    for (const Bytes& r : rows) EXPECT_EQ(picture_write_row(w, r.data()), Status::ok);
    EXPECT_EQ(picture_writer_finish(w), Status::ok);
    return contents(file.f);
}

using RoundTrip = std::tuple<KindCase, int, bool>;   // kind, corner bits (0-3), run-length

// Nine kinds, four corners and two forms give 72 cases. Bit 0 of the corner number means
// right-to-left and bit 1 means the top line is stored first.
class PictureRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PictureRoundTrip, ReaderAndByteLayoutAgree) {
    const auto& [k, corner, rle] = GetParam();
    const uint16_t W = 131, H = 129;   // large enough for a stamp, not a multiple of 64
    const bool right_to_left = corner & 1, top = corner & 2;
    PictureFields f = fields_for(k, W, H);
    PictureWriteOptions o;
    o.rle = rle;
    o.bottom_up = !top;
    o.right_to_left = right_to_left;
    const uint32_t bpp = pixel_kind_bytes(k.kind);
    const std::vector<Bytes> rows = make_rows(W, H, bpp);
    // The whole file is taken as bytes, so the reader below works on a fresh copy and shares no
    // state with the writer.
    const Bytes file = write_picture(f, o, rows);

    // The picture reader gives back every row and the fields.
    ByteFile in(file);
    PictureReader r;
    ASSERT_EQ(picture_open(r, in.f), Status::ok);
    EXPECT_EQ(r.info.kind, k.kind);
    EXPECT_EQ(r.info.width, W);
    EXPECT_EQ(r.info.height, H);
    EXPECT_TRUE(r.notices.empty());
    Bytes row(r.info.row_bytes);
    for (uint32_t y = 0; y < H; ++y) {
        // ASSERT stops at the first wrong row, since each later row depends on the reader's
        // position after this one.
        ASSERT_EQ(picture_read_row(r, row.data()), Status::ok) << "row " << y;
        ASSERT_EQ(row, rows[y]) << "row " << y;
    }
    // One read past the last row must report the end of the picture, not run on into the trailer
    // that follows the image data.
    EXPECT_EQ(picture_read_row(r, row.data()), Status::all_rows_read);
    EXPECT_EQ(r.fields.image_id, f.image_id);
    EXPECT_EQ(r.fields.color_map, f.color_map);
    EXPECT_EQ(r.fields.header.color_map_origin, f.header.color_map_origin);
    EXPECT_EQ(r.fields.header.x_origin, 12);
    EXPECT_EQ(r.fields.header.y_origin, 34);
    EXPECT_TRUE(r.fields.format_2 && r.fields.has_extension && r.fields.had_stamp && r.fields.had_scan_line_table);

    // The bytes themselves, read without the library.
    EXPECT_EQ(file[2], k.base_type + (rle ? 8 : 0));
    // Bit 0x10 marks right-to-left and 0x20 top-first. Corner 3 of rgba32 therefore gives 0x08 |
    // 0x10 | 0x20 = 0x38.
    EXPECT_EQ(file[17], k.attribute_bits | (right_to_left ? 0x10 : 0) | (top ? 0x20 : 0));
    EXPECT_EQ(file[0], 4);
    // Image data follows the 18-byte header, the 4-byte ID and the map: 22 for an unmapped
    // picture, 18 + 4 + 120 = 142 for mapped_e24.
    const uint32_t data_at = 18 + 4 + uint32_t(f.color_map.size());
    const Bytes stored = expected_stored(rows, bpp, !top, right_to_left);
    // This runs to the end of the file, trailer included, so the decoder has to stop by pixel
    // count and the raw branch cuts the data to the expected size.
    const Bytes rest(file.begin() + data_at, file.end());
    Bytes pixels;
    if (rle) {
        ASSERT_TRUE(fixture::rle_decode(rest, W, H, bpp, pixels));
    } else {
        pixels.assign(rest.begin(), rest.begin() + stored.size());
    }
    EXPECT_EQ(pixels, stored);

    // Footer, extension area and the tables it points at.
    const size_t end = file.size();
    // The signature's 17 characters sit just before the file's last byte, which is left out of the
    // comparison.
    EXPECT_EQ(std::string(file.end() - 18, file.end() - 1), "KESTRALUME-XFILE.");
    // The footer takes the last 26 bytes and begins with the offset of the extension area.
    const uint32_t ext = fixture::get_u32(file, end - 26);
    // The extension area's 495 bytes must end exactly where the footer starts. This is an ASSERT
    // because the reads below index the file through ext.
    ASSERT_EQ(ext + 495 + 26, end);
    EXPECT_EQ(fixture::get_u16(file, ext), 495);
    const uint32_t stamp_at = fixture::get_u32(file, ext + 486);
    const uint32_t table_at = fixture::get_u32(file, ext + 490);
    ASSERT_NE(table_at, 0u);
    // The table holds one four-byte offset per line in storage order, so entry s is compared with
    // line s of stored, not with rows[s].
    for (uint32_t s = 0; s < H; ++s) {
        const uint32_t line_at = fixture::get_u32(file, table_at + 4 * s);
        const Bytes want(stored.begin() + size_t(s) * W * bpp, stored.begin() + size_t(s + 1) * W * bpp);
        Bytes got;
        if (rle) {
            // Decoding a single line from its own offset works only if a packet starts there, so
            // this also proves that no packet crosses a line end.
            ASSERT_TRUE(fixture::rle_decode(Bytes(file.begin() + line_at, file.end()), W, 1, bpp, got));
        } else {
            got.assign(file.begin() + line_at, file.begin() + line_at + W * bpp);
        }
        ASSERT_EQ(got, want) << "scan-line table entry " << s;
    }
    // The stamp: 64 x 64 stored pixels, picked from the stored lines.
    ASSERT_NE(stamp_at, 0u);
    // Two size bytes come first, which is why the stamp's pixels are looked up from stamp_at + 2.
    EXPECT_EQ(file[stamp_at], 64);
    EXPECT_EQ(file[stamp_at + 1], 64);
    // With W = 131 the step is 2 and the first column is 3 / 2 + 1 = 2, so the last one is 2 + 63
    // * 2 = 128. Rows get no half step: H = 129 gives first row 0 and last row 126.
    const uint32_t col_step = W / 64, first_col = (W % 64) / 2 + col_step / 2;
    const uint32_t row_step = H / 64, first_row = (H % 64) / 2;
    for (uint32_t j = 0; j < 64; ++j) {
        for (uint32_t i = 0; i < 64; ++i) {
            // The source is the stored data, so the stamp shares the picture's line order, pixel
            // order and byte order.
            const size_t from = (size_t(first_row + j * row_step) * W + first_col + i * col_step) * bpp;
            const size_t to = stamp_at + 2 + (size_t(j) * 64 + i) * bpp;
            ASSERT_TRUE(std::equal(stored.begin() + from, stored.begin() + from + bpp, file.begin() + to))
                << "stamp pixel " << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindCornerAndForm, PictureRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(KINDS), ::testing::Values(0, 1, 2, 3),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, as in mapped_e15_corner0_rle.
                             return std::string(std::get<0>(p.param).name) + "_corner" +
                                    std::to_string(std::get<1>(p.param)) + (std::get<2>(p.param) ? "_rle" : "_raw");
                         });

// The old format: header, ID, map and image data, nothing after them.
TEST(PictureWriter, WithoutTrailerTheFileEndsWithTheImageData) {
    for (bool bottom_up : {false, true}) {
        PictureFields f = fields_for(KINDS[7], 20, 3);
        PictureWriteOptions o;
        o.extended = false;
        o.bottom_up = bottom_up;
        const auto rows = make_rows(20, 3, 3);
        const Bytes file = write_picture(f, o, rows);
        // Header 18, ID 4 and 180 bytes of pixels make 202; a single trailer byte would break the
        // equality.
        EXPECT_EQ(file.size(), 18u + 4 + 20 * 3 * 3);
        EXPECT_EQ(Bytes(file.begin() + 22, file.end()), expected_stored(rows, 3, bottom_up, false));
    }
}

// A picture below 128 x 128 gets no stamp; the rest of the trailer is there.
TEST(PictureWriter, SmallPictureHasNoStamp) {
    // Only the width is under the limit, by one pixel, so this shows that a tall picture doesn't
    // make up for a narrow one.
    const Bytes file = write_picture(fields_for(KINDS[4], 127, 200), {}, make_rows(127, 200, 1));
    const uint32_t ext = fixture::get_u32(file, file.size() - 26);
    // An offset of zero stands for an absent stamp, while the scan-line table beside it must still
    // be present.
    EXPECT_EQ(fixture::get_u32(file, ext + 486), 0u);
    EXPECT_NE(fixture::get_u32(file, ext + 490), 0u);
}

// Covers both directions with a picture of two rows: finishing after one, and offering a third.
// Each needs its own writer, because a writer that has failed accepts nothing more.
TEST(PictureWriter, RowCountIsEnforced) {
    const PictureFields f = fields_for(KINDS[4], 5, 2);
    const Bytes row(5, 9);
    {
        ByteFile file;
        PictureWriter w;
        ASSERT_EQ(picture_writer_open(w, file.f, f, {}), Status::ok);
        ASSERT_EQ(picture_write_row(w, row.data()), Status::ok);
        EXPECT_EQ(picture_writer_finish(w), Status::too_few_rows);
    }
    ByteFile file;
    PictureWriter w;
    ASSERT_EQ(picture_writer_open(w, file.f, f, {}), Status::ok);
    ASSERT_EQ(picture_write_row(w, row.data()), Status::ok);
    ASSERT_EQ(picture_write_row(w, row.data()), Status::ok);
    EXPECT_EQ(picture_write_row(w, row.data()), Status::too_many_rows);
    EXPECT_EQ(picture_writer_finish(w), Status::write_failed);   // refuses after a failure
}

// A device that takes no bytes (made here, like the machine's full device):
// the writer reports write_failed and refuses everything after.
TEST(PictureWriter, FullDeviceFailsTheWrite) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/picture_full_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string node = std::string(dir) + "/full";
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
    FILE* out = std::fopen(node.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Without buffering, the first write reaches the device inside picture_writer_open. With a
    // buffer, the error could stay hidden until a later flush.
    std::setvbuf(out, nullptr, _IONBF, 0);
    {
        PictureWriter w;
        const Status open = picture_writer_open(w, out, fields_for(KINDS[7], 10, 10), {});
        EXPECT_EQ(open, Status::write_failed);
        // Ten rgb24 pixels take 30 bytes, so the row itself is valid and only the earlier failure
        // can cause the refusal.
        const Bytes row(30, 1);
        EXPECT_EQ(picture_write_row(w, row.data()), Status::write_failed);
        EXPECT_EQ(picture_writer_finish(w), Status::write_failed);
    }
    std::fclose(out);
    // The node goes before the directory, because rmdir removes only empty directories.
    unlink(node.c_str());
    rmdir(dir);
}

TEST(PictureWriter, HeadersItCannotWriteAreRefused) {
    struct Bad {
        const char* name;
        uint8_t type, depth, entry_size;
        uint16_t map_length;
        // Kept apart from map_length so that a case can declare more entries than it supplies.
        size_t map_bytes;
        Status status;
    };
    // Each mapped case breaks one thing. Four entries of 8 bits with 4 bytes agree in size,
    // leaving the entry size at fault; four entries of 24 bits need 12 bytes but get 9.
    const Bad cases[] = {
        {"no image", 0, 8, 0, 0, 0, Status::not_a_picture},
        {"application type", 130, 8, 0, 0, 0, Status::not_a_picture},
        {"true colour of 12 bits", 2, 12, 0, 0, 0, Status::unsupported_pixel},
        {"grey of 16 bits", 3, 16, 0, 0, 0, Status::unsupported_pixel},
        {"mapped without a map", 1, 8, 24, 0, 0, Status::bad_color_map},
        {"map entries of 8 bits", 1, 8, 8, 4, 4, Status::bad_color_map},
        {"map shorter than declared", 1, 8, 24, 4, 9, Status::bad_color_map},
    };
    for (const Bad& c : cases) {
        PictureFields f;
        f.header.image_type = c.type;
        f.header.pixel_depth = c.depth;
        f.header.width = f.header.height = 2;
        f.header.color_map_length = c.map_length;
        f.header.color_map_entry_size = c.entry_size;
        f.color_map.resize(c.map_bytes);
        ByteFile file;
        PictureWriter w;
        EXPECT_EQ(picture_writer_open(w, file.f, f, {}), c.status) << c.name;
        // Refusal has to come before the first byte is written, so a rejected picture leaves the
        // file empty.
        EXPECT_TRUE(contents(file.f).empty()) << c.name;
    }
}

}   // namespace
