// Helpers of the TIFF tests: a file to write to, and the file's numbers read
// back in either byte order.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tiff_test {

using Bytes = std::vector<uint8_t>;

struct OutFile {
    testrun::ScratchDir dir;
    std::string path = dir.file("out.tif");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ~OutFile() {
        if (fd >= 0) ::close(fd);
    }
    Bytes bytes() const { return testrun::read_file(path); }
};

inline uint32_t u16(const Bytes& b, size_t at, bool mm) {
    return mm ? (b[at] << 8) | b[at + 1] : b[at] | (b[at + 1] << 8);
}
inline uint32_t u32(const Bytes& b, size_t at, bool mm) {
    return mm ? (u16(b, at, true) << 16) | u16(b, at + 2, true) : u16(b, at, false) | (u16(b, at + 2, false) << 16);
}

}   // namespace tiff_test
