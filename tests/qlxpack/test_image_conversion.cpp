// The 32-to-24-bit reduction of one line: the fourth byte of every pixel goes.
#include <gtest/gtest.h>

#include <vector>

#include "qlxpack/image_conversion.h"

using Bytes = std::vector<uint8_t>;

TEST(StripAlpha, KeepsTheFirstThreeBytesOfEachPixel) {
    Bytes line = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The bytes move up within the same buffer and the return value is the new length, so the
    // caller must cut the line itself.
    EXPECT_EQ(strip_alpha_bytes(line.data(), 12), 9u);
    line.resize(9);
    EXPECT_EQ(line, (Bytes{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(strip_alpha_bytes(line.data(), 0), 0u);
}

TEST(StripAlpha, LongLinesAndPartialTails) {
    // A tail of one to three bytes is kept whole: 11 bytes give 6 + 3 = 9. Lengths 4003 and 4004
    // both give 3003, as only the last alpha byte differs.
    for (uint32_t length : {1u, 2u, 3u, 5u, 10u, 11u, 4003u, 4004u}) {
        Bytes line(length);
        for (uint32_t i = 0; i < length; ++i) line[i] = uint8_t(i * 7 + 1);
        Bytes want;
        for (uint32_t i = 0; i < length; ++i)
            if (i % 4 != 3) want.push_back(line[i]);
        const uint32_t kept = strip_alpha_bytes(line.data(), length);
        ASSERT_EQ(kept, want.size()) << length;
        line.resize(kept);
        EXPECT_EQ(line, want) << length;
    }
}
