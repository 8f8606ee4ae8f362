// The picture reader on files built by the test fixture: the trailer's
// fields, bottom-up run-length data with and without a trustworthy
// scan-line table, streams that cannot seek, the colour map and alpha
// rules, and damaged or hostile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/picture_reader.h"
#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"

using Bytes = std::vector<uint8_t>;
using fixture::Image;

namespace {

// The top-down rows a stored image must give: B,G,R(,A) swapped to R,G,B(,A).
std::vector<Bytes> rows_of(const Bytes& stored, uint32_t width, uint32_t height, uint32_t bpp, bool bottom_up) {
    std::vector<Bytes> rows(height);
    for (uint32_t s = 0; s < height; ++s) {
        Bytes row(stored.begin() + size_t(s) * width * bpp, stored.begin() + size_t(s + 1) * width * bpp);
        // Bytes 0 and 2 of a pixel change places, so a fourth byte, the alpha, stays where it is;
        // one- and two-byte pixels are kept as stored.
        if (bpp >= 3)
            for (size_t i = 0; i < row.size(); i += bpp) std::swap(row[i], row[i + 2]);
        rows[bottom_up ? height - 1 - s : s] = row;
    }
    return rows;
}

// Reads every row; the status of the first that fails, or ok.
Status read_all(PictureReader& r, std::vector<Bytes>& rows) {
    // One buffer serves all rows, since push_back keeps a copy. With no columns it is empty, and
    // each row is then an empty vector that still counts.
    Bytes row(r.info.row_bytes);
    rows.clear();
    for (uint32_t y = 0; y < r.info.height; ++y) {
        const Status s = picture_read_row(r, row.data());
        if (s != Status::ok) return s;
        rows.push_back(row);
    }
    return Status::ok;
}

bool has_notice(const PictureReader& r, Status s) {
    for (const Notice& n : r.notices)
        if (n.status == s) return true;
    return false;
}

// A bottom-up run-length 24-bit picture whose packets run across line ends.
Image crossing_image(uint16_t width, uint16_t height, Bytes& stored) {
    // The unpacked pixels go back to the caller through stored, for working out the expected rows.
    // The last argument, false, lets a packet run on into the next line; true ends packets with
    // each line.
    stored = fixture::photo_pixels(width, height, 3, 3);
    return fixture::image_with_data(10, 24, width, height, fixture::rle_encode(stored, width, height, 3, false));
}

TEST(PictureReader, FormatTwoFieldsComeBackWhole) {
    Image img = fixture::make_image(10, 24, 150, 140);
    // The zero in the middle shows that the ID is taken by its length and not as a C string, which
    // would end after two bytes.
    img.id = {'I', 'D', 0, '!'};
    img.trailer = fixture::full_trailer(img);
    const Bytes file = fixture::build(img);
    ByteFile in(file);
    PictureReader r;
    ASSERT_EQ(picture_open(r, in.f), Status::ok);
    const PictureFields& f = r.fields;
    EXPECT_TRUE(f.format_2 && f.has_extension && f.has_developer_directory && f.had_scan_line_table);
    EXPECT_EQ(f.image_id, img.id);
    EXPECT_STREQ(f.ext.author_name, "Ada Quillfeather");
    EXPECT_STREQ(f.ext.author_comments[1], "Second comment line.");
    EXPECT_STREQ(f.ext.job_name, "Harbour at dusk");
    EXPECT_EQ(f.ext.key_color, 0x40302010u);
    EXPECT_EQ(f.ext.date_time[2], 2026);
    EXPECT_EQ(f.ext.version_letter, 'b');
    ASSERT_EQ(f.developer_blocks.size(), 2u);
    EXPECT_EQ(f.developer_blocks[0].tag, 1001);
    EXPECT_EQ(f.developer_blocks[0].data, img.trailer->developer_blocks[0].data);
    EXPECT_EQ(f.developer_blocks[1].data, img.trailer->developer_blocks[1].data);
    ASSERT_TRUE(f.color_correction.has_value());
    // 1023 * 64 is 65472, the highest multiple of 64 a uint16_t holds; with its two bytes swapped
    // it would not match.
    EXPECT_EQ(f.color_correction->entries[255][3], uint16_t(1023 * 64));
    ASSERT_TRUE(f.had_stamp);
    EXPECT_EQ(f.stamp.width, 64);
    EXPECT_EQ(f.stamp.pixels, img.trailer->stamp->pixels);
    EXPECT_TRUE(r.notices.empty());
    std::vector<Bytes> rows;
    ASSERT_EQ(read_all(r, rows), Status::ok);
    EXPECT_EQ(rows, rows_of(fixture::photo_pixels(150, 140, 3, 1), 150, 140, 3, true));
}

// Bottom-up run-length data: through a table that fits, through one pass
// when there is no table, and after refusing tables that do not fit.
TEST(PictureReader, BottomUpRunLengthLinesAreFoundWhateverTheTable) {
    struct Case {
        const char* name;
        bool crossing;   // packets run across line ends
        int table;       // 0 none, 1 the true one, 2 stale (shifted), 3 one entry wrong
        bool notice;     // scan_table_ignored expected
    };
    const Case cases[] = {
        {"per-line packets, true table", false, 1, false},
        {"per-line packets, no table", false, 0, false},
        {"crossing packets, no table", true, 0, false},
        {"stale table (ID grew after it was made)", false, 2, true},
        {"one entry off", false, 3, true},
    };
    for (const Case& c : cases) {
        const uint16_t W = 70, H = 33;
        Bytes stored;
        Image img = crossing_image(W, H, stored);
        // A table needs lines that begin at a packet, so the cases with one repack the same pixels
        // line by line. In crossing data a line may start in the middle of a packet, where no
        // single offset can describe it.
        if (!c.crossing) img.image_data = fixture::rle_encode(stored, W, H, 3, true);
        fixture::Trailer t;
        t.extension = fixture::Extension{};
        if (c.table != 0) {
            // the true offsets, from a build with the table in place
            t.scan_lines = std::vector<uint32_t>(H, 0);
            img.trailer = t;
            fixture::Layout layout;
            fixture::build(img, &layout);
            std::vector<uint32_t> offsets;
            uint32_t at = layout.image_data_offset;
            for (uint32_t s = 0; s < H; ++s) {
                offsets.push_back(at);
                const Bytes line(stored.begin() + size_t(s) * W * 3, stored.begin() + size_t(s + 1) * W * 3);
                // Each line is packed alone to get its length. The sums agree with the real data
                // because that was packed with no packet crossing a line end.
                at += uint32_t(fixture::rle_encode(line, W, 1, 3).size());
            }
            // The distances between lines stay right and only the start is off, so comparing
            // neighbouring entries would not reveal this table.
            if (c.table == 2)
                for (auto& o : offsets) o -= 10;
            if (c.table == 3) offsets[20] += 1;
            t.scan_lines = offsets;
        }
        img.trailer = t;
        ByteFile in(fixture::build(img));
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok) << c.name;
        std::vector<Bytes> rows;
        ASSERT_EQ(read_all(r, rows), Status::ok) << c.name;
        EXPECT_EQ(rows, rows_of(stored, W, H, 3, true)) << c.name;
        EXPECT_EQ(has_notice(r, Status::scan_table_ignored), c.notice) << c.name;
        EXPECT_EQ(r.line_starts.empty(), c.table == 1) << c.name;   // the recording pass only when needed
    }
}

