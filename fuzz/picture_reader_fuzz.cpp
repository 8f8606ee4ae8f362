// libFuzzer target of the picture reader: any bytes as a QLX file, opened
// (header, map, trailer, scan-line table or recorded line starts) and read
// row by row to the end.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "lib/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz_file(data, size);
    if (!f) return 0;
    {
        PictureReader reader;
        // keep each run short: at most about a quarter of a million pixels
        if (picture_open(reader, f) == Status::ok &&
            uint64_t{reader.info.width} * reader.info.height <= (uint64_t{1} << 18)) {
            std::vector<uint8_t> row(reader.info.row_bytes);
            uint32_t y = 0;
            while (y < reader.info.height && picture_read_row(reader, row.data()) == Status::ok) ++y;
            (void)picture_alpha_used(reader.fields);
        }
    }
    std::fclose(f);
    return 0;
}
