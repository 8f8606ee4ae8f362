// libqlx's writer: every kind, layout and trailer option, through a path, a
// FILE and callbacks; each file taken apart by the tests' fixture reader
// and read back by the library.  Row conversions, fields, the stamp, the
// path output's complete-or-absent rule and the error codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/capi/capi_test_support.h"
#include "tests/support/run_program.h"

namespace {

using namespace capitest;

// Writes pictures through a path, a stream and callbacks, and checks the bytes against each other,
// against parse's view of the file and against what the reader gives back. write_picture is the
// common route: open, write all rows, finish, free the writer, then collect the output; its empty
// result marks a failed open. The tables of layouts and conversions feed that route, while the
// tests for path output, refusals and failures call the writer step by step, since they depend on
// what holds between those steps.
int64_t append(void* user, const void* buffer, size_t size) {
    Bytes& b = *static_cast<Bytes*>(user);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    b.insert(b.end(), p, p + size);
    return int64_t(size);
}

// Stands for an output that takes nothing; FailuresWhileWriting uses it to see when the error
// comes out.
int64_t refuse(void*, const void*, size_t) { return -1; }

enum class Out { path, file, callbacks };

// Writes rows (each row_bytes long) with the options to an output; the
// file's bytes, or empty after a failure (reported).
Bytes write_picture(const qlx_write_options& o, const Bytes& rows, Out out) {
    testrun::ScratchDir dir;
    const std::string path = dir.path + "/out.qlx";
    Bytes sink;
    FILE* file = nullptr;
    // Stays null if the open fails without setting it, so the Writer made from it below has
    // nothing to free.
    qlx_writer* made = nullptr;
    int status = QLX_OK;
    switch (out) {
        case Out::path:
            status = qlx_writer_open_path(&made, path.c_str(), &o);
            break;
        case Out::file:
            file = std::tmpfile();
            status = qlx_writer_open_file(&made, file, &o);
            break;
        case Out::callbacks:
            status = qlx_writer_open_callbacks(&made, append, &sink, &o);
            break;
    }
    // Takes ownership before the status is looked at, so that the early return frees the writer
    // too.
    Writer w(made);
    EXPECT_EQ(status, QLX_OK) << qlx_strerror(status);
    if (status != QLX_OK) return {};
    EXPECT_EQ(qlx_write_image(w.get(), rows.data(), rows.size()), QLX_OK) << qlx_writer_message(w.get());
    EXPECT_EQ(qlx_writer_finish(w.get()), QLX_OK) << qlx_writer_message(w.get());
    // The output is looked at after the writer has finished and gone. A path in particular holds
    // the new picture only once qlx_writer_finish has succeeded.
    w.reset();
    switch (out) {
        case Out::path:
            return testrun::read_file(path);
        case Out::file: {
            // The stream was empty at the start and the writer leaves it at the end of what it
            // wrote, so the position is the file's size.
            Bytes b(size_t(ftell(file)));
            std::rewind(file);
            EXPECT_EQ(std::fread(b.data(), 1, b.size(), file), b.size());
            // The stream remains the caller's: the writer is already freed and the file is still
            // open.
            std::fclose(file);
            return b;
        }
        default:
            return sink;
    }
}

// Bytes a pixel in the library's own row layout, looked up by the value of the QLX_KIND_ constant.
// The table depends on the order of those constants, and kind must be 0 to 4.
uint32_t own_bytes(int kind) {
    const uint32_t bytes[] = {1, 1, 2, 3, 4};
    return bytes[kind];
}

struct LayoutCase {
    const char* name;
    int kind;
    uint32_t depth;
    // Copied one by one into the write options. stamp and scan_table are requests: whether the
    // file gets them also depends on the picture's size.
    bool rle, bottom_up, right_to_left, format_2, stamp, scan_table;
    uint16_t width, height;
};

// The sizes lie on both sides of 128, the least width and height for a made stamp. The empty
// picture asks for a stamp and a scan-line table and must get neither.
const LayoutCase LAYOUTS[] = {
    {"raw 24 top-down, old format", QLX_KIND_RGB24, 24, false, false, false, false, false, false, 9, 5},
    {"rle 24 bottom-up, full trailer", QLX_KIND_RGB24, 24, true, true, false, true, true, true, 130, 129},
    {"rle 32 right to left", QLX_KIND_RGBA32, 32, true, false, true, true, false, true, 9, 5},
    {"raw 32 bottom-up right to left, stamp", QLX_KIND_RGBA32, 32, false, true, true, true, true, false, 128, 128},
    {"raw 16 bottom-up", QLX_KIND_RGB555, 16, false, true, false, true, false, true, 9, 5},
    {"rle 15", QLX_KIND_RGB555, 15, true, false, false, false, false, false, 9, 5},
    {"rle grey bottom-up", QLX_KIND_GREY, 8, true, true, false, true, false, true, 9, 5},
    {"raw grey 4-bit", QLX_KIND_GREY, 4, false, false, false, true, false, false, 9, 5},
    {"rle mapped bottom-up, stamp", QLX_KIND_MAPPED, 8, true, true, false, true, true, true, 140, 130},
    {"empty picture", QLX_KIND_RGB24, 24, true, true, false, true, true, true, 0, 0},
};

// Checks each layout in three steps: the outputs agree byte for byte, the parsed file has the
// header, map and trailer the options call for, and the reader returns the rows that went in.
TEST(QlxWriter, EveryLayoutThroughEveryOutput) {
    qlx_rgba map[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
    for (const LayoutCase& c : LAYOUTS) {
        SCOPED_TRACE(c.name);
        qlx_write_options o;
        qlx_write_options_init(&o);
        o.kind = c.kind;
        o.pixel_depth = c.depth;
        o.width = c.width;
        o.height = c.height;
        o.run_length = c.rle;
        o.bottom_up = c.bottom_up;
        o.right_to_left = c.right_to_left;
        o.format_2 = c.format_2;
        o.stamp = c.stamp;
        o.scan_line_table = c.scan_table;
        if (c.kind == QLX_KIND_MAPPED) {
            o.color_map = map;
            o.color_map_length = 4;
        }
        const uint32_t bpp = own_bytes(c.kind);
        Bytes rows = fixture::photo_pixels(c.width, c.height, bpp, 3);
        // Keeps the values to what the kind can hold, so rows can be compared byte for byte: 0 to
        // 3 for indices into the map of four, 0 to 15 for 4-bit grey.
        for (auto& v : rows) {
            if (c.kind == QLX_KIND_MAPPED) v &= 3;
            if (c.depth == 4) v &= 15;
        }
        // The second byte of each pair is the high one. Clearing its top bit, 0xFC to 0x7C for
        // example, removes the attribute bit, which a 15-bit pixel does not have.
        if (c.depth == 15)
            for (size_t i = 1; i < rows.size(); i += 2) rows[i] &= 0x7F;
        const Bytes by_path = write_picture(o, rows, Out::path);
        // From here on by_path stands for all three outputs, so the checks below need to run just
        // once.
        EXPECT_EQ(write_picture(o, rows, Out::file), by_path);
        EXPECT_EQ(write_picture(o, rows, Out::callbacks), by_path);

        // the fixture's view of the file
        const Parsed p = parse(by_path);
        const fixture::Header& h = p.header;
        // The raw image type; the run-length one is 8 higher, so an RLE mapped picture is 9 and an
        // RLE grey one 11.
        const uint8_t base = c.kind == QLX_KIND_MAPPED ? 1 : c.kind == QLX_KIND_GREY ? 3 : 2;
        EXPECT_EQ(h.image_type, c.rle ? base + 8 : base);
        EXPECT_EQ(h.pixel_depth, c.depth);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        // The number of attribute bits in the descriptor: 8 beside 24 bits of colour, 1 beside
        // 5-5-5 at 16 bits, none at 15 bits or for the other kinds.
        const uint8_t attribute = c.kind == QLX_KIND_RGBA32 ? 8 : c.depth == 16 ? 1 : 0;
        // A bottom-up, right-to-left 32-bit picture gives 8 | 0 | 0x10 = 0x18; the 0x20 bit is
        // there when the top row is stored first.
        EXPECT_EQ(h.image_descriptor, attribute | (c.bottom_up ? 0 : 0x20) | (c.right_to_left ? 0x10 : 0));
        // p.stored is in file order; own_rows undoes the direction and channel order, which brings
        // back the rows as they were given.
        EXPECT_EQ(own_rows(h, p.stored), rows);
        if (c.kind == QLX_KIND_MAPPED) {
            EXPECT_EQ(h.color_map_entry_size, 24);
            // 24-bit entries in the order blue, green, red: the red entry 255, 0, 0 is stored as
            // 0, 0, 255 and its alpha is dropped.
            EXPECT_EQ(p.color_map, (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9}));
        }
        EXPECT_EQ(p.format_2, c.format_2);
        if (c.format_2) {
            ASSERT_GT(p.extension, 0u);
            // The 495 bytes of the extension area and the 26 of the footer have to fit before
            // fixed offsets into them are read.
            ASSERT_LE(p.extension + 495 + 26, by_path.size());
            // Offsets from the start of the file, where 0 means that the part is absent.
            const uint32_t stamp = fixture::get_u32(by_path, p.extension + 486);
            const uint32_t scan = fixture::get_u32(by_path, p.extension + 490);
            EXPECT_EQ(by_path[p.extension + 494], attribute > 0 ? 3 : 0);   // useful alpha, or none
            // The stamp is made when both sides reach 128, so 128 x 128 just gets one. Smaller
            // pictures, the empty one among them, go without, and the write still succeeds.
            const bool stamp_expected = c.stamp && c.width >= 128 && c.height >= 128;
            EXPECT_EQ(stamp != 0, stamp_expected);
            if (stamp_expected) {
                // A stored stamp begins with a byte each for its width and height.
                EXPECT_EQ(by_path[stamp], 64);
                EXPECT_EQ(by_path[stamp + 1], 64);
            }
            // A picture without lines gets no table, even when one was asked for.
            EXPECT_EQ(scan != 0, c.scan_table && c.height > 0);
            if (scan != 0) {
                // one offset a stored line: the first at the image data, rising, raw lines evenly spaced
                EXPECT_EQ(fixture::get_u32(by_path, scan), p.data_offset);
                // Raw lines are width times pixel bytes apart, 9 * 2 = 18 for the raw 16-bit case.
                // RLE lines vary in length, so for them the offsets just have to grow.
                for (uint32_t s = 1; s < c.height; ++s) {
                    const uint32_t at = fixture::get_u32(by_path, scan + 4 * s);
                    if (!c.rle) {
                        EXPECT_EQ(at, p.data_offset + size_t(s) * c.width * bpp_of(c.depth));
                    }
                    EXPECT_GT(at, fixture::get_u32(by_path, scan + 4 * (s - 1)));
                }
            }
        }
        // and the library reads back what it wrote
        Reader r = new_reader();
        ASSERT_EQ(qlx_reader_open_memory(r.get(), by_path.data(), by_path.size()), QLX_OK);
        // For the empty picture this is an empty vector, and decoding into zero bytes has to
        // succeed.
        Bytes back(rows.size());
        ASSERT_EQ(qlx_decode_image(r.get(), QLX_OWN, back.data(), back.size()), QLX_OK);
        EXPECT_EQ(back, rows);
    }
}

// Rows given in a converted format, and the stored pixels they make.
struct ConversionCase {
    const char* name;
    int kind;
    uint32_t depth;
    int format;
    // Given as row_format describes it, whereas stored below is the file's byte order.
    Bytes row;
    Bytes stored;
};

// RGB8 has no alpha, so an attribute bit is set: red 255 becomes 31 << 10 = 0x7C00, with the bit
// 0xFC00, stored as 0x00, 0xFC. Green 8 becomes 8 >> 3 = 1, which gives 0x8020. With RGBA8 the bit
// comes from alpha: 0 leaves it clear, 128 sets it. Formats without alpha fill 32-bit pixels with
// 255, and grey is repeated in all three channels.
const ConversionCase CONVERSIONS[] = {
    {"RGB8 to 5-5-5 with attribute bit", QLX_KIND_RGB555, 16, QLX_RGB8, {255, 0, 0, 0, 8, 0}, {0x00, 0xFC, 0x20, 0x80}},
    {"RGBA8 to 5-5-5", QLX_KIND_RGB555, 16, QLX_RGBA8, {255, 0, 0, 0, 0, 8, 0, 128}, {0x00, 0x7C, 0x20, 0x80}},
    {"RGBA8 to 15-bit drops alpha", QLX_KIND_RGB555, 15, QLX_RGBA8, {255, 0, 0, 255}, {0x00, 0x7C}},
    {"RGB8 to 32-bit, alpha 255", QLX_KIND_RGBA32, 32, QLX_RGB8, {1, 2, 3}, {3, 2, 1, 255}},
    {"RGBA8 to 24-bit", QLX_KIND_RGB24, 24, QLX_RGBA8, {1, 2, 3, 4}, {3, 2, 1}},
    {"GREY8 to 24-bit", QLX_KIND_RGB24, 24, QLX_GREY8, {7, 200}, {7, 7, 7, 200, 200, 200}},
    {"GREY8 to grey", QLX_KIND_GREY, 8, QLX_GREY8, {7, 200}, {7, 200}},
    {"RGB8 to 24-bit", QLX_KIND_RGB24, 24, QLX_RGB8, {1, 2, 3}, {3, 2, 1}},
};

TEST(QlxWriter, RowsInEveryFormatTheKindTakes) {
    for (const ConversionCase& c : CONVERSIONS) {
        SCOPED_TRACE(c.name);
        qlx_write_options o;
        qlx_write_options_init(&o);
        o.kind = c.kind;
        o.pixel_depth = c.depth;
        // Describes the rows handed in; kind and pixel_depth describe what is stored.
        o.row_format = c.format;
        // Taken from the stored side, since the given row's pixel size differs from format to
        // format: four bytes at 16 bits are 2 pixels.
        o.width = uint32_t(c.stored.size() / bpp_of(c.depth));
        o.height = 1;
        o.format_2 = 0;
        EXPECT_EQ(parse(write_picture(o, c.row, Out::callbacks)).stored, c.stored);
    }
}

// Sets fields to values that can be told apart, then finds each at its place in the file, reads
// the file back and writes it once more. f holds pointers to the local arrays, so these have to
// live until the last write that uses it.
TEST(QlxWriter, FieldsAndStampAsGiven) {
    qlx_fields f;
    qlx_fields_init(&f);
    // The zero in the middle shows that the ID goes by image_id_size and does not stop like a
    // string.
    const uint8_t id[] = {'i', 0, 'd'};
    f.image_id = id;
    f.image_id_size = 3;
    std::strcpy(f.author, "Bo Lindqvist");
    std::strcpy(f.comments[3], "last line");
    f.date_month = 2;
    f.date_day = 29;
    f.date_year = 2024;
    f.date_second = 59;
    std::strcpy(f.job, "Job");
    f.job_hours = 7;
    std::strcpy(f.software_id, "capi test");
    f.software_version = 123;
    f.software_letter = 'c';
    f.key_color = 0x11223344;
    f.aspect_numerator = 4;
    f.aspect_denominator = 3;
    f.gamma_numerator = 5;
    f.gamma_denominator = 2;
    f.alpha_attributes = 0;   // the attribute bits hold no alpha
    const uint8_t one[] = {1, 2, 3};
    // A block of size 0 with null data is allowed and still gets its entry in the directory.
    const qlx_developer_block blocks[] = {{77, 3, one}, {78, 0, nullptr}};
    f.developer_blocks = blocks;
    f.developer_count = 2;
    std::vector<uint16_t> cc(1024);
    for (size_t i = 0; i < cc.size(); ++i) cc[i] = uint16_t(i * 3);
    f.color_correction = cc.data();
    // a 2 x 2 stamp, top-down: red, green / blue, white
    const uint8_t stamp[] = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40};
    f.stamp_pixels = stamp;
    // Given pixels are stored as they are: neither the 3 x 2 picture nor the 2 x 2 stamp comes
    // near the sizes at which the library makes a stamp itself.
    f.stamp_width = f.stamp_height = 2;