// A pipe: top-down pictures are read as they come (no trailer), bottom-up
// ones after copying the stream aside (trailer included).
TEST(PictureReader, ReadsFromAPipe) {
    for (bool bottom_up : {false, true}) {
        Image img = fixture::make_image(10, 32, 90, 40);
        // Bit 0x20 marks a top-down picture and decides which way the reader goes; 0x08 declares
        // the alpha and is set in both.
        img.header.image_descriptor = uint8_t(0x08 | (bottom_up ? 0 : 0x20));
        img.trailer = fixture::full_trailer(img);
        const Bytes file = fixture::build(img);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A pipe holds a limited amount, so writing the file before reading could block for good;
        // a second thread feeds it instead. It uses file and fds by reference and is joined while
        // both still exist.
        std::thread feeder([&] {
            size_t done = 0;
            while (done < file.size()) {
                const ssize_t n = write(fds[1], file.data() + done, file.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            // Closing the write end gives the reader its end of file; without it, copying a
            // bottom-up stream aside would wait for more bytes for ever.
            close(fds[1]);
        });
        FILE* in = fdopen(fds[0], "rb");
        ASSERT_NE(in, nullptr);
        {
            PictureReader r;
            ASSERT_EQ(picture_open(r, in), Status::ok);
            // The trailer sits behind the pixels. Top-down rows are handed out before the stream
            // gets there, so it stays unread; a bottom-up picture has been copied whole by then.
            EXPECT_EQ(r.info.trailer_read, bottom_up);
            EXPECT_EQ(r.fields.has_developer_directory, bottom_up);
            std::vector<Bytes> rows;
            ASSERT_EQ(read_all(r, rows), Status::ok);
            EXPECT_EQ(rows, rows_of(fixture::photo_pixels(90, 40, 4, 1), 90, 40, 4, bottom_up));
            if (!bottom_up) {   // the rest of the stream is not ours to swallow
                char rest[8];
                std::fread(rest, 1, sizeof rest, in);
            }
        }
        // Joined before the read end closes, as a write to a pipe that nobody can read raises
        // SIGPIPE, which by default ends the process.
        feeder.join();
        std::fclose(in);
    }
}

TEST(PictureReader, ColourMapHonoursOriginAndEntrySize) {
    struct Case {
        uint8_t entry_size;
        Bytes entry;   // one stored entry
        PaletteColor want;
    };
    const Case cases[] = {
        // 5-5-5: red 31, green 1, blue 16 -> widened (c << 3) | (c >> 2)
        {15, {0x30, 0x7C}, {255, 8, 132, 255}},
        {16, {0x30, 0xFC}, {255, 8, 132, 255}},   // bit 15 carries no alpha
        {24, {1, 2, 3}, {3, 2, 1, 255}},
        {32, {1, 2, 3, 4}, {3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        // The pixels are the indices 10 to 12, which meet a map whose first entry has index 10.
        Image img = fixture::image_with_data(1, 8, 3, 1, Bytes{10, 11, 12});
        img.header.color_map_type = 1;
        img.header.color_map_origin = 10;
        img.header.color_map_length = 3;
        img.header.color_map_entry_size = c.entry_size;
        // Three equal entries: the colour read at index 11 tests the decoding, and the presence
        // flags test the origin.
        for (int i = 0; i < 3; ++i) img.color_map.insert(img.color_map.end(), c.entry.begin(), c.entry.end());
        ByteFile in(fixture::build(img));
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok);
        // Origin 10 plus length 3. The palette is indexed by the stored value itself, so the slots
        // below the origin exist but are marked absent.
        EXPECT_EQ(r.info.palette_size, 13u);
        EXPECT_FALSE(r.info.palette_present[9]);
        EXPECT_TRUE(r.info.palette_present[12]);
        const PaletteColor& p = r.info.palette[11];
        EXPECT_EQ(p.red, c.want.red) << int(c.entry_size);
        EXPECT_EQ(p.green, c.want.green) << int(c.entry_size);
        EXPECT_EQ(p.blue, c.want.blue) << int(c.entry_size);
        EXPECT_EQ(p.alpha, c.want.alpha) << int(c.entry_size);
        EXPECT_EQ(r.info.palette_has_alpha, c.want.alpha != 255);
        Bytes row(3);
        ASSERT_EQ(picture_read_row(r, row.data()), Status::ok);
        EXPECT_EQ(row, (Bytes{10, 11, 12}));   // indices as stored
    }
}

TEST(PictureReader, AlphaIsUsedOnlyWhenDeclaredAndNotDenied) {
    struct Case {
        uint8_t depth, descriptor;
        int alpha_attributes;   // -1: no extension area
        bool used;
    };
    // At 32 bits the 0x08 descriptor lets alpha count with no extension area or with attributes 3,
    // 4 and 7, while 0, 1 and 2 deny it. Descriptor 0x00 rules it out even with attributes 3, and
    // the rows for depths 15 and 24 expect none.
    const Case cases[] = {
        {32, 0x08, -1, true}, {32, 0x08, 3, true},  {32, 0x08, 4, true},   {32, 0x08, 7, true},  {32, 0x08, 0, false},
        {32, 0x08, 1, false}, {32, 0x08, 2, false}, {32, 0x00, 3, false},  {16, 0x01, -1, true}, {16, 0x01, 3, true},
        {16, 0x01, 0, false}, {16, 0x01, 2, false}, {15, 0x00, -1, false}, {24, 0x08, 3, false},
    };
    for (const Case& c : cases) {
        Image img = fixture::make_image(2, c.depth, 4, 2);
        img.header.image_descriptor = c.descriptor;
        if (c.alpha_attributes >= 0) {
            fixture::Trailer t;
            t.extension = fixture::Extension{};
            t.extension->alpha_attributes = uint8_t(c.alpha_attributes);
            img.trailer = t;
        }
        ByteFile in(fixture::build(img));
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok);
        EXPECT_EQ(r.info.alpha_used, c.used) << int(c.depth) << " " << c.alpha_attributes;
        // The same answer must follow from the field record alone, without the reader's info.
        EXPECT_EQ(picture_alpha_used(r.fields), c.used);
    }
}

// Damaged files: a status from open or from a row, never a crash.
TEST(PictureReader, DamagedFilesGiveAStatus) {
    const auto cut = [](Bytes b, size_t n) {
        b.resize(std::min(n, b.size()));
        return b;
    };
    Image mapped = fixture::make_image(1, 8, 20, 10);
    // With a 30-byte ID after the 18-byte header, the cuts at 10, 30 and 148 bytes fall in the
    // header, the ID and the colour map.
    mapped.id = Bytes(30, 'x');
    const Bytes mapped_file = fixture::build(mapped);
    Image raw_top = fixture::make_image(2, 24, 20, 10);
    raw_top.header.image_descriptor = 0x20;
    Image rle_top = fixture::make_image(10, 24, 20, 10);
    rle_top.header.image_descriptor = 0x20;
    // Takes the image by value, so one base picture serves several cases. The header changes but
    // the data behind it does not.
    const auto with = [](Image img, auto change) {
        change(img.header);
        return fixture::build(img);
    };
    const Image rgb = fixture::make_image(2, 24, 20, 10);
    struct Case {
        const char* name;
        Bytes file;
        Status open;   // ok: the failure comes from a row
        Status row;
    };
    // For the raw pictures 18 + 20 * 3 * 5 is 318 bytes, the header and five of ten lines.
    // Top-down, five rows come back before one fails; bottom-up, the first row wanted is the last
    // stored line, which is cut off.
    const Case cases[] = {
        {"empty", {}, Status::short_data, Status::ok},
        {"header cut", cut(mapped_file, 10), Status::short_data, Status::ok},
        {"ID cut", cut(mapped_file, 30), Status::short_data, Status::ok},
        {"map cut", cut(mapped_file, 18 + 30 + 100), Status::short_data, Status::ok},
        {"raw top-down data cut", cut(fixture::build(raw_top), 18 + 20 * 3 * 5), Status::ok, Status::short_data},
        {"raw bottom-up data cut", cut(fixture::build(rgb), 18 + 20 * 3 * 5), Status::ok, Status::short_data},
        {"packed top-down data cut", cut(fixture::build(rle_top), 200), Status::ok, Status::short_data},
        // the lines are recorded when the first row is read
        {"packed bottom-up data cut", cut(fixture::build(fixture::make_image(10, 24, 20, 10)), 200), Status::ok,
         Status::short_data},
        {"no image data", with(rgb, [](fixture::Header& h) { h.image_type = 0; }), Status::not_a_picture, Status::ok},
        {"obsolete compression", with(rgb, [](fixture::Header& h) { h.image_type = 32; }), Status::not_a_picture,
         Status::ok},
        {"application type", with(rgb, [](fixture::Header& h) { h.image_type = 200; }), Status::not_a_picture,
         Status::ok},
        {"12-bit true colour", with(rgb, [](fixture::Header& h) { h.pixel_depth = 12; }), Status::unsupported_pixel,
         Status::ok},
        {"16-bit grey", with(fixture::make_image(3, 8, 4, 4), [](fixture::Header& h) { h.pixel_depth = 16; }),
         Status::unsupported_pixel, Status::ok},
        {"mapped, no map", with(fixture::make_image(3, 8, 4, 4), [](fixture::Header& h) { h.image_type = 1; }),
         Status::bad_color_map, Status::ok},
        {"interleaved", with(rgb, [](fixture::Header& h) { h.image_descriptor = 0x40; }), Status::interleaved,
         Status::ok},
    };
    for (const Case& c : cases) {
        ByteFile in(c.file);
        PictureReader r;
        const Status open = picture_open(r, in.f);
        EXPECT_EQ(open, c.open) << c.name;
        // Rows are asked for only after an open that succeeded; the row status is not looked at in
        // the other cases.
        if (open != Status::ok) continue;
        std::vector<Bytes> rows;
        EXPECT_EQ(read_all(r, rows), c.row) << c.name;
    }
}

// A trailer that points outside the file, or holds more developer data
// than the limit, loses those sections; the picture still reads.
TEST(PictureReader, HostileTrailerSectionsAreLeftOut) {
    Image img = fixture::make_image(2, 24, 16, 4);
    img.trailer = fixture::full_trailer(img);
    fixture::Layout layout;
    Bytes file = fixture::build(img, &layout);
    {   // the second developer block claims 4 GB
        Bytes f = file;
        fixture::Bytes size;
        // Just under 4 GB: added to an offset of 16 or more it wraps round in 32 bits, so a bounds
        // check must not rest on such a sum.
        fixture::put_u32(size, 0xFFFFFFF0u);
        // Skips the 2-byte count, the first 10-byte entry and 6 bytes of tag and offset to reach
        // the second entry's size.
        std::copy(size.begin(), size.end(), f.begin() + layout.developer_directory + 2 + 10 + 6);
        ByteFile in(f);
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok);
        EXPECT_TRUE(has_notice(r, Status::trailer_outside));
        EXPECT_EQ(r.fields.developer_blocks.size(), 1u);
        std::vector<Bytes> rows;
        EXPECT_EQ(read_all(r, rows), Status::ok);
    }
    {   // the extension area lies past the end
        Bytes f = file;
        fixture::Bytes at;
        // The file's own length is the smallest offset outside it, so a check that allowed
        // equality would show here.
        fixture::put_u32(at, uint32_t(f.size()));
        // The footer is the last 26 bytes and begins with the extension offset. The rest of it
        // stays whole, which is why format_2 is still true.
        std::copy(at.begin(), at.end(), f.end() - 26);
        ByteFile in(f);
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok);
        EXPECT_TRUE(has_notice(r, Status::trailer_outside));
        EXPECT_FALSE(r.fields.has_extension);
        EXPECT_TRUE(r.fields.format_2);
    }
    {   // developer data above the reader's limit
        ByteFile in(file);
        PictureReader r;
        PictureReadLimits limits;
        // The first block fits within 100 bytes and is kept; the second would exceed the limit and
        // is dropped with a notice, not an error.
        limits.developer_bytes = 100;
        ASSERT_EQ(picture_open(r, in.f, limits), Status::ok);
        ASSERT_EQ(r.fields.developer_blocks.size(), 1u);
        EXPECT_EQ(r.fields.developer_blocks[0].tag, 1001);
        EXPECT_TRUE(has_notice(r, Status::developer_too_large));
    }
}

