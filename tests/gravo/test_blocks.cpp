// Argument blocks: the code ranges, the layouts of the viewer's operations
// byte for byte, reading blocks back and their log text, and message framing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gravo/blocks.h"
#include "gravo/wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Walks the codes one by one and holds is_operation_code and operation_layout to the same answer:
// a layout exists exactly for the operation codes, and it carries its own code.
TEST(OperationCodes, ThreeRangesOf311Operations) {
    int count = 0, low = 0, middle = 0, high = 0;
    // The loop runs past 65535 so that a lookup that cuts the code to 16 bits is caught: 65536
    // would come out as code 0, which has a layout.
    for (uint32_t code = 0; code < 70000; ++code) {
        if (!is_operation_code(code)) {
            EXPECT_EQ(operation_layout(code), nullptr) << code;
            continue;
        }
        ++count;
        (code < 256 ? low : code < 512 ? middle : high)++;
        ASSERT_NE(operation_layout(code), nullptr) << code;
        EXPECT_EQ(operation_layout(code)->code, code);
    }
    EXPECT_EQ(count, 311);
    EXPECT_EQ(low, 26);
    EXPECT_EQ(middle, 71);
    EXPECT_EQ(high, 214);
    // 256 to 328 without 303 and 306 is 73 - 2 = 71 codes, the middle count, and 329 is the next
    // one up; 512 + 214 = 726 likewise gives the first code after a high range with no gaps.
    for (uint32_t code : {1u, 8u, 27u, 64u, 129u, 139u, 145u, 255u, 303u, 306u, 329u, 511u, 726u})
        EXPECT_FALSE(is_operation_code(code)) << code;
}