    qlx_write_options o;
    qlx_write_options_init(&o);
    o.kind = QLX_KIND_RGBA32;
    o.width = 3;
    o.height = 2;
    // Both directions are turned round so that the stored stamp comes out in exactly the reverse
    // pixel order.
    o.bottom_up = 1;
    o.right_to_left = 1;
    o.x_origin = 5;
    o.y_origin = 6;
    o.fields = &f;
    const Bytes rows(3 * 2 * 4, 100);
    const Bytes b = write_picture(o, rows, Out::file);
    const Parsed p = parse(b);
    EXPECT_EQ(p.header.x_origin, 5);
    EXPECT_EQ(p.header.y_origin, 6);
    EXPECT_EQ(p.id, (Bytes{'i', 0, 'd'}));
    ASSERT_TRUE(p.format_2);
    const size_t e = p.extension;
    // The area starts with its own length; the offsets below are counted from that same start.
    EXPECT_EQ(fixture::get_u16(b, e), 495);
    EXPECT_EQ(text_at(b, e + 2, 41), "Bo Lindqvist");
    // The comment lines take 81 bytes each from offset 43, so the fourth is at 43 + 3 * 81 = 286.
    EXPECT_EQ(text_at(b, e + 43 + 3 * 81, 81), "last line");
    EXPECT_EQ(fixture::get_u16(b, e + 367), 2);
    EXPECT_EQ(fixture::get_u16(b, e + 369), 29);
    EXPECT_EQ(fixture::get_u16(b, e + 371), 2024);
    // The date and time are six 16-bit values from 367 on, month first, so the seconds are at 367
    // + 5 * 2 = 377.
    EXPECT_EQ(fixture::get_u16(b, e + 377), 59);
    EXPECT_EQ(text_at(b, e + 379, 41), "Job");
    EXPECT_EQ(fixture::get_u16(b, e + 420), 7);
    EXPECT_EQ(text_at(b, e + 426, 41), "capi test");
    EXPECT_EQ(fixture::get_u16(b, e + 467), 123);
    EXPECT_EQ(b[e + 469], 'c');
    EXPECT_EQ(fixture::get_u32(b, e + 470), 0x11223344u);
    EXPECT_EQ(fixture::get_u16(b, e + 474), 4);
    EXPECT_EQ(fixture::get_u16(b, e + 476), 3);
    EXPECT_EQ(fixture::get_u16(b, e + 478), 5);
    EXPECT_EQ(fixture::get_u16(b, e + 480), 2);
    EXPECT_EQ(b[e + 494], 0);
    const uint32_t cc_at = fixture::get_u32(b, e + 482);
    ASSERT_GT(cc_at, 0u);
    // The last of the 1024 entries, 2046 bytes in, holding 3069.
    EXPECT_EQ(fixture::get_u16(b, cc_at + 2 * 1023), uint16_t(1023 * 3));
    // the stamp stored as the picture's lines are: bottom-up, right to left, B,G,R,A
    const uint32_t st = fixture::get_u32(b, e + 486);
    ASSERT_GT(st, 0u);
    // Two size bytes, then 4 pixels of 4 bytes make 18. White, given last, comes first, then blue,
    // green and red, each with its alpha of 40, 30, 20 and 10.
    EXPECT_EQ(Bytes(b.begin() + st, b.begin() + st + 18),
              (Bytes{2, 2, 255, 255, 255, 40, 255, 0, 0, 30, 0, 255, 0, 20, 0, 0, 255, 10}));
    // the developer directory: two entries, the first block's bytes where it says
    ASSERT_GT(p.developer, 0u);
    EXPECT_EQ(fixture::get_u16(b, p.developer), 2);
    EXPECT_EQ(fixture::get_u16(b, p.developer + 2), 77);
    const uint32_t at = fixture::get_u32(b, p.developer + 4);
    EXPECT_EQ(fixture::get_u32(b, p.developer + 8), 3u);
    EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 3), (Bytes{1, 2, 3}));
    // The count takes 2 bytes and an entry 10: tag 2, offset 4, size 4. The second entry therefore
    // starts at 2 + 10 = 12.
    EXPECT_EQ(fixture::get_u16(b, p.developer + 12), 78);

    // read back: the same fields, the stamp top-down again; no alpha in use
    Reader r = new_reader();
    ASSERT_EQ(qlx_reader_open_memory(r.get(), b.data(), b.size()), QLX_OK);
    const qlx_info* info = nullptr;
    ASSERT_EQ(qlx_reader_info(r.get(), &info), QLX_OK);
    // The pixels do have 8 attribute bits, but the alpha_attributes of 0 written above declares
    // that they hold no alpha.
    EXPECT_EQ(info->alpha_used, 0);
    const qlx_fields& g = *info->fields;
    EXPECT_STREQ(g.author, "Bo Lindqvist");
    EXPECT_EQ(g.developer_count, 2u);
    ASSERT_NE(g.stamp_pixels, nullptr);
    EXPECT_EQ(Bytes(g.stamp_pixels, g.stamp_pixels + 16), Bytes(stamp, stamp + 16));

    // the read fields written again give the same file
    qlx_write_options again = o;
    // g was obtained from the reader r, so r has to stay alive until this write is done.
    again.fields = &g;
    EXPECT_EQ(write_picture(again, rows, Out::callbacks), b);
}

