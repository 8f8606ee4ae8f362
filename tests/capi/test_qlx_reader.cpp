// libqlx's reader: every way in (name, FILE, pipe, memory, callbacks with
// and without seek) gives the fixture's rows top-down; fields, row formats,
// whole-picture decoding, limits and the error codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/capi/capi_test_support.h"
#include "tests/support/run_program.h"

namespace {

using namespace capitest;

// Feeds picture files to the reader through six kinds of input and checks rows, metadata and
// status codes against values worked out beside it. Opened does the shared work: it turns a byte
// vector into the source a Way asks for, opens a reader on it and keeps the result in status,
// which a test has to check before it uses info or rows. PICTURES and FORMATS supply the cases,
// and own_rows turns stored pixels into the expected top-down rows. The later tests go through
// limits, broken headers, data that ends early and calls out of order.
enum class Way { name, file, pipe, memory, callbacks, callbacks_unseekable };

// Names a way for SCOPED_TRACE, so a failure inside the nested loops says which input it came
// from. The default branch stands for callbacks_unseekable; a new enumerator would get that text
// too unless it has its own case.
const char* way_name(Way w) {
    switch (w) {
        case Way::name:
            return "name";
        case Way::file:
            return "file";
        case Way::pipe:
            return "pipe";
        case Way::memory:
            return "memory";
        case Way::callbacks:
            return "callbacks";
        default:
            return "callbacks without seek";
    }
}

// Memory counts as seekable here. The answer matters for top-down pictures with a trailer, whose
// format version depends on whether the reader could get to the end of the file before the rows.
bool seekable(Way w) { return w != Way::pipe && w != Way::callbacks_unseekable; }

// State behind the user pointer of source_read and source_seek; at is the position the two share.
struct MemorySource {
    Bytes data;
    size_t at = 0;
    // Makes each source_read return -1, to play an input that breaks rather than ends.
    bool fail = false;
};

// Follows the read callback's contract: the count copied, fewer than asked near the end, 0 at the
// end, -1 for an error. With 10 bytes and at = 8, a request for 4 returns 2 and the next one
// returns 0.
int64_t source_read(void* user, void* buffer, size_t size) {
    MemorySource& s = *static_cast<MemorySource*>(user);
    if (s.fail) return -1;
    const size_t n = std::min(size, s.data.size() - s.at);
    // An empty vector may give a null data(), and memcpy must not get a null pointer even for zero
    // bytes.
    if (n > 0) std::memcpy(buffer, s.data.data() + s.at, n);
    s.at += n;
    return int64_t(n);
}

// Works like fseek but returns the new position, so an offset of 0 from the end reports the size.
// Each whence other than SEEK_SET and SEEK_CUR is taken as the end.
int64_t source_seek(void* user, int64_t offset, int whence) {
    MemorySource& s = *static_cast<MemorySource*>(user);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s.at) : int64_t(s.data.size());
    // Checked while the sum is still signed; cast to size_t first, a negative position would turn
    // into a huge one.
    if (base + offset < 0) return -1;
    s.at = size_t(base + offset);
    return int64_t(s.at);
}

// One open reader over bytes, whichever way; keeps what the way needs.
struct Opened {
    // The destructor resets it by hand, ahead of the file and the source it may still be reading
    // from.
    Reader reader = new_reader();
    testrun::ScratchDir dir;
    // The library is given the address of this member or of its data, so it has to stay put while
    // rows are read. The thread member and the declared destructor leave Opened neither copyable
    // nor movable, which guarantees that.
    MemorySource source;
    FILE* file = nullptr;
    // Runs for Way::pipe alone; for the other ways it stays not joinable and the destructor passes
    // over it.
    std::thread feeder;
    // Starts as an error, so a way without a branch in the switch could not pass for a successful
    // open.
    int status = QLX_ERR_STATE;

