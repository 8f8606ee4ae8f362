// libFuzzer target of the converters' picture input: any bytes as a picture
// file, read through the header, the picture check and every grey row.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "convert/picture_input.h"
#include "convert/tone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz_file(data, size);
    if (!f) return 0;
    ImageHeader header;
    ToneSettings tone;
    GreyMap grey_map;
    if (read_picture_header(f, header) == PictureFailure::ok) {
        if (size > 18) tone.brightness = signed_byte(data[size - 1]);
        PixelKind kind = PixelKind::grey;
        // keep each run short: at most about a quarter of a million pixels
        if (check_picture(f, header, tone.brightness, grey_map, kind) == PictureFailure::ok &&
            uint64_t{header.width} * header.height <= (uint64_t{1} << 18)) {
            GammaTable gamma;
            build_gamma_table(size > 19 ? static_cast<float>(data[size - 2]) / 64.0f - 1.0f : 1.0f, gamma);
            GreyOutput out;
            build_grey_output(tone, gamma, grey_map, out);
            std::vector<uint8_t> row(header.width);
            PixelRows rows;
            start_pixel_rows(rows, f, header, kind);
            for (uint32_t y = 0; y < header.height; ++y)
                grey_row(kind, read_pixel_row(rows), out, row.data(), header.width);
        }
    }
    std::fclose(f);
    return 0;
}
