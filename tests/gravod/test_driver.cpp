// The driver's operations: what each answers and stores, the log lines, and
// the refusals that leave the board as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gravo/blocks.h"
#include "gravod/driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A call message is the entry point, offset before segment, then the block, then any data directly
// behind it. The block's byte count marks where the data begins.
Bytes call_body(const Bytes& block, const Bytes& data = {}, GravoEntry entry = DRIVER_ENTRY) {
    Bytes body;
    put_u16(body, entry.offset);
    put_u16(body, entry.segment);
    body.insert(body.end(), block.begin(), block.end());
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

// The code must be a known operation and the values as many as its layout takes: with a wrong
// number build_block gives an empty block, and the driver refuses the call.
CallAnswer call(Driver& d, uint16_t code, const std::vector<uint32_t>& values, const Bytes& data = {}) {
    const Bytes body = call_body(build_block(*operation_layout(code), values), data);
    return driver_call(d, body.data(), body.size());
}

// The driver's log, kept in memory.
struct MemoryLog {
    // text and size must stay declared before f: members are set up in that order, and
    // initialising them later would wipe what open_memstream had stored in them.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ~MemoryLog() {
        std::fclose(f);
        std::free(text);
    }
    std::string lines() {
        // open_memstream brings text and size up to date only on a flush or close, and later
        // writes may move the buffer, hence the copy.
        std::fflush(f);
        return std::string(text, size);
    }
};

TEST(DriverDiscovery, AnswersEntryAndSignature) {
    Driver d;
    GravoRegisters in, out;
    in.ax = GRAVO_DISCOVER_AX;
    ASSERT_TRUE(driver_interrupt(d, in, out));
    EXPECT_EQ(out.ax, DRIVER_ENTRY.offset);
    EXPECT_EQ(out.bx, DRIVER_ENTRY.segment);
    EXPECT_EQ(out.cx, 0x4752);
    EXPECT_EQ(out.dx, 0x4156);
    // The mismatch alters cx alone: the interrupt is still answered and dx stays.
    d.options.signature_mismatch = true;
    ASSERT_TRUE(driver_interrupt(d, in, out));
    EXPECT_NE(out.cx, 0x4752);
    EXPECT_EQ(out.dx, 0x4156);
    in.ax = 2;
    EXPECT_FALSE(driver_interrupt(d, in, out));
}

