// Run-length packets: the run fill and the measuring walk over a whole image.
#include "lib/packets.h"

#include <cstring>

void rle_fill_run(uint8_t* dst, const uint8_t* value, uint32_t bpp, uint32_t n) {
    if (n == 0 || bpp == 0) return;
    if (bpp == 1) {
        std::memset(dst, value[0], n);
        return;
    }
    const size_t total = size_t(n) * bpp;
    std::memcpy(dst, value, bpp);
    size_t done = bpp;
    while (done < total) {
        const size_t step = done < total - done ? done : total - done;
        std::memcpy(dst + done, dst, step);
        done += step;
    }
}

Status rle_count_bytes(FILE* in, uint32_t width, uint32_t height, uint32_t bytes_per_pixel, uint64_t* bytes_out) {
    const uint64_t total = uint64_t(width) * height;
    uint64_t pixels = 0;
    uint64_t bytes = 0;
    uint8_t values[RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES];
    while (pixels < total) {
        const int c = getc_unlocked(in);
        const uint8_t header = c == EOF ? 0 : uint8_t(c);   // a missing header byte reads as 0
        bytes += 1;
        const uint32_t n = (header & 0x7Fu) + 1;
        if (header & RLE_RUN_BIT) {
            bytes += bytes_per_pixel;
            pixels += n;
            if (fread_unlocked(values, 1, bytes_per_pixel, in) != bytes_per_pixel) return Status::counting_rle;
        } else {
            bytes += uint64_t(n) * bytes_per_pixel;
            pixels += n;
            if (bytes_per_pixel != 0 && fread_unlocked(values, bytes_per_pixel, n, in) != n)
                return Status::counting_raw;
        }
        // With no bytes per pixel nothing can run out, so a header byte read
        // past the end is the only sign of a truncated file.
        if (bytes_per_pixel == 0 && std::feof(in)) return Status::counting_rle;
    }
    *bytes_out = bytes;
    return Status::ok;
}