    // Stores the result of the open instead of asserting it, because the failure tests expect
    // errors here. The checks inside are EXPECT_ ones since gtest's fatal ASSERT_ macros cannot be
    // used in a constructor.
    Opened(const Bytes& bytes, Way way, const qlx_limits* limits = nullptr) {
        source.data = bytes;
        // Has to come before the switch: a reader that is already open answers qlx_set_limits with
        // QLX_ERR_STATE.
        if (limits != nullptr) {
            EXPECT_EQ(qlx_set_limits(reader.get(), limits), QLX_OK);
        }
        const std::string path = dir.path + "/in.qlx";
        switch (way) {
            case Way::name:
                testrun::write_file(path, bytes);
                status = qlx_reader_open_path(reader.get(), path.c_str());
                break;
            case Way::file:
                file = std::tmpfile();
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                // The position stands at the end after the write, and C requires a repositioning
                // between writing and reading the same stream.
                std::rewind(file);
                status = qlx_reader_open_file(reader.get(), file);
                break;
            case Way::pipe: {
                int fds[2];
                EXPECT_EQ(pipe(fds), 0);
                // Written from a second thread because a pipe holds a limited amount: a larger
                // file would block the write while nobody was reading yet. The bytes and the
                // descriptor are captured by value, so the thread does not lean on the
                // constructor's arguments.
                feeder = std::thread([fd = fds[1], bytes] {
                    size_t done = 0;
                    // write may take fewer bytes than offered, so the loop goes on from done until
                    // everything is out or a call fails.
                    while (done < bytes.size()) {
                        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                        if (n <= 0) break;
                        done += size_t(n);
                    }
                    // Gives the reading side its end of file. Without it a test with cut data
                    // would wait for more bytes instead of seeing the data end.
                    close(fd);
                });
                // The stream takes over fds[0], so the fclose in the destructor closes the
                // descriptor as well.
                file = fdopen(fds[0], "rb");
                status = qlx_reader_open_file(reader.get(), file);
                break;
            }
            case Way::memory:
                status = qlx_reader_open_memory(reader.get(), source.data.data(), source.data.size());
                break;
            case Way::callbacks:
                status = qlx_reader_open_callbacks(reader.get(), source_read, source_seek, &source);
                break;
            case Way::callbacks_unseekable:
                // The null seek function is what marks this source as one that cannot seek; the
                // read function is the same as above.
                status = qlx_reader_open_callbacks(reader.get(), source_read, nullptr, &source);
                break;
        }
    }
    // The order matters: first the reader, which may use the stream, then the stream, then the
    // thread.
    ~Opened() {
        reader.reset();
        if (file != nullptr) {
            // let a feeder blocked on a full pipe finish
            char sink[4096];
            while (std::fread(sink, 1, sizeof sink, file) > 0) {
            }
            // Closed after the drain, since a feeder still writing to a pipe without a reader
            // would get SIGPIPE, which by default ends the whole test process.
            std::fclose(file);
        }
        // Destroying a joinable std::thread calls std::terminate. The drain has run to end of file
        // by now, so the join does not wait long.
        if (feeder.joinable()) feeder.join();
    }
    // Meant for a reader whose open succeeded. If the call fails, the failure is recorded but the
    // test runs on, and the pointer stays null unless the library has set it, so tests assert
    // status first.
    const qlx_info* info() const {
        const qlx_info* i = nullptr;
        EXPECT_EQ(qlx_reader_info(reader.get(), &i), QLX_OK);
        return i;
    }
};

// One picture to build. A run-length type is the raw type plus 8: 1, 2 and 3 become 9, 10 and 11.
struct PictureCase {
    const char* name;
    // 0x20 means the top row is stored first, 0x10 that lines run right to left, so 0x30 is both.
    uint8_t type, depth, corner;   // corner: descriptor bits 4-5
    bool trailer;
};

// The two top-down pictures with a trailer, corners 0x30 and 0x20, are the ones whose expected
// version changes with the way in. The first entry is also used by FailuresWhileReading, which
// counts on its width of 37.
const PictureCase PICTURES[] = {
    {"raw 24 top-down", 2, 24, 0x20, false},
    {"raw 24 bottom-up, trailer", 2, 24, 0x00, true},
    {"rle 24 bottom-up, scan table", 10, 24, 0x00, true},
    {"rle 32 top right, trailer", 10, 32, 0x30, true},
    {"rle mapped bottom right", 9, 8, 0x10, false},
    {"rle grey top-down, trailer", 11, 8, 0x20, true},
    {"raw 16 bottom-up", 2, 16, 0x00, false},
    {"raw grey top-down", 3, 8, 0x20, false},
    {"raw mapped bottom-up, trailer", 1, 8, 0x00, true},
    {"rle 16 bottom-up, no table", 10, 16, 0x00, false},
};

// The corner is ORed in so that the attribute bits make_image put in the descriptor survive. The
// trailer comes last because full_trailer is given the image and should see its final header.
fixture::Image picture(const PictureCase& c, uint16_t w = 37, uint16_t h = 23) {
    fixture::Image img = fixture::make_image(c.type, c.depth, w, h, 5);
    img.header.image_descriptor = uint8_t(img.header.image_descriptor | c.corner);
    if (c.trailer) img.trailer = fixture::full_trailer(img);
    return img;
}

