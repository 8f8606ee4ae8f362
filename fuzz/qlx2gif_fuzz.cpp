// libFuzzer target of the GIF converter's job: any bytes as the input
// picture (opened by name through /proc/self/fd), through the preparation
// (classification, colour map or grey palette, row index, and for 16-bit
// pictures the histogram and the median cut), then the writer with or
// without dithering; the GIF goes to a scratch folder and is removed.  The
// last byte chooses dithering and a logical screen size.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_file.h"
#include "fuzz/fuzz_scratch.h"
#include "qlx2gif/convert_to_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 18) return 0;
    // keep each run short: at most 8 Ki pixels, 2 Ki when dithering (the
    // LZW coder of 64 Ki pixels, most of them missing from the input, held
    // the target near a hundred runs a second; with the median cut's cost
    // following the colours there are, the error diffusion of 16 Ki pixels
    // and its nearest-entry searches were half of a run; 8 Ki pixels still
    // fill the coder's 4096 codes and make it start again)
    const uint8_t choice = data[size - 1];
    const uint32_t width = data[12] | (data[13] << 8), height = data[14] | (data[15] << 8);
    if (uint64_t{width} * height > (uint64_t{1} << ((choice & 1) ? 11 : 13))) return 0;
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    const std::string output = fuzz_output_name(".gif");
    const uint16_t screen = (choice & 2) ? uint16_t(choice) : 0;
    convert_to_gif(fuzz_file_name(in), output, screen, uint16_t(screen / 2), (choice & 1) != 0);
    unlink(output.c_str());
    std::fclose(in);
    return 0;
}
