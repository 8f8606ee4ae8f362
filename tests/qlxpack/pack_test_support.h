// Helpers of the qlxpack end-to-end tests: building pictures in a scratch
// folder and running the program on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace packtest {

using Bytes = std::vector<uint8_t>;

inline Bytes id_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The picture's raw pixels, whatever its stored form.
inline Bytes pixels_of(const fixture::Image& img) {
    const auto& h = img.header;
    const uint32_t bpp = (h.pixel_depth + 7u) / 8u;
    if (h.image_type < 9) return img.image_data;
    Bytes px;
    EXPECT_TRUE(fixture::rle_decode(img.image_data, h.width, h.height, bpp, px));
    return px;
}

inline testrun::Result pack(const testrun::ScratchDir& dir, const std::vector<std::string>& args,
                            const std::string& input = "") {
    return testrun::run("qlxpack", args, input, dir.path);
}

// No file named like a temporary is left in the folder.
inline void expect_no_temporary(const testrun::Result& r) {
    for (const auto& [name, data] : r.files)
        EXPECT_EQ(name.find("$$$"), std::string::npos) << "temporary file left: " << name;
}

}   // namespace packtest
