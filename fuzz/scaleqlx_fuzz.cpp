// libFuzzer target of the scaler's job: any bytes as the input picture
// (opened by name through /proc/self/fd), resampled to a size of 1 to 64 by
// 1 to 64 taken from the last two bytes, raw, run-length or as stored by
// the third-last; the output goes to a scratch folder and is removed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_file.h"
#include "fuzz/fuzz_scratch.h"
#include "scaleqlx/scale_image.h"

namespace {

uint16_t header_u16(const uint8_t* data, size_t size, size_t at) {
    return at + 1 < size ? uint16_t(data[at] | (data[at + 1] << 8)) : 0;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // keep each run short: a source of at most 64 Ki pixels
    if (uint64_t{header_u16(data, size, 12)} * header_u16(data, size, 14) > (uint64_t{1} << 16)) return 0;
    FILE* in = fuzz_file(data, size);
    if (!in) return 0;
    ScaleRequest request;
    request.input_name = fuzz_file_name(in);
    request.output_name = fuzz_output_name(".qlx");
    request.input_shown = "in.qlx";
    request.output_shown = "out.qlx";
    request.left = data[size - 3] >> 2;
    request.top = data[size - 3] & 3;
    request.width = 1 + data[size - 2] % 64;
    request.height = 1 + data[size - 1] % 64;
    request.compress = (data[size - 3] & 1) != 0;
    request.uncompress = (data[size - 3] & 2) != 0 && !request.compress;
    scale_image(request);
    unlink(request.output_name.c_str());
    std::fclose(in);
    return 0;
}
