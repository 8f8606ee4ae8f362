// Helpers of the tests of programs that write files and are interrupted
// while they do: a picture big enough that writing it takes a while, and a
// look for unfinished outputs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace outputtest {

using fixture::Bytes;

// An uncompressed 24-bit picture of noise-like pixels: writing it takes a
// while, and packing does not shrink it much.
inline Bytes noise_picture(uint16_t width, uint16_t height) {
    Bytes data(size_t(width) * height * 3);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    return fixture::build(fixture::image_with_data(2, 24, width, height, std::move(data)));
}

// The 3000 x 3000 one (27 MB).
inline Bytes big_picture() { return noise_picture(3000, 3000); }

// Whether a file whose name starts with prefix is in the folder (with
// with_data: one that holds bytes already).
inline bool has_file_starting(const testrun::ScratchDir& dir, const std::string& prefix, bool with_data = false) {
    for (const std::string& name : dir.list()) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st;
        if (!with_data || (stat(dir.file(name).c_str(), &st) == 0 && st.st_size > 0)) return true;
    }
    return false;
}

}   // namespace outputtest
