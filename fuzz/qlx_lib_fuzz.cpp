// Fuzz target: every reader of the image file library over arbitrary bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image_header.h"
#include "rle_packets.h"
#include "trailer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    ImageFileInfo info;
    read_image_header(f, info);
    const ImageHeader h = info.header;
    if (read_file_footer(f, uint32_t(size), info) == FooterResult::format_2) {
        if (info.extension_offset) read_extension_area(f, info);
        if (info.developer_offset) read_developer_directory(f, info);
    }
    std::fseek(f, long(image_data_offset(h)), SEEK_SET);
    rle_count_bytes(f, h.width, h.height > 64 ? 64 : h.height, bytes_per_pixel(h));
    std::fseek(f, long(image_data_offset(h)), SEEK_SET);
    std::vector<uint8_t> line(line_bytes(h));
    for (int y = 0; y < 4 && !line.empty(); ++y)
        if (rle_decode_line(line.data(), uint32_t(line.size()), bytes_per_pixel(h), f) != 0) break;
    std::fclose(f);
    return 0;
}