// Ten pictures by six ways, each with a reader of its own. The expected rows are worked out once a
// picture, so all the ways are held to the same bytes.
TEST(QlxReader, EveryWayInGivesTheRowsTopDown) {
    for (const PictureCase& c : PICTURES) {
        const fixture::Image img = picture(c);
        const Bytes file = fixture::build(img);
        const Bytes expected = own_rows(img.header, stored_pixels(img));
        for (Way way : {Way::name, Way::file, Way::pipe, Way::memory, Way::callbacks, Way::callbacks_unseekable}) {
            SCOPED_TRACE(std::string(c.name) + " via " + way_name(way));
            Opened o(file, way);
            ASSERT_EQ(o.status, QLX_OK) << qlx_reader_message(o.reader.get());
            const qlx_info* info = o.info();
            EXPECT_EQ(info->width, 37u);
            EXPECT_EQ(info->height, 23u);
            EXPECT_EQ(info->image_type, c.type);
            EXPECT_EQ(info->pixel_depth, c.depth);
            // The two corner bits moved down: 0x30 is reported as 3, 0x20 as 2.
            EXPECT_EQ(info->corner, c.corner >> 4);
            EXPECT_EQ(info->run_length, c.type >= 9 ? 1 : 0);
            // the trailer is read unless a top-down picture comes through a stream that cannot seek
            const bool trailer_read = seekable(way) || (c.corner & 0x20) == 0;
            // Version 2 shows that the trailer was found. "rle grey top-down, trailer" gives 2
            // from memory and 1 through a pipe. A bottom-up picture gives 2 even there, as its top
            // row is stored last and the stream has to be read through before the first row can be
            // given.
            EXPECT_EQ(info->format_version, c.trailer && trailer_read ? 2 : 1);
            Bytes rows;
            std::vector<uint8_t> row(info->row_bytes);
            for (uint32_t y = 0; y < info->height; ++y) {
                ASSERT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_OK) << y;
                rows.insert(rows.end(), row.begin(), row.end());
            }
            EXPECT_EQ(rows, expected);
            // Asking beyond the last row has a status of its own, so a caller can tell the normal
            // end from data that ran short.
            EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_ERR_ALL_ROWS_READ);
        }
    }
}

