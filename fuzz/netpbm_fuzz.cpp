// libFuzzer target of the netpbm reader: any bytes as a PBM, PGM, PPM or
// PAM picture, read through the header, every row and the look for a
// following picture.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/netpbm_reader.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz_file(data, size);
    if (!f) return 0;
    NetpbmReader reader;
    reader.max_dimension = 4096;
    // keep each run short: at most about a quarter of a million pixels
    if (netpbm_open(reader, f) == NetpbmReadError::ok &&
        uint64_t{reader.header.width} * reader.header.height <= (uint64_t{1} << 18)) {
        std::vector<uint8_t> row(size_t(reader.header.width) * reader.header.depth);
        uint32_t y = 0;
        while (y < reader.header.height && netpbm_read_row(reader, row.data()) == NetpbmReadError::ok) ++y;
        if (y == reader.header.height) (void)netpbm_more_images(reader);
    }
    std::fclose(f);
    return 0;
}
