// The file walk: packets counted and line crossings found against an
// independent count, the scan-line table checked against line starts, data
// cut short in each place a packet can be cut, and hostile sizes.
#include <gtest/gtest.h>

#include "lib/packets.h"
#include "qlxinfo/warnings.h"
#include "tests/qlxinfo/qlxinfo_test_util.h"

using namespace infotest;

namespace {

// What an independent walk over whole-image packets finds.
struct Reference {
    uint64_t packets = 0;
    // Length of the packets from the first header to the end of the last packet, including any
    // pixels that packet holds past the image.
    uint64_t bytes = 0;
    // Counts line boundaries crossed, not packets that cross: one packet spanning three lines adds
    // 2.
    uint32_t crossings = 0;
    // The line the first crossing packet leaves, counted from 0; -1 when no packet crosses.
    int64_t first_crossing = -1;
    uint32_t lines_inside_packets = 0;   // lines whose first pixel is not a packet's first
};

// Needs data holding every packet in full: a missing header makes at() throw, while a body cut
// short goes unnoticed and still counts in bytes. A zero width or height gives a total of 0, so
// the loop that divides by width is never entered.
Reference walk(const Bytes& d, uint32_t width, uint32_t height, uint32_t bpp) {
    Reference r;
    const uint64_t total = uint64_t(width) * height;
    uint64_t pixel = 0;
    size_t at = 0;
    while (pixel < total) {
        const uint8_t h = d.at(at);
        // The low seven bits hold the pixel count less one, so 0x83 is a run of 4 and 0x03 a raw
        // packet of 4.
        const uint64_t n = (h & 0x7Fu) + 1;
        ++r.packets;
        // A run stores one pixel value whatever its count; a raw packet stores all n. With 3-byte
        // pixels, 0x83 takes 4 bytes and 0x03 takes 13.
        at += 1 + ((h & 0x80) ? bpp : n * bpp);
        // k starts at the first line boundary after pixel, so a packet that begins exactly on a
        // line start is no crossing there. The end of the image does not count either. With width
        // 3 and height 2, a packet of 4 at pixel 0 crosses at 3; a packet of 5 at pixel 4 passes
        // 6, which equals total, and adds nothing.
        for (uint64_t k = pixel / width + 1; k * width < pixel + n && k * width < total; ++k) {
            if (r.crossings++ == 0) r.first_crossing = int64_t(k - 1);
            ++r.lines_inside_packets;
        }
        pixel += n;
    }
    r.bytes = at;
    return r;
}

struct WalkCase {
    std::string name;
    uint8_t type;
    uint8_t depth;
    uint16_t width, height;
    bool per_line;   // packets end at line ends
};
// googletest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class InfoPacketWalk : public testing::TestWithParam<WalkCase> {};

// An old-format image with a 10-byte ID, so that even its smallest files
// are long enough for the footer test.
fixture::Image small_image(uint8_t type, uint8_t depth, uint16_t width, uint16_t height) {
    fixture::Image img = fixture::make_image(type, depth, width, height);
    // With no color map, the 18-byte header and these 10 bytes put the image data at offset 28, on
    // which the tests below rely.
    img.id = Bytes(10, 'x');
    return img;
}

}   // namespace