struct LayoutCase {
    const char* name;
    uint16_t code;
    uint16_t bytes;
    // Size of the answer. It is 0 for 687 although that block has a pointer, because the pointer
    // stands for row data sent with the call.
    size_t result_bytes;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ViewerLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(ViewerLayouts, HaveTheirByteCounts) {
    const LayoutCase& c = GetParam();
    const OperationLayout* layout = operation_layout(c.code);
    ASSERT_NE(layout, nullptr);
    // For 305 the sum is 4 header bytes, nine 16-bit values (18), two 32-bit values (8) and one
    // pointer (4), so 34.
    EXPECT_EQ(block_bytes(*layout), c.bytes);
    EXPECT_EQ(result_bytes(*layout), c.result_bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerLayouts,
                         testing::Values(LayoutCase{"open", 0, 8, 2}, LayoutCase{"capacity", 3, 12, 8},
                                         LayoutCase{"l", 323, 6, 0}, LayoutCase{"display", 305, 34, 2},
                                         LayoutCase{"hp", 310, 6, 0}, LayoutCase{"hs", 311, 6, 0},
                                         LayoutCase{"hb", 312, 6, 0}, LayoutCase{"vs", 313, 6, 0},
                                         LayoutCase{"vb", 314, 6, 0}, LayoutCase{"b", 315, 4, 0},
                                         LayoutCase{"start", 512, 8, 2}, LayoutCase{"rect", 669, 16, 8},
                                         LayoutCase{"row", 687, 18, 0}, LayoutCase{"zoom", 274, 12, 0},
                                         LayoutCase{"unused_plain", 700, 4, 0}),
                         [](const testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

TEST(BuildBlock, DisplayBlockByteForByte) {
    const Bytes block = build_block(*operation_layout(305), {756, 486, 1024, 486, 16, 0, 1, 0, 144179, 65536, 3});
    const Bytes want = {34,   0,    0x31, 0x01,               // byte count, code 305
                        0xF4, 0x02, 0xE6, 0x01,               // DH 756, DV 486
                        0x00, 0x04, 0xE6, 0x01,               // AH 1024, AV 486
                        16,   0,    0,    0,    1, 0, 0, 0,   // S G N P
                        0x33, 0x33, 0x02, 0x00,               // IG 144179, low word first
                        0x00, 0x00, 0x01, 0x00,               // OG 65536
                        3,    0,                              // HO
                        0,    0,    0,    0};                 // result pointer: offset 0 in the answer
    EXPECT_EQ(block, want);
}

// The caller passes no value for a pointer; build_block fills in the offset of its result. The
// second pointer of 3 holds 4, since the first result takes four bytes. Pointers keep their place
// among the values: 669 has its own before the four words, 687 between the fourth and the fifth.
TEST(BuildBlock, PointersCarryTheirPlaceInTheAnswer) {
    const Bytes capacity = build_block(*operation_layout(3), {});
    EXPECT_EQ(capacity, (Bytes{12, 0, 3, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
    const Bytes rect = build_block(*operation_layout(669), {0, 63, 64, 64});
    EXPECT_EQ(rect, (Bytes{16, 0, 0x9D, 0x02, 0, 0, 0, 0, 0, 0, 63, 0, 64, 0, 64, 0}));
    const Bytes row = build_block(*operation_layout(687), {0, 63, 64, 64, 24});
    EXPECT_EQ(row, (Bytes{18, 0, 0xAF, 0x02, 0, 0, 63, 0, 64, 0, 64, 0, 0, 0, 0, 0, 24, 0}));
}

TEST(BuildBlock, WrongNumberOfValuesGivesNoBlock) {
    EXPECT_TRUE(build_block(*operation_layout(310), {}).empty());
    EXPECT_TRUE(build_block(*operation_layout(274), {1, 2, 3}).empty());
    // No values is the right number for 315, and its block is the bare header, so an empty vector
    // cannot be mistaken for a valid block.
    EXPECT_EQ(build_block(*operation_layout(315), {}), (Bytes{4, 0, 0x3B, 0x01}));
}

// Builds each block and reads it back. The text is the code, the byte count and the fields in
// block order, with * for a pointer.
TEST(DecodeBlock, GivesTheLogLines) {
    struct Case {
        uint16_t code;
        std::vector<uint32_t> values;
        std::string text;
    };
    const Case cases[] = {
        {305, {756, 486, 1024, 486, 16, 0, 0, 0, 65536, 65536, 0}, "305 34 756 486 1024 486 16 0 0 0 65536 65536 0 *"},
        {669, {0, 63, 64, 64}, "669 16 * 0 63 64 64"},
        {687, {0, 63, 64, 64, 24}, "687 18 0 63 64 64 * 24"},
        {274, {131072, 131072}, "274 12 131072 131072"},
        {274, {4294901760u, 2147483647}, "274 12 4294901760 2147483647"},
        {3, {}, "3 12 * *"},
        {315, {}, "315 4"},
    };
    for (const Case& c : cases) {
        const Bytes block = build_block(*operation_layout(c.code), c.values);
        DecodedBlock d;
        ASSERT_EQ(decode_block(block.data(), block.size(), d), BlockCheck::ok) << c.text;
        EXPECT_EQ(block_text(d), c.text);
    }
}

TEST(DecodeBlock, RefusesBlocksThatDoNotFitTheirCode) {
    struct Case {
        const char* what;
        Bytes bytes;
        BlockCheck check;
    };
    // A count larger than the bytes at hand or smaller than the header gives too_short even where
    // it is also wrong for the code: 8 and 2 are both wrong for 310, whose block has 6 bytes.
    const Case cases[] = {
        {"three bytes", {6, 0, 0x36}, BlockCheck::too_short},
        {"count beyond the bytes", {8, 0, 0x36, 0x01, 1, 0}, BlockCheck::too_short},
        {"count below the header", {2, 0, 0x36, 0x01}, BlockCheck::too_short},
        {"code 1", {4, 0, 1, 0}, BlockCheck::unknown_code},
        {"code 726", {4, 0, 0xD6, 0x02}, BlockCheck::unknown_code},
        {"310 with 8 bytes", {8, 0, 0x36, 0x01, 1, 0, 2, 0}, BlockCheck::wrong_size},
        {"310 without its word", {4, 0, 0x36, 0x01}, BlockCheck::wrong_size},
        {"plain operation with a word", {6, 0, 0xBC, 0x02, 1, 0}, BlockCheck::wrong_size},
    };
    for (const Case& c : cases) {
        DecodedBlock d;
        EXPECT_EQ(decode_block(c.bytes.data(), c.bytes.size(), d), c.check) << c.what;
    }
    // data behind the block is not part of it
    const Bytes with_data = {6, 0, 0x36, 0x01, 7, 0, 0xAA, 0xBB};
    DecodedBlock d;
    // The size passed is 8 and the count says 6. Bytes left over are accepted, which is how row
    // data can follow its block in one message.
    ASSERT_EQ(decode_block(with_data.data(), with_data.size(), d), BlockCheck::ok);
    EXPECT_EQ(block_text(d), "310 6 7");
}

TEST(Framing, RequestsAreLengthPrefixedAndBoundsAreKept) {
    const Bytes body = {1, 2, 3};
    const Bytes frame = request_frame(MessageKind::call, body.data(), body.size());
    // The length counts the two bytes of the kind and the three of the body but not itself: 5 in a
    // frame of 9 bytes.
    EXPECT_EQ(frame, (Bytes{5, 0, 0, 0, 2, 0, 1, 2, 3}));
    size_t bytes = 0;
    // One missing byte is incomplete, not broken: a reader can wait for more.
    EXPECT_EQ(peek_request(frame.data(), frame.size() - 1, &bytes), FrameState::incomplete);
    ASSERT_EQ(peek_request(frame.data(), frame.size(), &bytes), FrameState::complete);
    EXPECT_EQ(bytes, frame.size());
    const Bytes empty_length = {0, 0, 0, 0};
    // A length of 0 leaves no room for the kind.
    EXPECT_EQ(peek_request(empty_length.data(), empty_length.size(), &bytes), FrameState::broken);
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F};
    // 0x7FFFFFFF is refused from the prefix alone; incomplete would leave a reader waiting for 2
    // GB.
    EXPECT_EQ(peek_request(huge.data(), huge.size(), &bytes), FrameState::broken);
}

}   // namespace
