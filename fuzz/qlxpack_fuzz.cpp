// libFuzzer target: the compression utility's conversions of an arbitrary
// old-format file, in each of the three modes.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_file.h"
#include "qlxpack/image_conversion.h"
#include "lib/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    PackMode mode;
    mode.unpack = data[0] & 1;
    mode.to_24_bits = (data[0] & 2) != 0;
    FILE* in = fuzz_file(data + 1, size - 1);
    if (!in) return 0;
    FILE* out = std::fopen("/dev/null", "wb");
    if (out) {
        ImageFileInfo info;
        read_image_header(in, info);
        // keep each run short
        if (uint64_t(info.header.width) * info.header.height <= (uint64_t(1) << 20))
            convert_image_data(in, out, info.header, info.image_id, mode);
        std::fclose(out);
    }
    std::fclose(in);
    return 0;
}