TEST_P(InfoPacketWalk, CountsPacketsCrossingsAndLineStarts) {
    const WalkCase& c = GetParam();
    fixture::Image img = fixture::make_image(c.type, c.depth, c.width, c.height, 3);
    // Rounds up to whole bytes, so depth 15 gives 2 bytes a pixel.
    const uint32_t bpp = (c.depth + 7u) / 8u;
    // The packets must be in place before full_trailer is called, since the trailer's scan-line
    // table is made from img.
    img.image_data =
        fixture::rle_encode(fixture::photo_pixels(c.width, c.height, bpp, 3), c.width, c.height, bpp, c.per_line);
    img.trailer = fixture::full_trailer(img);   // its scan-line table points at the packet holding each line's start
    fixture::Layout layout;
    const Bytes file = fixture::build(img, &layout);
    const Reference ref = walk(img.image_data, c.width, c.height, bpp);
    // Guards the case itself: a per-line case must have no crossing and any other at least one, or
    // the expectations below would prove nothing.
    ASSERT_EQ(c.per_line, ref.crossings == 0) << "the case does not test what it says";

    const InspectReport r = inspect_bytes(file);
    ASSERT_TRUE(r.is_qlx);
    const ImageDataReport& d = r.data;
    EXPECT_EQ(d.form, DataForm::run_length);
    EXPECT_TRUE(d.complete);
    EXPECT_TRUE(d.length_known);
    EXPECT_EQ(d.offset, layout.image_data_offset);
    EXPECT_EQ(d.length, ref.bytes);
    // Checks the length a second way, against the positions the builder recorded rather than the
    // reference walk.
    EXPECT_EQ(d.length, layout.image_data_end - layout.image_data_offset);
    EXPECT_EQ(d.packets, ref.packets);
    EXPECT_EQ(d.lines_walked, c.height);
    EXPECT_EQ(d.lines_crossed, ref.crossings);
    EXPECT_EQ(d.first_crossing, ref.first_crossing);
    EXPECT_EQ(d.pixels_past_image, 0u);

    ASSERT_TRUE(r.scan_lines.has_value());
    EXPECT_EQ(r.scan_lines->lines_checked, c.height);
    // A line that begins inside a packet has no packet header of its own to point at, so its table
    // entry counts as a mismatch.
    EXPECT_EQ(r.scan_lines->mismatched, ref.lines_inside_packets);
    if (c.per_line) {
        // The streamed message is evaluated only on failure, so front() is never called on an
        // empty list.
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front().text;
    } else {
        EXPECT_EQ(warning_keys(r), std::vector<std::string>{"scan_table_mismatch"});
        // first_crossing names the line being left; the mismatch is on the line entered, one
        // further.
        EXPECT_EQ(r.scan_lines->first_mismatch, ref.first_crossing + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, InfoPacketWalk,
                         testing::Values(WalkCase{"mapped8", 9, 8, 70, 20, true},
                                         WalkCase{"true15", 10, 15, 33, 9, true},
                                         WalkCase{"true24", 10, 24, 64, 16, true},
                                         WalkCase{"true32", 10, 32, 40, 12, true},
                                         WalkCase{"grey8_crossing", 11, 8, 30, 40, false},
                                         WalkCase{"true24_crossing", 10, 24, 20, 40, false},
                                         WalkCase{"narrow_crossing", 11, 8, 1, 300, false}),
                         [](const testing::TestParamInfo<WalkCase>& p) { return p.param.name; });

TEST(InfoWalkEdges, TheLastPacketMayRunPastTheImage) {
    // 3 x 2 image: a raw packet of 4 pixels, then a raw packet of 5 where 2
    // remain.  The whole packet belongs to the data, as the byte count of the
    // library says.
    fixture::Image img = small_image(11, 8, 3, 2);
    // Headers and pixels make 1 + 4 + 1 + 5 = 11 bytes. The packets cover 9 pixels of an image of
    // 6, hence 3 past the end, and only the first crosses between lines.
    img.image_data = {0x03, 1, 2, 3, 4, 0x04, 5, 6, 7, 8, 9};
    const Bytes file = fixture::build(img);
    const InspectReport r = inspect_bytes(file);
    EXPECT_TRUE(r.data.complete);
    EXPECT_EQ(r.data.length, 11u);
    EXPECT_EQ(r.data.packets, 2u);
    EXPECT_EQ(r.data.pixels_past_image, 3u);
    EXPECT_EQ(r.data.lines_crossed, 1u);
    EXPECT_EQ(warning_keys(r), std::vector<std::string>{"packet_past_image"});
    EXPECT_EQ(r.warnings[0].text, "The last run-length packet covers 3 pixels past the last pixel of the image.");
    EXPECT_EQ(r.trailing_bytes, 0u);

    FILE* f = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), f);
    // The count starts at the stream's position, so it must be placed on the first packet; a seek
    // is also required between writing and reading the same stream.
    std::fseek(f, 28, SEEK_SET);
    uint64_t counted = 0;
    ASSERT_EQ(rle_count_bytes(f, 3, 2, 1, &counted), Status::ok);
    std::fclose(f);
    EXPECT_EQ(counted, r.data.length);
}

