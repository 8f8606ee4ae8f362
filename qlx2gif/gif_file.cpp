// Writing the GIF87a file: the blocks around the raster data.
#include "qlx2gif/gif_file.h"

#include "lib/format.h"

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

// The bytes of the file's blocks.
constexpr char SIGNATURE[] = "GIF87a";
constexpr int IMAGE_SEPARATOR = 0x2C;   // ',': an image descriptor follows
constexpr int TRAILER = 0x3B;           // ';': the end of the file
// The logical screen's flags: a global colour table follows, colour
// resolution 6 bits a primary (the field holds bits less one), and the
// table's size (bits less one) in the low bits.
constexpr uint32_t GLOBAL_TABLE = 0x80;
constexpr uint32_t COLOR_RESOLUTION = 5 << 4;
constexpr uint32_t TABLE_SIZE_MASK = 0x0F;

void put16(FILE* out, uint32_t v) {
    uint8_t b[2];
    put_le16(b, v);
    std::fwrite(b, 1, 2, out);
}

}   // namespace

GifFailure write_gif_stream(FILE* out, const GifLayout& layout, GifPixelSource& src) {
    const uint32_t bits = layout.table_bits;
    std::fwrite(SIGNATURE, 1, sizeof SIGNATURE - 1, out);
    put16(out, layout.screen_width);
    put16(out, layout.screen_height);
    const uint8_t screen[3] = {uint8_t(GLOBAL_TABLE | COLOR_RESOLUTION | ((bits - 1) & TABLE_SIZE_MASK)), 0, 0};
    std::fwrite(screen, 1, 3, out);
    std::fwrite(layout.palette, 3, size_t(1) << bits, out);
    std::fputc(IMAGE_SEPARATOR, out);
    put16(out, layout.left);
    put16(out, layout.top);
    put16(out, layout.width);
    put16(out, layout.height);
    std::fputc(int((bits - 1) & TABLE_SIZE_MASK), out);   // the image's flags: no local table
    const GifFailure result = lzw_encode_image(bits < 2 ? 2 : bits, out, src);
    std::fputc(TRAILER, out);
    return result;
}
