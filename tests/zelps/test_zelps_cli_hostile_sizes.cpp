// ZelPs on pictures whose header claims far more than the file holds: a
// colour map of 65535 entries costs no more than the grey map it fills, and
// a wide picture is written a row at a time.  Each run is held to a small
// address space and a few seconds of CPU time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

struct HostileCase {
    const char* name;
    fixture::Header header;
    std::vector<std::string> options;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

fixture::Header picture(uint8_t type, uint16_t width, uint16_t height, uint16_t map_length) {
    fixture::Header h;
    h.image_type = type;
    h.pixel_depth = type == 1 ? 8 : 24;
    h.width = width;
    h.height = height;
    h.color_map_type = map_length ? 1 : 0;
    h.color_map_length = map_length;
    h.color_map_entry_size = map_length ? 32 : 0;
    return h;
}

class ZelPsHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ZelPsHostile, WholeDocumentInASmallWorkingSet) {
    const HostileCase& c = GetParam();
    fixture::Image img;
    img.header = c.header;
    img.image_data = Bytes(40, 0x10);
    testrun::ScratchDir dir;
    dir.write("h.qlx", fixture::build(img));
    std::vector<std::string> args = c.options;
    args.push_back("h.qlx");
    const testrun::Result r = testrun::run_limited("ZelPs", args, dir.path, 60000, 10);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& [name, data] : r.files) {
        if (name == "h.qlx") continue;
        const std::string text(data.begin(), data.end());
        EXPECT_NE(text.find("doZelImage\n"), std::string::npos) << name;
        // Every row is there: at least two hexadecimal digits per sample.
        EXPECT_GT(data.size(), 2 * size_t(c.header.width) * c.header.height) << name;
    }
    EXPECT_GE(r.files.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZelPsHostile,
    testing::Values(HostileCase{"colourMapOfSixtyFiveThousandEntries", picture(1, 4, 2, 65535), {}},
                    HostileCase{"wideRowsPastTheEnd", picture(2, 65535, 3, 0), {}},
                    HostileCase{"wideRowsInFourSeparations", picture(2, 65535, 2, 0), {"-4"}}),
    [](const auto& p) { return std::string(p.param.name); });

}   // namespace
