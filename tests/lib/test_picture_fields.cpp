// The field record's byte form: a full record (read from a format-2.0
// file) comes back field for field and writes the same file again; any
// malformed blob is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/picture_fields.h"
#include "lib/picture_reader.h"
#include "lib/picture_writer.h"
#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A bottom-up run-length 24-bit file with every trailer section.
Bytes full_file() {
    fixture::Image img = fixture::make_image(10, 24, 140, 130);
    img.id = {'a', 0, 'b'};
    img.header.x_origin = 5;
    img.trailer = fixture::full_trailer(img);
    return fixture::build(img);
}

PictureFields fields_of(const Bytes& file, std::vector<Bytes>* rows = nullptr) {
    ByteFile in(file);
    PictureReader r;
    EXPECT_EQ(picture_open(r, in.f), Status::ok);
    if (rows) {
        Bytes row(r.info.row_bytes);
        rows->clear();
        for (uint32_t y = 0; y < r.info.height; ++y) {
            EXPECT_EQ(picture_read_row(r, row.data()), Status::ok);
            rows->push_back(row);
        }
    }
    return r.fields;
}

// The record's bytes with the file-position fields cleared, for comparing
// records of two files.
Bytes without_offsets(PictureFields f) {
    f.ext.color_correction_offset = f.ext.postage_stamp_offset = f.ext.scan_line_offset = 0;
    Bytes b;
    EXPECT_EQ(fields_to_bytes(f, b), Status::ok);
    return b;
}

TEST(PictureFields, BytesCarryEveryField) {
    const PictureFields f = fields_of(full_file());
    Bytes blob;
    ASSERT_EQ(fields_to_bytes(f, blob), Status::ok);
    PictureFields back;
    ASSERT_EQ(fields_from_bytes(blob.data(), blob.size(), back), Status::ok);
    Bytes again;
    ASSERT_EQ(fields_to_bytes(back, again), Status::ok);
    EXPECT_EQ(again, blob);
    EXPECT_EQ(back.image_id, (Bytes{'a', 0, 'b'}));
    EXPECT_EQ(back.header.x_origin, 5);
    EXPECT_STREQ(back.ext.author_comments[0], "Sample picture for the QLX suite.");
    EXPECT_EQ(back.ext.gamma_numerator, 22);
    ASSERT_EQ(back.developer_blocks.size(), 2u);
    EXPECT_EQ(back.developer_blocks[1].data, f.developer_blocks[1].data);
    ASSERT_TRUE(back.color_correction);
    EXPECT_EQ(std::memcmp(back.color_correction->entries, f.color_correction->entries, COLOR_CORRECTION_SIZE), 0);
    EXPECT_EQ(back.stamp.pixels, f.stamp.pixels);
    EXPECT_TRUE(back.had_scan_line_table && back.had_stamp && back.format_2);
}

// File -> record -> bytes -> record -> file: the same fields and pixels,
// the stamp kept byte for byte.
TEST(PictureFields, RecordWritesTheFileAgain) {
    std::vector<Bytes> rows;
    const Bytes original = full_file();
    const PictureFields f = fields_of(original, &rows);
    Bytes blob;
    ASSERT_EQ(fields_to_bytes(f, blob), Status::ok);
    PictureFields back;
    ASSERT_EQ(fields_from_bytes(blob.data(), blob.size(), back), Status::ok);
    ByteFile out;
    PictureWriter w;
    ASSERT_EQ(picture_writer_open(w, out.f, back, picture_write_options_for(back)), Status::ok);
    for (const Bytes& r : rows) ASSERT_EQ(picture_write_row(w, r.data()), Status::ok);
    ASSERT_EQ(picture_writer_finish(w), Status::ok);
    std::vector<Bytes> rows_again;
    const PictureFields written = fields_of(contents(out.f), &rows_again);
    EXPECT_EQ(rows_again, rows);
    EXPECT_EQ(without_offsets(written), without_offsets(f));
}

// A stamp stored for one corner is not kept for another: the writer samples
// a new one from the lines as it stores them.
TEST(PictureFields, StampOfAnotherLineOrderIsMadeAfresh) {
    std::vector<Bytes> rows;
    const PictureFields f = fields_of(full_file(), &rows);
    PictureWriteOptions o = picture_write_options_for(f);
    o.bottom_up = false;
    ByteFile out;
    PictureWriter w;
    ASSERT_EQ(picture_writer_open(w, out.f, f, o), Status::ok);
    for (const Bytes& r : rows) ASSERT_EQ(picture_write_row(w, r.data()), Status::ok);
    ASSERT_EQ(picture_writer_finish(w), Status::ok);
    const PictureFields written = fields_of(contents(out.f));
    ASSERT_EQ(written.stamp.pixels.size(), f.stamp.pixels.size());
    EXPECT_NE(written.stamp.pixels, f.stamp.pixels);
    // its first row: stored line (130 % 64) / 2 = 1 of a top-down file, row 1
    const Bytes& top = rows[1];
    for (uint32_t i = 0; i < 64; ++i) {
        const size_t c = 2 * i + (140 % 64) / 2 + 1;                   // column step 2, first column 6 + 1
        EXPECT_EQ(written.stamp.pixels[i * 3], top[c * 3 + 2]) << i;   // stored blue is the row's third byte
    }
}

TEST(PictureFields, MalformedBytesAreRefused) {
    const PictureFields f = fields_of(full_file());
    Bytes blob;
    ASSERT_EQ(fields_to_bytes(f, blob), Status::ok);
    PictureFields back;
    // every cut-short blob
    for (size_t n = 0; n < blob.size(); n += (n < 700 ? 1 : 97)) {
        EXPECT_EQ(fields_from_bytes(blob.data(), n, back), Status::bad_fields) << n;
        EXPECT_TRUE(back.developer_blocks.empty() && back.image_id.empty());
    }
    const auto changed = [&](size_t at, uint8_t v) {
        Bytes b = blob;
        b[at] = v;
        return b;
    };
    Bytes longer = blob;
    longer.push_back(0);
    Bytes huge_id = blob;   // the ID length field says 4 GB
    std::memset(huge_id.data() + 4 + 1 + 18 + 1, 0xFF, 4);
    const Bytes cases[] = {
        changed(0, 'X'),             // magic
        changed(4, 2),               // version
        changed(4 + 1 + 18, 0xC0),   // unknown flags
        changed(4 + 1 + 0, 7),       // header's id_length no longer matches the ID
        longer,
        huge_id,
    };
    for (const Bytes& b : cases) EXPECT_EQ(fields_from_bytes(b.data(), b.size(), back), Status::bad_fields);
}

TEST(PictureFields, RecordsThatCannotBeCarriedAreRefused) {
    const PictureFields good = fields_of(full_file());
    PictureFields id_mismatch = good;
    id_mismatch.image_id.push_back('z');
    PictureFields map_mismatch = good;
    map_mismatch.color_map.push_back(1);
    PictureFields stamp_mismatch = good;
    stamp_mismatch.stamp.pixels.pop_back();
    PictureFields too_much = good;
    too_much.developer_blocks.push_back({7, Bytes(FIELDS_MAX_DEVELOPER_BYTES, 0)});
    for (const PictureFields* f : {&id_mismatch, &map_mismatch, &stamp_mismatch, &too_much}) {
        Bytes b;
        EXPECT_EQ(fields_to_bytes(*f, b), Status::bad_fields);
    }
}

}   // namespace