// The expected values are those fixture::full_trailer writes, so the two have to be changed
// together. The picture is bottom-up, which also puts the stamp's row order to the test.
TEST(QlxReader, FieldsOfAFullTrailer) {
    const fixture::Image img = picture({"", 10, 32, 0x00, true});
    Opened o(fixture::build(img), Way::memory);
    ASSERT_EQ(o.status, QLX_OK);
    const qlx_info* info = o.info();
    EXPECT_EQ(info->kind, QLX_KIND_RGBA32);
    EXPECT_EQ(info->attribute_bits, 8u);
    // Needs more than the 8 attribute bits: here alpha_attributes is 3. The writer's tests store 0
    // there with the same bits and expect alpha_used to be 0.
    EXPECT_EQ(info->alpha_used, 1);
    const qlx_fields& f = *info->fields;
    EXPECT_EQ(f.has_extension, 1);
    EXPECT_STREQ(f.author, "Ada Quillfeather");
    EXPECT_STREQ(f.comments[0], "Sample picture for the QLX suite.");
    EXPECT_STREQ(f.comments[1], "Second comment line.");
    EXPECT_STREQ(f.comments[2], "");
    EXPECT_EQ(f.date_month, 12);
    EXPECT_EQ(f.date_day, 20);
    EXPECT_EQ(f.date_year, 2026);
    EXPECT_EQ(f.date_hour, 21);
    EXPECT_EQ(f.date_minute, 8);
    EXPECT_EQ(f.date_second, 30);
    EXPECT_STREQ(f.job, "Harbour at dusk");
    EXPECT_EQ(f.job_hours, 1);
    EXPECT_EQ(f.job_minutes, 2);
    EXPECT_EQ(f.job_seconds, 3);
    EXPECT_STREQ(f.software_id, "Fixture builder");
    EXPECT_EQ(f.software_version, 210);
    EXPECT_EQ(f.software_letter, 'b');
    EXPECT_EQ(f.key_color, 0x40302010u);
    EXPECT_EQ(f.aspect_numerator, 1);
    EXPECT_EQ(f.aspect_denominator, 1);
    EXPECT_EQ(f.gamma_numerator, 22);
    EXPECT_EQ(f.gamma_denominator, 10);
    EXPECT_EQ(f.alpha_attributes, 3);
    EXPECT_EQ(f.has_developer_directory, 1);
    // Fatal, because the blocks are indexed next.
    ASSERT_EQ(f.developer_count, 2u);
    EXPECT_EQ(f.developer_blocks[0].tag, 1001);
    EXPECT_EQ(Bytes(f.developer_blocks[0].data, f.developer_blocks[0].data + f.developer_blocks[0].size),
              (Bytes{'d', 'e', 'v', ' ', 'o', 'n', 'e'}));
    EXPECT_EQ(f.developer_blocks[1].tag, 2002);
    ASSERT_EQ(f.developer_blocks[1].size, 300u);
    // The last byte of the 300: 299 * 7 = 2093, which is 45 in a byte. It shows that the block
    // came in whole.
    EXPECT_EQ(f.developer_blocks[1].data[299], uint8_t(299 * 7));
    ASSERT_NE(f.color_correction, nullptr);
    EXPECT_EQ(f.color_correction[0], 0);
    // The last of 1024 entries; 1023 * 64 = 65472 still fits 16 bits.
    EXPECT_EQ(f.color_correction[1023], uint16_t(1023 * 64));
    EXPECT_EQ(f.has_scan_line_table, 1);
    // the stamp: its stored rows (bottom-up, as the picture) top-down in the own layout, and as RGBA
    ASSERT_EQ(f.has_stamp, 1);
    ASSERT_EQ(f.stamp_width, 64u);
    ASSERT_EQ(f.stamp_height, 64u);
    // The stamp shares the picture's pixel layout and row order, so a copy of its header with the
    // size changed lets own_rows work out the stamp too.
    fixture::Header stamp_header = img.header;
    stamp_header.width = stamp_header.height = 64;
    const Bytes stamp = own_rows(stamp_header, img.trailer->stamp->pixels);
    ASSERT_NE(f.stamp_pixels, nullptr);
    EXPECT_EQ(Bytes(f.stamp_pixels, f.stamp_pixels + stamp.size()), stamp);
    ASSERT_NE(f.stamp_rgba, nullptr);
    // Pixel 65 is the second of the second row in a stamp 64 wide, so a mix-up of rows would show.
    // Its own-layout bytes start at 65 * 4 = 260, red first and alpha at 263.
    EXPECT_EQ(f.stamp_rgba[65].red, stamp[65 * 4]);
    EXPECT_EQ(f.stamp_rgba[65].alpha, stamp[65 * 4 + 3]);
    EXPECT_EQ(f.image_id_size, 0u);
}

// The ID holds a zero byte, so it has to be compared by its size and not as a C string. The map
// starts at index 10, which sets the map as stored apart from the palette that pixels index.
TEST(QlxReader, IdAndColourMap) {
    fixture::Image img = picture({"", 1, 8, 0x20, false}, 4, 2);
    img.id = {'p', 'i', 0, 'c'};
    // 32-bit entries with alpha for indices 10 onward
    img.header.color_map_origin = 10;
    img.header.color_map_length = 2;
    img.header.color_map_entry_size = 32;
    // Stored blue, green, red, alpha: 1, 2, 3, 4 is red 3, green 2, blue 1, alpha 4, for index 10.
    img.color_map = {1, 2, 3, 4, 5, 6, 7, 255};
    // Indices 0 and 12 lie below and above the map, which covers 10 and 11.
    img.image_data = {10, 11, 0, 10, 11, 11, 10, 12};
    Opened o(fixture::build(img), Way::file);
    ASSERT_EQ(o.status, QLX_OK);
    const qlx_info* info = o.info();
    const qlx_fields& f = *info->fields;
    EXPECT_EQ(Bytes(f.image_id, f.image_id + f.image_id_size), (Bytes{'p', 'i', 0, 'c'}));
    EXPECT_EQ(info->color_map_length, 2u);
    EXPECT_EQ(info->color_map_origin, 10u);
    EXPECT_EQ(info->color_map_entry_size, 32u);
    ASSERT_NE(info->color_map, nullptr);
    EXPECT_EQ(info->color_map[0].red, 3);
    EXPECT_EQ(info->color_map[0].blue, 1);
    EXPECT_EQ(info->color_map[0].alpha, 4);
    ASSERT_NE(info->palette, nullptr);
    // color_map counts from the first stored entry, palette by pixel value: palette[11] is
    // color_map[1], stored as 5, 6, 7, 255.
    EXPECT_EQ(info->palette[11].green, 6);
    EXPECT_EQ(info->palette[0].red, 0);   // outside the map: black
    EXPECT_EQ(info->palette[0].alpha, 255);
    EXPECT_EQ(info->palette_has_alpha, 1);
    uint8_t rgba[16];
    ASSERT_EQ(qlx_read_row(o.reader.get(), QLX_RGBA8, rgba, sizeof rgba), QLX_OK);
    // Pixels 10, 11, 0, 10 in turn: entry 0, entry 1, opaque black for the index outside the map,
    // entry 0 again.
    EXPECT_EQ(Bytes(rgba, rgba + 16), (Bytes{3, 2, 1, 4, 7, 6, 5, 255, 0, 0, 0, 255, 3, 2, 1, 4}));
}

