// libFuzzer target: qlxpack's streaming run-length decoder on arbitrary
// packet data, scan line after scan line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "rle_stream_decoder.h"

// Input: one byte of pixel width (1 to 4), two bytes of width, one byte of
// height, then the packet data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t bpp = data[0] % 4 + 1;
    const uint32_t width = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    const uint32_t height = data[3];
    FILE* in = std::tmpfile();
    if (!in) return 0;
    if (size > 4) std::fwrite(data + 4, 1, size - 4, in);
    std::rewind(in);
    auto decoder = std::make_unique<RleStreamDecoder>();
    std::vector<uint8_t> line(size_t(width) * bpp);
    for (uint32_t y = 0; y < height; ++y)
        if (rle_stream_read_line(*decoder, line.data(), uint32_t(line.size()), bpp, in) != 0) break;
    std::fclose(in);
    return 0;
}