// Follows what stands in the folder at each stage of a write: given up, replacing a file, through
// a link, into a FIFO and onto a folder. Each writer is freed before w is used again.
TEST(QlxWriter, PathOutputIsCompleteOrAbsent) {
    testrun::ScratchDir dir;
    qlx_write_options o;
    qlx_write_options_init(&o);
    o.width = 2;
    o.height = 2;
    const Bytes rows(12, 7);
    const std::string path = dir.path + "/pic.qlx";
    // Lists the whole folder, so a temporary file left behind would show up. Sorted, because
    // directory_iterator gives no set order.
    auto names = [&dir] {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    };
    // freed unfinished: nothing left
    qlx_writer* w = nullptr;
    ASSERT_EQ(qlx_writer_open_path(&w, path.c_str(), &o), QLX_OK);
    ASSERT_EQ(qlx_write_row(w, rows.data(), 6), QLX_OK);
    // One of two rows was written. The refused finish also ends the writer's use: the missing row
    // can no longer be added.
    EXPECT_EQ(qlx_writer_finish(w), QLX_ERR_TOO_FEW_ROWS);
    EXPECT_EQ(qlx_write_row(w, rows.data(), 6), QLX_ERR_STATE);
    qlx_writer_free(w);
    EXPECT_TRUE(names().empty());
    // an existing file stays as it was until the new one is complete, which keeps its mode
    testrun::write_file(path, {'o', 'l', 'd'});
    // Differs from the 0644 a new file gets under the common umask of 022, so a lost mode would be
    // noticed there.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(qlx_writer_open_path(&w, path.c_str(), &o), QLX_OK);
    ASSERT_EQ(qlx_write_image(w, rows.data(), rows.size()), QLX_OK);
    // All rows are in but the file is not finished, so a reader of the path still sees the old
    // content.
    EXPECT_EQ(testrun::read_file(path), (Bytes{'o', 'l', 'd'}));
    ASSERT_EQ(qlx_writer_finish(w), QLX_OK);
    qlx_writer_free(w);
    EXPECT_EQ(parse(testrun::read_file(path)).stored.size(), 12u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"pic.qlx"});
    // a symbolic link is followed: the target gets the picture, the link stays
    const std::string link = dir.path + "/link.qlx";
    // A relative target is resolved from the link's own folder, not from the current one.
    ASSERT_EQ(symlink("pic.qlx", link.c_str()), 0);
    // Puts other content back, so that the comparison below cannot pass on the picture written
    // earlier.
    testrun::write_file(path, {'x'});
    // write_picture returns empty bytes after a failed open; this makes sure the comparison below
    // has a real picture on its right side.
    EXPECT_FALSE(write_picture(o, rows, Out::callbacks).empty());
    ASSERT_EQ(qlx_writer_open_path(&w, link.c_str(), &o), QLX_OK);
    ASSERT_EQ(qlx_write_image(w, rows.data(), rows.size()), QLX_OK);
    ASSERT_EQ(qlx_writer_finish(w), QLX_OK);
    qlx_writer_free(w);
    struct stat ls {};
    // lstat looks at the link itself; stat would follow it and report the target.
    ASSERT_EQ(lstat(link.c_str(), &ls), 0);
    EXPECT_TRUE(S_ISLNK(ls.st_mode));
    EXPECT_EQ(testrun::read_file(path), write_picture(o, rows, Out::callbacks));
    // an existing FIFO is written directly
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes drained;
    // Started before the writer opens the path, because opening a FIFO for writing normally blocks
    // until someone has it open for reading.
    std::thread drain([&] {
        FILE* in = std::fopen(fifo.c_str(), "rb");
        int ch;
        while (in != nullptr && (ch = std::fgetc(in)) != EOF) drained.push_back(uint8_t(ch));
        if (in != nullptr) std::fclose(in);
    });
    ASSERT_EQ(qlx_writer_open_path(&w, fifo.c_str(), &o), QLX_OK);
    ASSERT_EQ(qlx_write_image(w, rows.data(), rows.size()), QLX_OK);
    ASSERT_EQ(qlx_writer_finish(w), QLX_OK);
    qlx_writer_free(w);
    // The drain ends when the writer's side is closed, so this has to follow the finish and the
    // free. The join also makes drained ready to be read from this thread.
    drain.join();
    EXPECT_EQ(drained, write_picture(o, rows, Out::callbacks));
    // a folder is no output
    EXPECT_EQ(qlx_writer_open_path(&w, dir.path.c_str(), &o), QLX_ERR_CANNOT_OPEN);
    // w still held the address of the freed writer, so null shows that the failed open cleared it.
    EXPECT_EQ(w, nullptr);
}