// The length is still reported while color_map is null. The three map bytes have to be skipped all
// the same: taken for the pixel, they would give 9, 8, 7 instead of 3, 2, 1.
TEST(QlxReader, AColourMapOfAnOddEntrySizeIsNotDecoded) {
    // a true-colour picture may carry any map; entries of 8 bits are no colours
    fixture::Image img = fixture::image_with_data(2, 24, 1, 1, {1, 2, 3});
    img.header.image_descriptor = 0x20;
    img.header.color_map_type = 1;
    img.header.color_map_length = 3;
    img.header.color_map_entry_size = 8;
    img.color_map = {7, 8, 9};
    Opened o(fixture::build(img), Way::memory);
    ASSERT_EQ(o.status, QLX_OK);
    EXPECT_EQ(o.info()->color_map_length, 3u);
    EXPECT_EQ(o.info()->color_map, nullptr);
    uint8_t rgb[3];
    ASSERT_EQ(qlx_read_row(o.reader.get(), QLX_RGB8, rgb, 3), QLX_OK);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{3, 2, 1}));
}

// One row of a picture of each kind, in every row format.
struct FormatCase {
    const char* name;
    // The low four bits of descriptor count the attribute bits: 0x21 has one, 0x28 eight, 0x20
    // none.
    uint8_t type, depth, descriptor;
    Bytes map;   // 24-bit entries
    Bytes stored;
    // The grey values agree with the usual weights 0.299, 0.587 and 0.114, rounded: red 255 gives
    // 76, and 0, 100, 200 gives 58.7 + 22.8 = 81.5, so 82.
    Bytes rgb8, rgba8, grey8;
};

// In the 5-5-5 rows the bytes 0x00, 0xFC are the word 0xFC00: attribute bit set, red 31, widened
// to 255. The word 0x0020 is green 1, widened to 8, with the bit clear and so alpha 0. Where the
// descriptor counts no attribute bits, alpha is 255 whatever is stored, as the last entry's unused
// 9 shows.
const FormatCase FORMATS[] = {
    {"grey",
     3,
     8,
     0x20,
     {},
     {0, 128, 255},
     {0, 0, 0, 128, 128, 128, 255, 255, 255},
     {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255},
     {0, 128, 255}},
    {"mapped",
     1,
     8,
     0x20,
     {10, 20, 30, 200, 100, 0},
     {1, 0},
     {0, 100, 200, 30, 20, 10},
     {0, 100, 200, 255, 30, 20, 10, 255},
     {82, 22}},
    {"5-5-5 with attribute bit",
     2,
     16,
     0x21,
     {},
     {0x00, 0xFC, 0x20, 0x00},
     {255, 0, 0, 0, 8, 0},
     {255, 0, 0, 255, 0, 8, 0, 0},
     {76, 5}},
    {"5-5-5 without attribute bits",
     2,
     15,
     0x20,
     {},
     {0x00, 0x7C, 0x20, 0x00},
     {255, 0, 0, 0, 8, 0},
     {255, 0, 0, 255, 0, 8, 0, 255},
     {76, 5}},
    {"24-bit", 2, 24, 0x20, {}, {3, 2, 1, 0, 0, 255}, {1, 2, 3, 255, 0, 0}, {1, 2, 3, 255, 255, 0, 0, 255}, {2, 76}},
    {"32-bit with alpha",
     2,
     32,
     0x28,
     {},
     {3, 2, 1, 9, 0, 0, 255, 128},
     {1, 2, 3, 255, 0, 0},
     {1, 2, 3, 9, 255, 0, 0, 128},
     {2, 76}},
    {"32-bit without attribute bits", 2, 32, 0x20, {}, {3, 2, 1, 9}, {1, 2, 3}, {1, 2, 3, 255}, {2}},
};

