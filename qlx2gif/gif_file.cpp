// Writing the GIF87a file: the blocks around the raster data.
#include "qlx2gif/gif_file.h"

// Writes a GIF87a file front to back, with 16-bit values low byte first, and has the LZW encoder
// produce the raster between the image descriptor and the trailer.
uint32_t color_table_bits(uint32_t n) {
    if (n < 2) n = 2;
    if (n > 256) n = 256;
    uint32_t bits = 0;
    for (uint32_t v = n - 1; v != 0; v >>= 1) ++bits;
    return bits;
}

namespace {

void put16(FILE* out, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, out);
}

}   // namespace

GifFailure write_gif_stream(FILE* out, const GifLayout& layout, GifPixelSource& src) {
    const uint32_t bits = layout.table_bits;
    std::fwrite("GIF87a", 1, 6, out);
    put16(out, layout.screen_width);
    put16(out, layout.screen_height);
    const uint8_t screen[3] = {uint8_t(0x80 | (5 << 4) | ((bits - 1) & 0x0F)), 0, 0};
    std::fwrite(screen, 1, 3, out);
    std::fwrite(layout.palette, 3, size_t(1) << bits, out);
    std::fputc(0x2C, out);
    put16(out, layout.left);
    put16(out, layout.top);
    put16(out, layout.width);
    put16(out, layout.height);
    std::fputc(int((bits - 1) & 0x0F), out);
    // GIF requires an LZW code size of at least 2, so a two-colour picture, whose table needs 1
    // bit, is still encoded with 2.
    const GifFailure result = lzw_encode_image(bits < 2 ? 2 : bits, out, src);
    std::fputc(0x3B, out);
    return result;
}
