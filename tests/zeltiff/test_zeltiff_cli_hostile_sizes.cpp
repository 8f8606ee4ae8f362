// ZelTiff on pictures whose header claims far more than the file holds: a
// colour map of 65535 entries is read only as far as the grey map reaches,
// a wide picture holds one row, and the strip is still complete (missing
// bytes read as 255).  Each run is held to a small address space and a few
// seconds of CPU time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

constexpr size_t STRIP_AT = 238;

struct HostileCase {
    const char* name;
    fixture::Header header;
    Bytes after_header;
    uint8_t sample;   // every sample of the strip
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

fixture::Header mapped(uint16_t origin, uint16_t length, uint8_t entry_size) {
    fixture::Header h;
    h.image_type = 1;
    h.pixel_depth = 8;
    h.width = 4;
    h.height = 2;
    h.color_map_type = 1;
    h.color_map_origin = origin;
    h.color_map_length = length;
    h.color_map_entry_size = entry_size;
    return h;
}

fixture::Header grey(uint16_t width, uint16_t height) {
    fixture::Header h;
    h.image_type = 3;
    h.pixel_depth = 8;
    h.width = width;
    h.height = height;
    return h;
}

class ZelTiffHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ZelTiffHostile, CompleteStripInASmallWorkingSet) {
    const HostileCase& c = GetParam();
    fixture::Image img;
    img.header = c.header;
    img.image_data = c.after_header;
    testrun::ScratchDir dir;
    dir.write("h.qlx", fixture::build(img));
    const testrun::Result r = testrun::run_limited("ZelTiff", {"h.qlx"}, dir.path, 60000, 10);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Bytes tiff = dir.read("h.tif");
    const size_t pixels = size_t(c.header.width) * c.header.height;
    ASSERT_EQ(tiff.size(), STRIP_AT + pixels);
    EXPECT_TRUE(Bytes(tiff.begin() + STRIP_AT, tiff.end()) == Bytes(pixels, c.sample));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZelTiffHostile,
                         testing::Values(
                             // The pixels lie past the end: each is index 255, whose entry lies
                             // past the end too and reads as white.
                             HostileCase{"colourMapOfSixtyFiveThousandEntries", mapped(0, 65535, 32), Bytes(40, 0x10),
                                         255},
                             HostileCase{"sixteenBitEntriesPastTheEnd", mapped(0, 65535, 16), Bytes(40, 0x10), 255},
                             // Entries from 1020 on: index 255 is not covered and stays 0.
                             HostileCase{"colourMapBeyondTheGreyMap", mapped(1020, 65535, 24), Bytes(40, 0x10), 0},
                             HostileCase{"colourMapStartingAtTheTop", mapped(65535, 65535, 24), Bytes(40, 0x10), 0},
                             HostileCase{"wideRowsPastTheEnd", grey(65535, 3), Bytes(), 255}),
                         [](const auto& p) { return std::string(p.param.name); });

// The first row of a wide picture holds the bytes the file has, then white.
TEST(ZelTiffHostileRows, BytesThatArePresentComeThrough) {
    fixture::Image img;
    img.header = grey(65535, 2);
    img.header.image_descriptor = 0x20;   // stored top first: the strip is in file order
    img.image_data = {10, 20, 30};
    testrun::ScratchDir dir;
    dir.write("h.qlx", fixture::build(img));
    const testrun::Result r = testrun::run_limited("ZelTiff", {"h.qlx"}, dir.path, 60000, 10);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes tiff = dir.read("h.tif");
    ASSERT_EQ(tiff.size(), STRIP_AT + 2 * size_t(65535));
    EXPECT_EQ(tiff[STRIP_AT], 10);
    EXPECT_EQ(tiff[STRIP_AT + 2], 30);
    EXPECT_EQ(tiff[STRIP_AT + 3], 255);
    EXPECT_EQ(tiff.back(), 255);
}

}   // namespace