// One driver takes all the calls in turn, and the order counts: 305 sets the board size that the
// row at the end relies on, and the log is compared as a whole.
TEST(DriverCalls, AnswerAndStoreAndLog) {
    MemoryLog log;
    Driver d;
    d.log = log.f;
    d.options.capacity_first = 1048576;
    d.options.capacity_second = 7;

    CallAnswer a = call(d, 0, {});
    EXPECT_EQ(a.status, STATUS_DONE);
    EXPECT_EQ(a.results, (Bytes{1, 0}));
    a = call(d, 3, {});
    EXPECT_EQ(a.results, (Bytes{0, 0, 0x10, 0, 7, 0, 0, 0}));
    a = call(d, 305, {640, 480, 320, 200, 16, 0, 0, 0, 65536, 65536, 0});
    EXPECT_EQ(a.results, (Bytes{1, 0}));
    EXPECT_EQ(d.board.width, 320u);
    EXPECT_EQ(d.board.height, 200u);
    a = call(d, 669, {1, 2, 3, 4});
    EXPECT_EQ(a.results, (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
    a = call(d, 512, {});
    EXPECT_EQ(a.results, (Bytes{0, 0}));
    call(d, 311, {9});
    call(d, 315, {});
    EXPECT_EQ(d.recorded[311], 9u);
    EXPECT_EQ(d.recorded[315], 1u);
    a = call(d, 274, {131072, 65536});
    EXPECT_EQ(a.status, STATUS_DONE);
    EXPECT_EQ(d.board.zoom_x, 131072u);
    EXPECT_EQ(d.board.zoom_y, 65536u);
    a = call(d, 700, {});
    EXPECT_EQ(a.status, STATUS_DONE);
    EXPECT_EQ(a.value, 0u);
    EXPECT_TRUE(a.results.empty());
    // Columns 2 and 3 of row 5, two pixels of three bytes. They come blue first, so red of the
    // first pixel is 3 and blue of the second is 4.
    call(d, 687, {2, 5, 4, 6, 24}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(d.board.rgb[(5 * 320 + 2) * 3], 3);
    EXPECT_EQ(d.board.rgb[(5 * 320 + 3) * 3 + 2], 4);
    EXPECT_EQ(log.lines(),
              "0 8 *\n3 12 * *\n305 34 640 480 320 200 16 0 0 0 65536 65536 0 *\n669 16 * 1 2 3 4\n512 8 *\n"
              "311 6 9\n315 4\n274 12 131072 65536\n700 4\n687 18 2 5 4 6 * 24\n");
}

TEST(DriverCalls, ResultOptionsOverrideTheStartUpAnswers) {
    Driver d;
    d.options.results = {{0, 0}, {305, 7}, {512, 1}};
    EXPECT_EQ(call(d, 0, {}).results, (Bytes{0, 0}));
    EXPECT_EQ(call(d, 305, {1, 1, 10, 10, 0, 0, 0, 0, 0, 0, 0}).results, (Bytes{7, 0}));
    EXPECT_EQ(call(d, 512, {}).results, (Bytes{1, 0}));
    EXPECT_TRUE(result_overridable(0) && result_overridable(305) && result_overridable(512));
    EXPECT_FALSE(result_overridable(3) || result_overridable(669));
}

TEST(DriverCalls, UnusableBoardSizeAnswersZero) {
    Driver d;
    // The board size is the third and fourth value, not the first two; 0 in the answer says the
    // board kept its old size.
    EXPECT_EQ(call(d, 305, {1, 1, 0, 486, 0, 0, 0, 0, 0, 0, 0}).results, (Bytes{0, 0}));
    EXPECT_EQ(call(d, 305, {1, 1, 65535, 65535, 0, 0, 0, 0, 0, 0, 0}).results, (Bytes{0, 0}));
    EXPECT_EQ(d.board.width, 1024u);
}

TEST(DriverCalls, RefusedCallsLeaveTheBoardAlone) {
    MemoryLog log;
    Driver d;
    d.log = log.f;
    auto row_block = [](const std::vector<uint32_t>& v) { return build_block(*operation_layout(687), v); };
    Bytes wrong_count = build_block(*operation_layout(310), {1});
    // The count is raised to 8 and two bytes are added to match, so the block is whole and fails
    // only because 310 takes 6.
    wrong_count[0] = 8;
    wrong_count.insert(wrong_count.end(), {0, 0});
    struct Case {
        const char* what;
        Bytes body;
    };
    // A row 4 wide at depth 24 needs exactly 4 * 3 = 12 bytes, so 11 and 13 are both refused. The
    // 0xFF data would show on the black board if any of it were drawn.
    const Case cases[] = {
        {"no entry", {0x10}},
        {"no block", call_body({})},
        {"wrong byte count", call_body(wrong_count)},
        {"count beyond the message", call_body({40, 0, 0x31, 0x01, 1, 2})},
        {"unknown code", call_body({4, 0, 0xD6, 0x02})},
        {"another entry point", call_body(build_block(*operation_layout(274), {1, 1}), {}, GravoEntry{1, 2})},
        {"row ending before it starts", call_body(row_block({9, 0, 8, 1, 24}), {})},
        {"row data short", call_body(row_block({0, 0, 4, 1, 24}), Bytes(11, 0xFF))},
        {"row data long", call_body(row_block({0, 0, 4, 1, 24}), Bytes(13, 0xFF))},
        {"row of unknown depth", call_body(row_block({0, 0, 4, 1, 12}), Bytes(8, 0xFF))},
        {"data behind a zoom", call_body(build_block(*operation_layout(274), {1, 1}), {1})},
    };
    for (const Case& c : cases) {
        const CallAnswer a = driver_call(d, c.body.data(), c.body.size());
        EXPECT_EQ(a.status, STATUS_REFUSED) << c.what;
    }
    EXPECT_EQ(d.board.rgb, Bytes(1024 * 486 * 3, 0));
    EXPECT_EQ(d.board.zoom_x, ZOOM_ONE);
    EXPECT_FALSE(d.changed);
    // One line per case, in the order above. Without a whole block header the line has no code; a
    // refused row shows all its fields, the others just code and byte count.
    EXPECT_EQ(log.lines(),
              "call refused\ncall refused\n310 8 refused\n305 40 refused\n726 4 refused\n274 12 refused\n"
              "687 18 9 0 8 1 * 24 refused\n687 18 0 0 4 1 * 24 refused\n"
              "687 18 0 0 4 1 * 24 refused\n687 18 0 0 4 1 * 12 refused\n274 12 refused\n");
    // a row as long as the board is taken
    EXPECT_EQ(call(d, 687, {0, 0, 1024, 1, 8}, Bytes(1024, 0x40)).status, STATUS_DONE);
    EXPECT_EQ(d.board.rgb[1023 * 3], 0x40);
}

TEST(DriverCalls, RowsPastTheBoardAreClippedToIt) {
    // a 4 x 2 board; each row is well formed, and only what lies on the
    // board is drawn
    struct Case {
        const char* what;
        std::vector<uint32_t> rect;   // left, top, right, bottom
        Bytes board;                  // grey of the eight pixels, top row first
    };
    const Case cases[] = {
        {"wider than the board", {0, 1, 6, 2}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"starting inside, ending past the edge", {2, 0, 5, 1}, {0, 0, 1, 2, 0, 0, 0, 0}},
        {"starting past the edge", {4, 0, 6, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"below the board", {0, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"wider than any board", {0, 0, 5000, 1}, {1, 2, 3, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        ASSERT_EQ(call(d, 305, {4, 2, 4, 2, 8, 0, 0, 0, 65536, 65536, 0}).results, (Bytes{1, 0}));
        // At depth 8 a pixel is one byte, and the data must match the full width from left to
        // right, counted before clipping; otherwise the call is refused.
        Bytes row(c.rect[2] - c.rect[0]);
        // Counting from 1 keeps drawn pixels apart from the black board and shows which source
        // pixel landed where. The 5000 values wrap at 256, but only the first four reach the
        // board.
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i + 1);
        const CallAnswer a = call(d, 687, {c.rect[0], c.rect[1], c.rect[2], c.rect[3], 8}, row);
        // Clipping is not an error, even when nothing is drawn.
        EXPECT_EQ(a.status, STATUS_DONE);
        Bytes grey;
        for (size_t i = 0; i < d.board.rgb.size(); i += 3) grey.push_back(d.board.rgb[i]);
        EXPECT_EQ(grey, c.board);
    }
}

}   // namespace
