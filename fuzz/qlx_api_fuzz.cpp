// libFuzzer target of libqlx's public reader on memory: any bytes as a QLX
// file, opened under limits (as a caller keeping a hostile file cheap sets
// them), its fields and notices looked at, every row read in one of the
// row formats (cycling through them row by row).
#include <cstdint>
#include <vector>

#include "include/qlx/qlx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlx_reader* reader = nullptr;
    if (qlx_reader_new(&reader) != QLX_OK) return 0;
    qlx_limits limits;
    qlx_limits_init(&limits);
    limits.max_pixels = uint64_t{1} << 18;   // keep each run short, as picture_reader_fuzz
    limits.max_metadata = 1 << 20;
    qlx_set_limits(reader, &limits);
    const qlx_info* info = nullptr;
    if (qlx_reader_open_memory(reader, data, size) == QLX_OK && qlx_reader_info(reader, &info) == QLX_OK) {
        const qlx_fields& f = *info->fields;
        unsigned sum = 0;
        for (size_t i = 0; i < f.developer_count; ++i)
            if (f.developer_blocks[i].size > 0) sum += f.developer_blocks[i].data[f.developer_blocks[i].size - 1];
        if (f.stamp_rgba != nullptr) sum += f.stamp_rgba[size_t(f.stamp_width) * f.stamp_height - 1].alpha;
        if (info->palette != nullptr) sum += info->palette[255].red;
        size_t notices = 0;
        qlx_reader_notice_count(reader, &notices);
        for (size_t i = 0; i < notices; ++i) {
            const char* text = nullptr;
            qlx_reader_notice(reader, i, nullptr, &text);
        }
        size_t whole = 0;
        qlx_decoded_size(reader, QLX_RGBA8, &whole);
        std::vector<uint8_t> row(size_t(info->width) * 4);
        for (uint32_t y = 0; y < info->height; ++y) {
            if (qlx_read_row(reader, int(y % 4), row.data(), row.size()) != QLX_OK) break;
        }
        (void)sum;
    }
    qlx_reader_message(reader);
    qlx_reader_free(reader);
    return 0;
}