// A row can be read once, so each of the four formats opens the file anew.
TEST(QlxReader, RowFormats) {
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(c.name);
        // Worked out from the stored bytes: four bytes at 15 or 16 bits are 2 pixels, three bytes
        // of grey are 3.
        const uint32_t width = uint32_t(c.stored.size() / bpp_of(c.depth));
        fixture::Image img = fixture::image_with_data(c.type, c.depth, uint16_t(width), 1, c.stored);
        img.header.image_descriptor = c.descriptor;
        if (!c.map.empty()) {
            img.header.color_map_type = 1;
            // Three bytes an entry: the six bytes of the mapped case are 2 entries.
            img.header.color_map_length = uint16_t(c.map.size() / 3);
            img.header.color_map_entry_size = 24;
            img.color_map = c.map;
        }
        const Bytes file = fixture::build(img);
        const std::pair<int, Bytes> wanted[] = {
            {QLX_OWN, own_rows(img.header, c.stored)}, {QLX_RGB8, c.rgb8}, {QLX_RGBA8, c.rgba8}, {QLX_GREY8, c.grey8}};
        for (const auto& [format, expected] : wanted) {
            SCOPED_TRACE(format);
            Opened o(file, Way::memory);
            ASSERT_EQ(o.status, QLX_OK);
            size_t size = 0;
            ASSERT_EQ(qlx_row_size(o.reader.get(), format, &size), QLX_OK);
            ASSERT_EQ(size, expected.size());
            Bytes row(size);
            ASSERT_EQ(qlx_read_row(o.reader.get(), format, row.data(), row.size()), QLX_OK);
            EXPECT_EQ(row, expected);
        }
    }
}

// The picture is 24-bit, so its own layout and QLX_RGB8 are the same bytes and one expected value
// serves both.
TEST(QlxReader, DecodeImageGivesEveryRowAfterThoseRead) {
    const fixture::Image img = picture({"", 10, 24, 0x00, true});
    const Bytes file = fixture::build(img);
    const Bytes expected = own_rows(img.header, stored_pixels(img));
    {
        Opened o(file, Way::name);
        size_t size = 0;
        ASSERT_EQ(qlx_decoded_size(o.reader.get(), QLX_RGB8, &size), QLX_OK);
        ASSERT_EQ(size, expected.size());
        Bytes all(size);
        // A buffer one byte short is refused without using up any rows: the next call on the same
        // reader still gives the whole picture.
        EXPECT_EQ(qlx_decode_image(o.reader.get(), QLX_RGB8, all.data(), size - 1), QLX_ERR_INVALID_ARGUMENT);
        ASSERT_EQ(qlx_decode_image(o.reader.get(), QLX_RGB8, all.data(), size), QLX_OK);
        EXPECT_EQ(all, expected);
    }
    {
        Opened o(file, Way::memory);
        // One row is 37 * 3 = 111 bytes, and 22 of the 23 rows are left for qlx_decode_image.
        Bytes row(37 * 3), rest(22 * 37 * 3);
        ASSERT_EQ(qlx_read_row(o.reader.get(), QLX_RGB8, row.data(), row.size()), QLX_OK);
        ASSERT_EQ(qlx_decode_image(o.reader.get(), QLX_RGB8, rest.data(), rest.size()), QLX_OK);
        EXPECT_EQ(rest, Bytes(expected.begin() + 37 * 3, expected.end()));
    }
}

