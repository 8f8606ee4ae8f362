// The data sub-blocks: codes packed least significant bit first and a last
// block that would hold 256 bytes split in two.
#include <gtest/gtest.h>

#include "tests/qlx2gif/gif_test_support.h"

using namespace giftest;

TEST(GifSubBlocks, LastBlockOf256BytesIsSplit) {
    // 406 codes of 5 bits fill 2030 bits: the 12-bit end code then starts at
    // bit 6 of byte 253 and the data ends in byte 255.
    CodeOutput co;
    const Bytes bytes = written_by([&](FILE* out) {
        co.out = out;
        co.code_width = 5;
        for (uint32_t i = 0; i < 406; ++i) ASSERT_EQ(put_code(co, i & 31), GifFailure::ok);
        co.code_width = 12;
        ASSERT_EQ(put_code(co, 0xABC), GifFailure::ok);
        ASSERT_EQ(co.bit_position, 2042u);
        ASSERT_EQ(finish_sub_blocks(co), GifFailure::ok);
    });
    ASSERT_EQ(bytes.size(), 1u + 255 + 1 + 1 + 1);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[256], 1);
    EXPECT_EQ(bytes[258], 0);
    Bytes data(bytes.begin() + 1, bytes.begin() + 256);
    data.push_back(bytes[257]);
    auto code_at = [&](uint32_t bit, uint32_t width) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < width; ++k, ++bit)
            if (data[bit >> 3] & (1u << (bit & 7))) v |= 1u << k;
        return v;
    };
    for (uint32_t i = 0; i < 406; ++i) ASSERT_EQ(code_at(i * 5, 5), i & 31) << i;
    EXPECT_EQ(code_at(2030, 12), 0xABCu);
}