TEST(PictureReader, NamedFileThatIsNotThere) {
    PictureReader r;
    EXPECT_EQ(picture_open(r, std::string("/nonexistent/picture.qlx")), Status::cannot_open);
}

}   // namespace

// A picture without columns still has its rows: each one empty.
TEST(PictureReader, RowsOfAPictureWithoutColumns) {
    // Grey, raw and packed 24-bit: with a width of 0 no image data follows, and three reads must
    // still succeed.
    for (uint8_t type : {uint8_t(3), uint8_t(2), uint8_t(10)}) {
        SCOPED_TRACE(int(type));
        ByteFile in(fixture::build(fixture::image_with_data(type, type == 3 ? 8 : 24, 0, 3, {})));
        PictureReader r;
        ASSERT_EQ(picture_open(r, in.f), Status::ok);
        std::vector<Bytes> rows;
        EXPECT_EQ(read_all(r, rows), Status::ok);
        EXPECT_EQ(rows.size(), 3u);
    }
}

// The kinds the reader gives each type and depth: true colour and grey by
// depth, but an 8-bit true-colour picture is no grey one, and mapped and
// grey pictures take any depth up to 8 bits.
TEST(PictureReader, KindOfEachTypeAndDepth) {
    struct Case {
        uint8_t type, depth;
        Status status;
        PixelKind kind;
    };
    const Case cases[] = {
        {2, 15, Status::ok, PixelKind::rgb555}, {10, 16, Status::ok, PixelKind::rgb555},
        {2, 24, Status::ok, PixelKind::rgb24},  {10, 32, Status::ok, PixelKind::rgba32},
        {2, 8, Status::unsupported_pixel, {}},  {2, 12, Status::unsupported_pixel, {}},
        {3, 8, Status::ok, PixelKind::grey},    {11, 4, Status::ok, PixelKind::grey},
        {3, 24, Status::unsupported_pixel, {}}, {3, 0, Status::unsupported_pixel, {}},
        {1, 8, Status::ok, PixelKind::mapped},  {9, 1, Status::ok, PixelKind::mapped},
        {1, 16, Status::unsupported_pixel, {}}, {0, 8, Status::not_a_picture, {}},
        {33, 8, Status::not_a_picture, {}},
    };
    for (const Case& c : cases) {
        ImageHeader h;
        h.image_type = c.type;
        h.pixel_depth = c.depth;
        // A plausible map for every case, so that types 1 and 9 pass or fail by their depth and
        // not for want of a map.
        h.color_map_length = 2;
        h.color_map_entry_size = 24;
        PixelKind kind = PixelKind::rgb24;
        EXPECT_EQ(pixel_kind_of(h, kind), c.status) << int(c.type) << "/" << int(c.depth);
        if (c.status == Status::ok) {
            EXPECT_EQ(kind, c.kind) << int(c.type) << "/" << int(c.depth);
        }
    }
}
