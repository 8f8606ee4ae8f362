// qlxpack on files whose header claims far more than the file holds: a
// small working set, a quick end with the one message and status 1, and the
// file unchanged.  Each run is held to a small address space and a few
// seconds of CPU time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

// One damaged file and the outcome expected of it. The header's claims and the bytes that follow
// are set independently, which lets a case promise gigabytes and supply a few dozen bytes.
struct HostileCase {
    const char* name;
    fixture::Header header;
    Bytes after_header;   // everything the file holds after the 18 header bytes
    std::vector<std::string> options;
    // Looked for as a substring of standard output, so other text may surround it.
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase; without it a failing case would be shown as a raw byte dump.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

fixture::Header header(uint8_t type, uint8_t depth, uint16_t w, uint16_t h) {
    fixture::Header hd;
    hd.image_type = type;
    hd.pixel_depth = depth;
    hd.width = w;
    hd.height = h;
    return hd;
}

// A length of 65535 with 32-bit entries claims 262140 bytes of map, against the 40 that the case
// supplies.
fixture::Header with_map(fixture::Header h, uint16_t length, uint8_t entry_size) {
    h.color_map_type = 1;
    h.color_map_length = length;
    h.color_map_entry_size = entry_size;
    return h;
}

// The length is set with its override flag because the image carries no ID text to match it.
fixture::Header with_id_length(fixture::Header h, uint8_t length) {
    h.id_length = length;
    h.id_length_override = true;
    return h;
}

class QlxpackHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(QlxpackHostile, EndsQuicklyWithItsMessage) {
    const HostileCase& c = GetParam();
    fixture::Image img;
    img.header = c.header;
    // The ID and map contents stay unset even when the header announces them, so these bytes sit
    // where the program expects the ID, the map or the pixels.
    img.image_data = c.after_header;
    const Bytes original = fixture::build(img);
    testrun::ScratchDir dir;
    dir.write("h.qlx", original);
    std::vector<std::string> args = c.options;
    args.push_back("h.qlx");
    const testrun::Result r = testrun::run_limited("qlxpack", args, dir.path, 60000, 10);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both byte vectors.
    EXPECT_TRUE(dir.read("h.qlx") == original);
    // Comparing the whole listing catches a leftover file under any name.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"h.qlx"}) << "a temporary file was left";
}

const Bytes SOME_BYTES(40, 0x21);
// Each 0xFF packet repeats one 3-byte pixel 128 times, so the ten give 1280 pixels, well short of
// a single 65535-pixel row. The last packet needs 384 bytes and has two, so decoding starts well
// and then fails inside a packet.
Bytes runs_then_cut() {
    Bytes b;
    for (int i = 0; i < 10; ++i) b.insert(b.end(), {0xFF, 1, 2, 3});
    b.insert(b.end(), {0x7F, 1, 2});   // a raw packet of 128 pixels cut short
    return b;
}

// The last argument turns each case name into a test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, QlxpackHostile,
                         testing::Values(HostileCase{"packLinesOfAHugePicture",
                                                     header(2, 32, 65535, 65535),
                                                     SOME_BYTES,
                                                     {},
                                                     "Error reading uncompressed data.\n"},
                                         HostileCase{"unpackPacketsOfAHugePicture",
                                                     header(10, 24, 65535, 65535),
                                                     runs_then_cut(),
                                                     {"-unpack"},
                                                     "Error reading RLE data.\n"},
                                         HostileCase{"reduceLinesOfAHugePicture",
                                                     header(2, 32, 65535, 65535),
                                                     SOME_BYTES,
                                                     {"-32to24"},
                                                     "Error reading uncompressed data.\n"},
                                         HostileCase{"colourMapOfSixtyFiveThousandEntries",
                                                     with_map(header(1, 8, 4, 4), 65535, 32),
                                                     SOME_BYTES,
                                                     {},
                                                     "Error reading color map.\n"},
                                         HostileCase{"imageIdPastTheEnd",
                                                     with_id_length(header(2, 24, 4, 4), 255),
                                                     SOME_BYTES,
                                                     {},
                                                     "Error reading image ID.\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

}   // namespace