TEST(QlxReader, Limits) {
    const fixture::Image img = picture({"", 2, 24, 0x00, true});
    const Bytes file = fixture::build(img);
    struct Case {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to.
        void (*set)(qlx_limits&);
        int status;
    };
    // The bounds are inclusive: the picture has 37 * 23 = 851 pixels, so a limit of 851 passes and
    // 850 fails.
    const Case cases[] = {
        {"defaults", [](qlx_limits&) {}, QLX_OK},
        {"pixels one short", [](qlx_limits& l) { l.max_pixels = 37 * 23 - 1; }, QLX_ERR_LIMIT},
        {"pixels exact", [](qlx_limits& l) { l.max_pixels = 37 * 23; }, QLX_OK},
        {"width one short", [](qlx_limits& l) { l.max_width = 36; }, QLX_ERR_LIMIT},
        {"height one short", [](qlx_limits& l) { l.max_height = 22; }, QLX_ERR_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qlx_limits limits;
        qlx_limits_init(&limits);
        c.set(limits);
        Opened o(file, Way::memory, &limits);
        EXPECT_EQ(o.status, c.status);
        const qlx_info* info = nullptr;
        // An open refused for its size leaves no info to ask for, so the call answers
        // QLX_ERR_STATE.
        EXPECT_EQ(qlx_reader_info(o.reader.get(), &info), c.status == QLX_OK ? QLX_OK : QLX_ERR_STATE);
    }
    // developer data past the bound is left out with a notice; the picture reads
    qlx_limits limits;
    qlx_limits_init(&limits);
    // Lies between the two developer blocks: the 7 bytes of tag 1001 fit, the 300 of tag 2002 do
    // not.
    limits.max_metadata = 100;
    // Leaves out the stamp's pixels, yet its presence and size are still reported. No notice comes
    // of it: the one counted below is for the developer data.
    limits.stamp_pixels = 0;
    Opened o(file, Way::memory, &limits);
    ASSERT_EQ(o.status, QLX_OK);
    const qlx_fields& f = *o.info()->fields;
    ASSERT_EQ(f.developer_count, 1u);
    EXPECT_EQ(f.developer_blocks[0].tag, 1001);
    EXPECT_EQ(f.has_stamp, 1);
    EXPECT_EQ(f.stamp_width, 64u);
    EXPECT_EQ(f.stamp_pixels, nullptr);
    size_t count = 0;
    ASSERT_EQ(qlx_reader_notice_count(o.reader.get(), &count), QLX_OK);
    ASSERT_EQ(count, 1u);
    int code = 0;
    const char* text = nullptr;
    ASSERT_EQ(qlx_reader_notice(o.reader.get(), 0, &code, &text), QLX_OK);
    EXPECT_EQ(code, QLX_NOTICE_DEVELOPER_TOO_LARGE);
    EXPECT_STREQ(text, "Developer data of 300 bytes left out.");
    Bytes all(37 * 23 * 3);
    EXPECT_EQ(qlx_decode_image(o.reader.get(), QLX_RGB8, all.data(), all.size()), QLX_OK);
    // limits are set before the open only
    EXPECT_EQ(qlx_set_limits(o.reader.get(), &limits), QLX_ERR_STATE);
}

// Builds just the 18-byte header of a 4 x 2 picture, 16-bit values low byte first, so a map length
// of 256 becomes 0, 1. No ID, map or pixels follow, which is how the "cut short" cases come about.
Bytes header_bytes(uint8_t type, uint8_t depth, uint8_t descriptor, uint8_t map_type = 0, uint16_t map_length = 0,
                   uint8_t entry = 0, uint8_t id_length = 0) {
    Bytes b = {id_length, map_type, type, 0, 0,     uint8_t(map_length), uint8_t(map_length >> 8), entry, 0, 0, 0, 0,
               4,         0,        2,    0, depth, descriptor};
    return b;
}

// Runs each broken file through a named file, memory and a stream without seek, which must agree
// on status and message. For the empty file, memory may hand over a null pointer with size 0, and
// that has to count as short data, not as a bad argument.
TEST(QlxReader, FailuresOfTheOpen) {
    struct Case {
        const char* name;
        Bytes file;
        int status;
        const char* message;
    };
    // 0x60 adds an interleaving bit to the top-down 0x20. The last case promises 256 entries of 3
    // bytes, 768 in all, and has none of them.
    const Case cases[] = {
        {"empty", {}, QLX_ERR_SHORT_DATA, "Data ends early."},
        {"header cut short", Bytes(10, 0), QLX_ERR_SHORT_DATA, "Data ends early."},
        {"no image data type", header_bytes(0, 24, 0x20), QLX_ERR_NOT_A_PICTURE,
         "Image type 0 holds no readable picture."},
        {"obsolete type", header_bytes(33, 8, 0x20), QLX_ERR_NOT_A_PICTURE, "Image type 33 holds no readable picture."},
        {"8-bit true colour", header_bytes(2, 8, 0x20), QLX_ERR_UNSUPPORTED_PIXEL, "Unsupported pixel size."},
        {"mapped without map", header_bytes(1, 8, 0x20), QLX_ERR_BAD_COLOR_MAP,
         "The colour map is missing or of an unusable entry size."},
        {"interleaved", header_bytes(2, 24, 0x60), QLX_ERR_INTERLEAVED, "Interleaved scan lines are not supported."},
        {"ID cut short", header_bytes(2, 24, 0x20, 0, 0, 0, 40), QLX_ERR_SHORT_DATA, "Data ends early."},
        {"map cut short", header_bytes(1, 8, 0x20, 1, 256, 24), QLX_ERR_SHORT_DATA, "Data ends early."},
    };
    for (const Case& c : cases) {
        for (Way way : {Way::name, Way::memory, Way::callbacks_unseekable}) {
            SCOPED_TRACE(std::string(c.name) + " via " + way_name(way));
            Opened o(c.file, way);
            EXPECT_EQ(o.status, c.status);
            // The message may say more than qlx_strerror's general text: for a bad type it names
            // the number found.
            EXPECT_STREQ(qlx_reader_message(o.reader.get()), c.message);
            EXPECT_STREQ(qlx_strerror(o.status), qlx_strerror(c.status));
            Bytes row(12);
            EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_ERR_STATE);
        }
    }
}