TEST(InfoWalkEdges, DataCutShort) {
    // 4 x 2 pixels of 3 bytes: a run of 4 (one line), then the second line.
    struct Case {
        std::string name;
        Bytes data;
        // Only a cut inside a run's value gives counting_rle. A missing packet header counts as
        // raw, as in the boundary and no-data cases.
        std::string key;   // the library's counting message for the cut
        // Includes the packet that was cut, once its header has been read.
        uint64_t packets;
        // Lines completed by whole packets only: a cut raw packet of 6 holding five full pixels
        // covers the first line of 4, yet the count stays 0.
        uint32_t lines;
    };
    const Case cases[] = {
        {"inside a run value", {0x83, 1, 2, 3, 0x83, 4, 5}, "counting_rle", 2, 1},
        {"inside a raw packet", {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10}, "counting_raw", 2, 1},
        {"before the first raw pixel", {0x83, 1, 2, 3, 0x03}, "counting_raw", 2, 1},
        {"at a packet boundary", {0x83, 1, 2, 3}, "counting_raw", 1, 1},
        {"inside a raw packet that runs on into the next line",
         {0x05, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5},
         "counting_raw",
         1,
         0},
        {"no data at all", {}, "counting_raw", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Image img = small_image(10, 24, 4, 2);
        img.image_data = c.data;
        const Bytes file = fixture::build(img);
        const InspectReport r = inspect_bytes(file);
        ASSERT_TRUE(r.is_qlx);
        EXPECT_FALSE(r.data.complete);
        EXPECT_FALSE(r.data.length_known);
        EXPECT_EQ(r.data.present, c.data.size());
        EXPECT_EQ(r.data.packets, c.packets);
        EXPECT_EQ(r.data.lines_walked, c.lines);
        EXPECT_EQ(warning_keys(r), std::vector<std::string>{c.key});
        EXPECT_EQ(r.warnings[0].text,
                  c.key == "counting_rle" ? "Error counting RLE data." : "Error counting raw data.");
    }
}

TEST(InfoWalkEdges, EmptyImagesAndPixelsOfNoBytes) {
    // A width of 0 leaves no pixels to find, so empty data is complete and draws no warning.
    fixture::Image empty = small_image(10, 24, 0, 5);
    empty.image_data.clear();
    InspectReport r = inspect_bytes(fixture::build(empty));
    EXPECT_TRUE(r.data.complete);
    EXPECT_EQ(r.data.length, 0u);
    EXPECT_EQ(r.data.packets, 0u);
    EXPECT_TRUE(r.warnings.empty());

    fixture::Image none = small_image(11, 8, 4, 4);
    // Changed only in the header, after the fixture was made at depth 8. A pixel of no bytes gives
    // packets no measurable size, so the length stays unknown.
    none.header.pixel_depth = 0;
    none.image_data = {0x8F, 0x8F};
    r = inspect_bytes(fixture::build(none));
    EXPECT_FALSE(r.data.length_known);
    EXPECT_EQ(warning_keys(r), std::vector<std::string>{"no_pixel_size"});
}

TEST(InfoWalkEdges, HugeCountsAreWalkedUntilTheDataEnds) {
    // 65535 x 65535 pixels of 4 bytes in 1000 full run packets: 128000
    // pixels, then the file ends.
    fixture::Image img = small_image(10, 32, 1, 1);
    // Set after a 1 x 1 fixture is made, so no picture of the claimed size has to be built.
    img.header.width = img.header.height = 65535;
    img.image_data.clear();
    for (int i = 0; i < 1000; ++i) img.image_data.insert(img.image_data.end(), {0xFF, 1, 2, 3, 4});
    const InspectReport r = inspect_bytes(fixture::build(img));
    EXPECT_FALSE(r.data.complete);
    EXPECT_EQ(r.data.packets, 1000u);
    EXPECT_EQ(r.data.lines_walked, 1u);   // 128000 pixels: one line of 65535 and part of the next
    // The 512th packet covers pixels 65408 to 65535, and the last of these is the first pixel of
    // the second line.
    EXPECT_EQ(r.data.lines_crossed, 1u);
    EXPECT_EQ(warning_keys(r), std::vector<std::string>{"counting_raw"});

    // The raw size is computed in 64 bits: 18 + 65535 * 65535 * 4.
    fixture::Image raw = small_image(2, 32, 1, 1);
    raw.header.width = raw.header.height = 65535;
    const InspectReport q = inspect_bytes(fixture::build(raw));
    EXPECT_EQ(q.data.length, 17179344900u);
    // The file holds just the one 4-byte pixel of the 1 x 1 fixture.
    EXPECT_EQ(q.data.present, 4u);
    EXPECT_EQ(warning_keys(q), (std::vector<std::string>{"short_data", "size_mismatch"}));
    // The file size adds the 18-byte header and 10-byte ID to the data: 17179344900 + 28.
    EXPECT_EQ(q.warnings[1].text, "Image File Format Error.  Uncompressed File Size Should Be 17179344928 Bytes");
}

TEST(InfoScanTable, EntriesAreComparedWithLineStarts) {
    fixture::Image img = full_image(2, 24, 10, 6);
    fixture::Layout layout;
    Bytes file = fixture::build(img, &layout);
    InspectReport r = inspect_bytes(file);
    ASSERT_TRUE(r.scan_lines.has_value());
    EXPECT_EQ(r.scan_lines->mismatched, 0u);
    EXPECT_EQ(r.scan_lines->lines_checked, 6u);

    put_u32_at(file, layout.scan_lines + 4 * 4, layout.image_data_offset + 4 * 30 + 1);   // line 4, one byte on
    r = inspect_bytes(file);
    EXPECT_EQ(r.scan_lines->mismatched, 1u);
    EXPECT_EQ(r.scan_lines->first_mismatch, 4);
    // The report gives the value found in the table, not the line start it was compared with.
    EXPECT_EQ(r.scan_lines->first_mismatch_entry, layout.image_data_offset + 121);
    EXPECT_EQ(warning_keys(r), std::vector<std::string>{"scan_table_mismatch"});
    EXPECT_EQ(r.warnings[0].text,
              "1 of 6 scan-line table entries do not point at the start of their scan line (the first at line 4).");
}

// A status's key is its name in the library's list; a value past the list
// is "unknown" (and its message "Unknown error.").
TEST(StatusWarnings, KeyIsTheStatusName) {
    EXPECT_STREQ(status_key(Status::ok), "ok");
    EXPECT_STREQ(status_key(Status::stamp_seek), "stamp_seek");
    EXPECT_STREQ(status_key(Status::trailer_outside), "trailer_outside");
    EXPECT_STREQ(status_key(Status(200)), "unknown");
    EXPECT_EQ(status_message(Status(200)), "Unknown error.");
    const Warning w = status_warning(Status::stamp_seek, 0x1234);
    EXPECT_EQ(w.key, "stamp_seek");
    EXPECT_EQ(w.text, "Error seeking to Postage Stamp, offset = 0x00001234");
}
