// libFuzzer target of the PNG reader: any bytes as a PNG file, read through
// the header and chunks, every row in the picture's natural row format (and
// in RGBA when the first byte after the signature says so), and the end.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/png_reader.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz_file(data, size);
    if (!f) return 0;
    {
        PngLimits limits;
        // keep each run short: small pictures, interlaced ones and the text
        // held to 4 MiB
        limits.max_width = 2048;
        limits.max_height = 2048;
        limits.max_interlaced_bytes = 4u << 20;
        limits.max_chunk_bytes = 1u << 20;
        limits.max_held_bytes = 4u << 20;
        limits.max_inflated_bytes = 8u << 20;
        PngReader reader;
        if (png_reader_open(reader, f, limits) == PngReadError::ok &&
            uint64_t(reader.info.width) * reader.info.height <= (uint64_t(1) << 20)) {
            const PngRowFormat format =
                size > 8 && (data[size - 1] & 1) ? PngRowFormat::rgba8 : png_natural_format(reader.info);
            if (png_reader_start(reader, format) == PngReadError::ok) {
                std::vector<uint8_t> row(size_t(reader.info.width) * png_row_format_bytes(format));
                bool ok = true;
                for (uint32_t y = 0; ok && y < reader.info.height; ++y)
                    ok = png_reader_row(reader, row.data()) == PngReadError::ok;
                if (ok) (void)png_reader_finish(reader);
            }
        }
    }
    std::fclose(f);
    return 0;
}