TEST(QlxReader, FailuresWhileReading) {
    // raw data cut after one of two rows: the second row fails, then the reader refuses
    Bytes cut = header_bytes(2, 24, 0x20);
    // resize fills with zeros: one whole row of 4 * 3 = 12 bytes, then 5 of the 12 the second row
    // needs.
    cut.resize(cut.size() + 12 + 5);
    for (Way way : {Way::file, Way::pipe, Way::callbacks_unseekable}) {
        SCOPED_TRACE(way_name(way));
        Opened o(cut, way);
        ASSERT_EQ(o.status, QLX_OK);
        Bytes row(12);
        EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_OK);
        EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_ERR_SHORT_DATA);
        EXPECT_STREQ(qlx_reader_message(o.reader.get()), "Data ends early.");
        EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_OWN, row.data(), row.size()), QLX_ERR_STATE);
    }
    // a read callback that fails
    {
        Reader r = new_reader();
        MemorySource failing;
        failing.fail = true;
        // The open itself has to read the header, so the failure shows here and not at the first
        // row.
        EXPECT_EQ(qlx_reader_open_callbacks(r.get(), source_read, nullptr, &failing), QLX_ERR_READ);
    }
    // calls out of order and bad arguments
    Reader r = new_reader();
    const qlx_info* info = nullptr;
    EXPECT_EQ(qlx_reader_info(r.get(), &info), QLX_ERR_STATE);
    EXPECT_EQ(qlx_reader_open_path(r.get(), "/nonexistent/picture.qlx"), QLX_ERR_CANNOT_OPEN);
    EXPECT_STREQ(qlx_reader_message(r.get()), "Cannot open the file.");
    // A failed open uses up the reader: the same call now gives QLX_ERR_STATE instead of
    // QLX_ERR_CANNOT_OPEN, and a new attempt needs a new reader.
    EXPECT_EQ(qlx_reader_open_path(r.get(), "/nonexistent/picture.qlx"), QLX_ERR_STATE);
    EXPECT_EQ(qlx_reader_new(nullptr), QLX_ERR_INVALID_ARGUMENT);
    // The data pointer is valid, which leaves the null reader as the bad argument.
    EXPECT_EQ(qlx_reader_open_memory(nullptr, "", 0), QLX_ERR_INVALID_ARGUMENT);
    Opened o(fixture::build(picture(PICTURES[0])), Way::memory);
    Bytes row(37 * 4);
    EXPECT_EQ(qlx_read_row(o.reader.get(), 7, row.data(), row.size()), QLX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_RGBA8, row.data(), 37 * 4 - 1), QLX_ERR_INVALID_ARGUMENT);
    // The two refused calls neither used up the row nor put the reader out of action, unlike the
    // short data above.
    EXPECT_EQ(qlx_read_row(o.reader.get(), QLX_RGBA8, row.data(), row.size()), QLX_OK);
    qlx_reader_free(nullptr);
}

// Counts down from 0 to the lowest status, QLX_ERR_NOT_SEEKABLE. A code added below that would
// fail the last check here until the loop's end is moved.
TEST(QlxReader, EveryStatusHasItsOwnText) {
    std::vector<std::string> texts;
    for (int code = 0; code >= QLX_ERR_NOT_SEEKABLE; --code) {
        const std::string text = qlx_strerror(code);
        EXPECT_NE(text, "Unknown status.") << code;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
    EXPECT_STREQ(qlx_strerror(1), "Unknown status.");
    EXPECT_STREQ(qlx_strerror(QLX_ERR_NOT_SEEKABLE - 1), "Unknown status.");
}

}   // namespace
