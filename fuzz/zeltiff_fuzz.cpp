// libFuzzer target of the converters' picture input: any bytes as a picture
// file, read through the header, the picture check and every grey row.
// Build (clang): clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Izeltiff
//   fuzz/zeltiff_fuzz.cpp zeltiff/picture_input.cpp zeltiff/grey_row.cpp -o zeltiff_fuzz
#include <cstdint>
#include <cstdio>
#include <vector>

#include "grey_row.h"
#include "picture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);

    PictureSource in;
    source_attach(in, f);
    PictureHeader header;
    ToneSettings tone;
    GreyMap grey_map;
    PixelStream pixels;
    if (read_picture_header(in, header) == 0) {
        if (size > 18) tone.brightness = static_cast<int16_t>(static_cast<int8_t>(data[size - 1]));
        SampleKind kind = check_picture(in, header, tone, grey_map, pixels);
        // keep each run short: at most about four million pixels
        if (kind != KIND_NONE && uint64_t{header.width} * header.height <= (uint64_t{1} << 22)) {
            GammaTable gamma;
            build_gamma_table(size > 19 ? static_cast<float>(data[size - 2]) / 64.0f - 1.0f : 1.0f, gamma);
            GreyOutput out;
            build_grey_output(tone, gamma, out);
            std::vector<uint8_t> row(header.width);
            reset_pixel_stream(pixels);
            for (uint32_t y = 0; y < header.height; ++y)
                read_grey_row(pixels, in, kind, grey_map, out, row.data(), header.width);
        }
    }
    std::fclose(f);
    return 0;
}