// Each case spoils one thing in otherwise valid options for a 2 x 2 picture. The open has to
// refuse it with the given status, hand out no writer and send nothing to the output.
TEST(QlxWriter, Refusals) {
    struct Case {
        const char* name;
        void (*set)(qlx_write_options&);
        int status;
    };
    // These are static so that the lambdas can use them without a capture; a lambda that captures
    // would not convert to the function pointer in Case.
    static const qlx_rgba map[1] = {{1, 2, 3, 255}};
    static qlx_fields long_id;
    static uint8_t id[256];
    qlx_fields_init(&long_id);
    long_id.image_id = id;
    // One more than the header's single length byte can express.
    long_id.image_id_size = 256;
    const Case cases[] = {
        {"mapped without map", [](qlx_write_options& o) { o.kind = QLX_KIND_MAPPED; }, QLX_ERR_BAD_COLOR_MAP},
        {"RGB8 rows into a mapped picture",
         [](qlx_write_options& o) {
             o.kind = QLX_KIND_MAPPED;
             // A usable map is supplied so that the row format is the thing at fault; without it
             // the case would be the one above, QLX_ERR_BAD_COLOR_MAP.
             o.color_map = map;
             o.color_map_length = 1;
             o.row_format = QLX_RGB8;
         },
         QLX_ERR_CONVERSION},
        {"RGB8 rows into a grey picture",
         [](qlx_write_options& o) {
             o.kind = QLX_KIND_GREY;
             o.row_format = QLX_RGB8;
         },
         QLX_ERR_CONVERSION},
        {"24 bits of 5-5-5",
         [](qlx_write_options& o) {
             o.kind = QLX_KIND_RGB555;
             // Kind and depth have to match: 5-5-5 goes with 15 or 16 bits, as in LAYOUTS.
             o.pixel_depth = 24;
         },
         QLX_ERR_UNSUPPORTED_PIXEL},
        {"9-bit grey",
         [](qlx_write_options& o) {
             o.kind = QLX_KIND_GREY;
             o.pixel_depth = 9;
         },
         QLX_ERR_UNSUPPORTED_PIXEL},
        {"map of 8-bit entries",
         [](qlx_write_options& o) {
             o.color_map = map;
             o.color_map_length = 1;
             // The writer refuses such a map even where the pixels do not use it, while the reader
             // accepts the picture and leaves its map undecoded.
             o.color_map_entry_size = 8;
         },
         QLX_ERR_BAD_COLOR_MAP},
        {"wider than 65535", [](qlx_write_options& o) { o.width = 65536; }, QLX_ERR_INVALID_ARGUMENT},
        {"unknown kind", [](qlx_write_options& o) { o.kind = 9; }, QLX_ERR_INVALID_ARGUMENT},
        {"unknown row format", [](qlx_write_options& o) { o.row_format = 4; }, QLX_ERR_INVALID_ARGUMENT},
        {"struct size not set", [](qlx_write_options& o) { o.struct_size = 0; }, QLX_ERR_INVALID_ARGUMENT},
        {"ID of 256 bytes", [](qlx_write_options& o) { o.fields = &long_id; }, QLX_ERR_BAD_FIELDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qlx_write_options o;
        qlx_write_options_init(&o);
        o.width = o.height = 2;
        // Runs after the size is set, so that a case can replace the width.
        c.set(o);
        Bytes sink;
        // A non-null address that is never followed; it lets the check below tell a cleared
        // pointer from one left alone.
        qlx_writer* w = reinterpret_cast<qlx_writer*>(&sink);
        EXPECT_EQ(qlx_writer_open_callbacks(&w, append, &sink, &o), c.status);
        EXPECT_EQ(w, nullptr);
        // The options are checked before the first byte goes out, so the caller's output is
        // untouched by a refusal.
        EXPECT_TRUE(sink.empty());
    }
}

TEST(QlxWriter, FailuresWhileWriting) {
    qlx_write_options o;
    qlx_write_options_init(&o);
    o.width = 2;
    o.height = 1;
    const Bytes row(6, 1);
    Bytes sink;
    qlx_writer* made = nullptr;
    ASSERT_EQ(qlx_writer_open_callbacks(&made, append, &sink, &o), QLX_OK);
    Writer w(made);
    // A row is 2 * 3 = 6 bytes; a size of 5 is refused as a bad argument.
    EXPECT_EQ(qlx_write_row(w.get(), row.data(), 5), QLX_ERR_INVALID_ARGUMENT);
    // Frees a writer that was never finished, which has to be possible at any point. What sink has
    // collected is not looked at in this test.
    w.reset();
    ASSERT_EQ(qlx_writer_open_callbacks(&made, append, &sink, &o), QLX_OK);
    w.reset(made);
    ASSERT_EQ(qlx_write_row(w.get(), row.data(), row.size()), QLX_OK);
    EXPECT_EQ(qlx_write_row(w.get(), row.data(), row.size()), QLX_ERR_TOO_MANY_ROWS);
    EXPECT_STREQ(qlx_writer_message(w.get()), "More rows than the picture's height.");
    // The surplus row put the writer in a failed state, so even a picture that had all its rows
    // cannot be finished afterwards.
    EXPECT_EQ(qlx_writer_finish(w.get()), QLX_ERR_STATE);
    // a write callback that fails: reported by the time the file is finished
    ASSERT_EQ(qlx_writer_open_callbacks(&made, refuse, nullptr, &o), QLX_OK);
    w.reset(made);
    const int written = qlx_write_row(w.get(), row.data(), row.size());
    // Whether the callback has been called by now depends on when the writer passes its bytes on,
    // so both outcomes are allowed.
    EXPECT_TRUE(written == QLX_OK || written == QLX_ERR_WRITE);
    // The error is reported once: by the finish if the row went through, otherwise by the row,
    // after which the finish gives QLX_ERR_STATE.
    EXPECT_EQ(qlx_writer_finish(w.get()), written == QLX_OK ? QLX_ERR_WRITE : QLX_ERR_STATE);
    // a stream opened for reading only
    testrun::ScratchDir dir;
    // Mode "rb" does not create a file, so an empty one has to be there first.
    testrun::write_file(dir.path + "/r", {});
    FILE* read_only = std::fopen((dir.path + "/r").c_str(), "rb");
    // The open already tries the stream and fails there, rather than leaving the error for a later
    // row.
    EXPECT_EQ(qlx_writer_open_file(&made, read_only, &o), QLX_ERR_WRITE);
    EXPECT_EQ(made, nullptr);
    // After a failed open the stream is still the caller's to close.
    std::fclose(read_only);
    EXPECT_EQ(qlx_writer_open_path(&made, "/nonexistent/dir/x.qlx", &o), QLX_ERR_CANNOT_OPEN);
}

}   // namespace
