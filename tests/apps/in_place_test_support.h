// Helpers of the tests of programs that write files: a picture big enough
// that writing its copy takes a while, and a look for unfinished outputs.
#pragma once

#include <string>

#include "qlx_fixture.h"
#include "run_program.h"

namespace inplacetest {

using fixture::Bytes;

// An uncompressed 24-bit picture of noise-like pixels, big enough that
// writing its copy takes a while and packing does not shrink it much.
inline Bytes big_picture() {
    fixture::Image img;
    img.header.image_type = 2;
    img.header.pixel_depth = 24;
    img.header.width = 3000;
    img.header.height = 3000;
    img.image_data.resize(size_t(3000) * 3000 * 3);
    uint32_t x = 12345;
    for (auto& b : img.image_data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    return fixture::build(img);
}

inline bool has_file_starting(const testrun::ScratchDir& dir, const std::string& prefix) {
    for (const std::string& name : dir.list())
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

}   // namespace inplacetest
