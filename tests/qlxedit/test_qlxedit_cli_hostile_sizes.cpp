// qlxedit on files whose header, directory or tables claim far more than
// the file holds: a small working set, a quick end with the one message and
// status, and the file unchanged unless its rewrite is complete.  Each run
// is held to a small address space and a few seconds of CPU time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

const std::string NO_CHANGES = "Error writing output file. No changes made.\n";

using fixture::image_with_data;

fixture::Trailer plain_trailer() {
    fixture::Trailer t;
    t.extension = fixture::Extension{};
    return t;
}

// Puts a 32-bit value at a place of the built file.
void patch_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The footer's developer offset at the last two bytes of the file: its
// count is the signature's '.' and the (unexamined) last byte, 0xFF2E, and
// every entry lies past the end.
Bytes directory_past_the_end() {
    fixture::Image img = image_with_data(2, 24, 2, 2, Bytes(12, 7));
    img.trailer = plain_trailer();
    img.trailer->signature_end = 0xFF;
    Bytes b = fixture::build(img);
    patch_u32(b, b.size() - 22, uint32_t(b.size() - 2));
    return b;
}

// A developer block claiming 4 GiB of data from the start of the file.
Bytes block_of_four_gigabytes() {
    fixture::Image img = image_with_data(2, 24, 2, 2, Bytes(12, 7));
    img.trailer = plain_trailer();
    img.trailer->developer_blocks = {{700, Bytes(10, 1)}};
    fixture::Layout lay;
    Bytes b = fixture::build(img, &lay);
    patch_u32(b, lay.developer_directory + 2 + 2, 0);
    patch_u32(b, lay.developer_directory + 2 + 6, 0xFFFFFFFFu);
    return b;
}

// A scan-line table for 65535 lines, of which the file holds a few.
Bytes scan_table_past_the_end() {
    Bytes packets;
    for (int i = 0; i < 512; ++i) packets.insert(packets.end(), {0xFF, uint8_t(i)});   // 65536 pixels of runs
    fixture::Image img = image_with_data(11, 8, 1, 65535, packets);
    img.trailer = plain_trailer();
    img.trailer->scan_lines = std::vector<uint32_t>(3, 18);
    return fixture::build(img);
}

struct HostileCase {
    const char* name;
    std::function<Bytes()> file;
    std::vector<std::string> options;
    int status;
    std::string message;   // a line the output holds
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class QlxeditHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(QlxeditHostile, EndsQuicklyWithItsMessage) {
    const HostileCase& c = GetParam();
    const Bytes original = c.file();
    testrun::ScratchDir dir;
    dir.write("h.qlx", original);
    std::vector<std::string> args = {"-noprompt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("h.qlx");
    const testrun::Result r = testrun::run_limited("qlxedit", args, dir.path, 60000, 10);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"h.qlx"}) << "a temporary file was left";
    if (c.status != 0) {
        EXPECT_TRUE(dir.read("h.qlx") == original);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QlxeditHostile,
    testing::Values(HostileCase{"rawDataOfSixteenGigabytes",
                                [] { return fixture::build(image_with_data(2, 32, 65535, 65535, Bytes(40, 1))); },
                                {"-nostamp"},
                                1,
                                NO_CHANGES},
                    HostileCase{"runLengthDataCutShort",
                                [] {
                                    Bytes packets;
                                    for (int i = 0; i < 20; ++i) packets.insert(packets.end(), {0xFF, 1, 2, 3});
                                    packets.insert(packets.end(), {0x05, 1});   // a raw packet of 6 pixels cut short
                                    return fixture::build(image_with_data(10, 24, 65535, 65535, packets));
                                },
                                {"-nostamp"},
                                1,
                                "Error counting raw data.\n"},
                    HostileCase{"developerBlockOfFourGigabytes", block_of_four_gigabytes, {"-nostamp"}, 1, NO_CHANGES},
                    HostileCase{"scanLineTablePastTheEnd", scan_table_past_the_end, {"-nostamp"}, 1, NO_CHANGES}),
    [](const auto& p) { return std::string(p.param.name); });

// A directory whose 65326 entries all lie past the end of the file: none is
// held in memory, and the rewrite keeps every one as the empty entry it
// reads as, placed at the new directory.
TEST(QlxeditHostileDirectory, EntriesPastTheEndStayEmptyEntries) {
    testrun::ScratchDir dir;
    dir.write("h.qlx", directory_past_the_end());
    const testrun::Result r = testrun::run_limited("qlxedit", {"-noprompt", "-nostamp", "h.qlx"}, dir.path, 60000, 10);
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes out = dir.read("h.qlx");
    ASSERT_GT(out.size(), 26u);
    const uint32_t directory = fixture::get_u32(out, out.size() - 22);
    ASSERT_EQ(fixture::get_u16(out, directory), 0xFF2E);
    ASSERT_LE(directory + 2 + size_t(10) * 0xFF2E, out.size() - 26);
    for (size_t i : {size_t(0), size_t(1), size_t(30000), size_t(0xFF2D)}) {
        const size_t at = directory + 2 + 10 * i;
        EXPECT_EQ(fixture::get_u16(out, at), 0) << i;
        EXPECT_EQ(fixture::get_u32(out, at + 2), directory) << i;
        EXPECT_EQ(fixture::get_u32(out, at + 6), 0u) << i;
    }
    EXPECT_EQ(std::string(out.end() - 18, out.end() - 1), "KESTRALUME-XFILE.");
}

}   // namespace
