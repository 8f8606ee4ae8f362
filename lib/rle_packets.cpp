// Run-length packets: measuring a whole image's packet data and decoding
// one scan line.
#include "rle_packets.h"

#include <cstdio>
#include <cstring>

#include "field_io.h"

// The walks below read a packet at a time; the unlocked stdio calls keep
// that cheap (each stream is used by one thread only).
static inline int next_byte(FILE* in) { return getc_unlocked(in); }
static inline size_t read_items(void* dst, size_t size, size_t n, FILE* in) { return fread_unlocked(dst, size, n, in); }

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

int64_t rle_count_bytes(FILE* in, uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
    const uint64_t total = uint64_t(width) * height;
    uint64_t pixels = 0;
    int64_t bytes = 0;
    uint8_t values[RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES];
    while (pixels < total) {
        const int c = next_byte(in);
        const uint8_t header = c == EOF ? 0 : uint8_t(c);   // a missing header byte reads as 0
        bytes += 1;
        const uint32_t n = (header & 0x7Fu) + 1;
        if (header & RLE_RUN_BIT) {
            bytes += bytes_per_pixel;
            pixels += n;
            if (read_items(values, 1, bytes_per_pixel, in) != bytes_per_pixel) {
                std::printf("Error counting RLE data.\n");
                return -1;
            }
        } else {
            bytes += int64_t(n) * bytes_per_pixel;
            pixels += n;
            if (bytes_per_pixel != 0 && read_items(values, bytes_per_pixel, n, in) != n) {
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

// One scan line's packets, with the rules of both line readers: a packet
// that would run past the end of the line, or a short read, gives -1.  With
// no line buffer the pixel values are read and dropped.
static int walk_line(uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel, FILE* in) {
    int64_t remaining = line_length;
    uint8_t* dst = line;
    uint8_t dropped[RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES];
    while (remaining > 0) {
        const int c = next_byte(in);
        if (c == EOF) return -1;
        const uint8_t header = uint8_t(c);
        const uint32_t n = (header & 0x7Fu) + 1;
        const int64_t bytes = int64_t(n) * bytes_per_pixel;
        if (bytes == 0) return -1;   // no pixel size: the line can never fill
        remaining -= bytes;
        if (remaining < 0) return -1;
        if (header & RLE_RUN_BIT) {
            uint8_t value[RLE_MAX_PIXEL_BYTES];
            if (read_items(value, 1, bytes_per_pixel, in) != bytes_per_pixel) return -1;
            if (dst) rle_fill_run(dst, value, bytes_per_pixel, n);
        } else {
            if (read_items(dst ? dst : dropped, bytes_per_pixel, n, in) != n) return -1;
        }
        if (dst) dst += bytes;
    }
    return 0;
}

int rle_decode_line(uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel, FILE* in) {
    return walk_line(line, line_length, bytes_per_pixel, in);
}

int rle_skip_line(uint32_t line_length, uint32_t bytes_per_pixel, FILE* in) {
    return walk_line(nullptr, line_length, bytes_per_pixel, in);
}
