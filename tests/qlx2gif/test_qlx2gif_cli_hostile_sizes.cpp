// qlx2gif on pictures whose header claims far more than the file holds: a
// colour map of 65535 entries is read only as far as a GIF palette reaches,
// and a picture of 65535 lines holds its row index and one row.  Each run is
// held to a small address space and a few seconds of CPU time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

struct HostileCase {
    const char* name;
    uint8_t type, depth;
    uint16_t width, height;
    uint16_t map_length;   // 32-bit entries, a map type of 1
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Qlx2gifHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Qlx2gifHostile, WholeGifInASmallWorkingSet) {
    const HostileCase& c = GetParam();
    fixture::Image img;
    img.header.image_type = c.type;
    img.header.pixel_depth = c.depth;
    img.header.width = c.width;
    img.header.height = c.height;
    img.header.color_map_type = c.map_length ? 1 : 0;
    img.header.color_map_length = c.map_length;
    img.header.color_map_entry_size = c.map_length ? 32 : 0;
    img.image_data = Bytes(40, 0x11);
    testrun::ScratchDir dir;
    dir.write("h.qlx", fixture::build(img));
    const testrun::Result r = testrun::run_limited("qlx2gif", {"h.qlx", "h.gif"}, dir.path, 60000, 10);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const Bytes gif = dir.read("h.gif");
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    EXPECT_EQ(fixture::get_u16(gif, 6), c.width);
    EXPECT_EQ(fixture::get_u16(gif, 8), c.height);
    EXPECT_EQ(gif.back(), ';');
}

INSTANTIATE_TEST_SUITE_P(Cases, Qlx2gifHostile,
                         testing::Values(HostileCase{"colourMapOfSixtyFiveThousandEntries", 1, 8, 4, 4, 65535},
                                         HostileCase{"mappedLinesPastTheEnd", 9, 8, 1, 65535, 65535},
                                         HostileCase{"sixteenBitLinesPastTheEnd", 2, 16, 2, 65535, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}   // namespace
