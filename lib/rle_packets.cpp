// Run-length packets: measuring a whole image's packet data and decoding
// one scan line.
#include "rle_packets.h"

#include <cstdio>
#include <cstring>

#include "field_io.h"

int64_t rle_count_bytes(FILE* in, uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
    const uint64_t total = uint64_t(width) * height;
    uint64_t pixels = 0;
    int64_t bytes = 0;
    uint8_t values[RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES];
    while (pixels < total) {
        const uint8_t header = read_u8(in);
        bytes += 1;
        const uint32_t n = (header & 0x7Fu) + 1;
        if (header & RLE_RUN_BIT) {
            bytes += bytes_per_pixel;
            pixels += n;
            if (std::fread(values, 1, bytes_per_pixel, in) != bytes_per_pixel) {
                std::printf("Error counting RLE data.\n");
                return -1;
            }
        } else {
            bytes += int64_t(n) * bytes_per_pixel;
            pixels += n;
            if (bytes_per_pixel != 0 && std::fread(values, bytes_per_pixel, n, in) != n) {
                std::printf("Error counting raw data.\n");
                return -1;
            }
        }
        // With no bytes per pixel nothing can run out, so a header byte read
        // past the end is the only sign of a truncated file.
        if (bytes_per_pixel == 0 && std::feof(in)) {
            std::printf("Error counting RLE data.\n");
            return -1;
        }
    }
    return bytes;
}

int rle_decode_line(uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel, FILE* in) {
    int64_t remaining = line_length;
    uint8_t* dst = line;
    while (remaining > 0) {
        const int c = std::fgetc(in);
        if (c == EOF) return -1;
        const uint8_t header = uint8_t(c);
        const uint32_t n = (header & 0x7Fu) + 1;
        const int64_t bytes = int64_t(n) * bytes_per_pixel;
        if (bytes == 0) return -1;   // no pixel size: the line can never fill
        remaining -= bytes;
        if (remaining < 0) return -1;
        if (header & RLE_RUN_BIT) {
            uint8_t value[RLE_MAX_PIXEL_BYTES];
            if (std::fread(value, 1, bytes_per_pixel, in) != bytes_per_pixel) return -1;
            for (uint32_t i = 0; i < n; ++i, dst += bytes_per_pixel) std::memcpy(dst, value, bytes_per_pixel);
        } else {
            if (std::fread(dst, bytes_per_pixel, n, in) != n) return -1;
            dst += bytes;
        }
    }
    return 0;
}
