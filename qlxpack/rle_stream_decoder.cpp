// Streaming run-length decoder: fills scan lines from packets that may run
// on from one line into the next.
#include "rle_stream_decoder.h"

#include <cstring>

#include "rle_packets.h"

// The stream belongs to this one reader, so its lock is not taken per call.
static int next_byte(FILE* in) { return getc_unlocked(in); }
static size_t read_bytes(void* to, size_t n, FILE* in) { return fread_unlocked(to, 1, n, in); }

// Hands out as much of the pending run packet as the line has room for.
static void deliver_run(RleStreamDecoder& d, uint8_t*& to, uint32_t& room, uint32_t bytes_per_pixel) {
    const uint32_t fits = room / bytes_per_pixel;
    const uint32_t count = d.remaining < fits ? d.remaining : fits;
    rle_fill_run(to, d.packet_pixels, bytes_per_pixel, count);
    to += size_t(count) * bytes_per_pixel;
    room -= count * bytes_per_pixel;
    d.remaining -= count;
    d.run_pending = d.remaining > 0;
}

// Hands out as much of the pending raw packet as the line has room for.
static void deliver_raw(RleStreamDecoder& d, uint8_t*& to, uint32_t& room, uint32_t bytes_per_pixel) {
    const uint32_t fits = room / bytes_per_pixel;
    const uint32_t count = d.remaining < fits ? d.remaining : fits;
    const uint32_t bytes = count * bytes_per_pixel;
    std::memcpy(to, d.packet_pixels + d.read_position, bytes);
    to += bytes;
    room -= bytes;
    d.read_position += bytes;
    d.remaining -= count;
    d.raw_pending = d.remaining > 0;
}

int rle_stream_read_line(RleStreamDecoder& d, uint8_t* line, uint32_t line_length, uint32_t bytes_per_pixel,
                         FILE* in) {
    if (bytes_per_pixel == 0 || bytes_per_pixel > RLE_STREAM_MAX_PIXEL_BYTES) return line_length == 0 ? 0 : -1;
    uint8_t* to = line;
    uint32_t room = line_length - line_length % bytes_per_pixel;
    while (room > 0) {
        if (d.run_pending) {
            deliver_run(d, to, room, bytes_per_pixel);
        } else if (d.raw_pending) {
            deliver_raw(d, to, room, bytes_per_pixel);
        } else {
            const int h = next_byte(in);
            if (h == EOF) return -1;
            if (h & RLE_RUN_BIT) {
                d.remaining = uint32_t(h & 0x7F) + 1;
                if (read_bytes(d.packet_pixels, bytes_per_pixel, in) != bytes_per_pixel) return -1;
                d.run_pending = true;
                deliver_run(d, to, room, bytes_per_pixel);
            } else {
                d.remaining = uint32_t(h) + 1;
                const size_t bytes = size_t(d.remaining) * bytes_per_pixel;
                if (read_bytes(d.packet_pixels, bytes, in) != bytes) return -1;
                d.read_position = 0;
                d.raw_pending = true;
                deliver_raw(d, to, room, bytes_per_pixel);
            }
        }
    }
    return 0;
}
