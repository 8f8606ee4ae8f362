// The scan-line reader over raw or packed image data.
#include "lib/scan_lines.h"

#include <algorithm>
#include <cstring>

#include "lib/packets.h"

namespace scan_detail {

Status short_read(ScanReader& r, uint8_t* dst, size_t got, size_t n) {
    // The bytes that did arrive stay in dst; nothing after them is written.
    if (r.options.missing == MissingBytes::fail) return Status::short_data;
    // A read error also ends up here, but only a true end of file sets ended, so after an error
    // later reads still try the stream.
    if (!r.ended && std::feof(r.in)) r.ended = true;
    // A missing header byte is filled the same way (got 0, n 1). With fill 0 it becomes a raw
    // packet of one pixel, whose own bytes are then filled too.
    std::memset(dst + got, r.options.fill, n - got);
    return Status::ok;
}

// Fits the packet buffer: c is at most 128 and bpp was limited to 32 when the reader was started.
Status read_raw_packet(ScanReader& r, uint32_t c) { return read_bytes(r, r.raw, size_t(c) * r.bpp); }

}   // namespace scan_detail

namespace {

// Stretches into consecutive bytes of a line.
struct LineSink {
    uint8_t* at;
    uint32_t bpp;
    void run(const uint8_t* value, uint32_t count) {
        rle_fill_run(at, value, bpp, count);
        at += size_t(count) * bpp;
    }
    uint8_t* raw_destination() { return at; }
    void raw(const uint8_t* values, uint32_t count) {
        // The pointers are equal when the pixels were read straight to raw_destination; then only
        // the position has to move on.
        if (values != at) std::memcpy(at, values, size_t(count) * bpp);
        at += size_t(count) * bpp;
    }
};

// Stretches that are only passed over.
struct SkipSink {
    void run(const uint8_t*, uint32_t) {}
    // With no destination, raw_from_file reads through its scratch buffer, so the file position
    // still advances past the skipped pixels.
    uint8_t* raw_destination() { return nullptr; }
    void raw(const uint8_t*, uint32_t) {}
};

}   // namespace

void scan_reader_start(ScanReader& reader, FILE* in, uint32_t bpp, const ScanOptions& options) {
    reader.in = in;
    // The run value, packet and scratch buffers are sized for the widest pixel, so a larger size
    // is cut down here before any read relies on it.
    reader.bpp = bpp > RLE_MAX_PIXEL_BYTES ? RLE_MAX_PIXEL_BYTES : bpp;
    reader.options = options;
    reader.carry = PacketCarry{};
    reader.raw_next = 0;
    reader.ended = false;
}

ScanOptions scan_options_for(const ImageHeader& header, MissingBytes missing, uint8_t fill) {
    ScanOptions o;
    o.packed = is_run_length_type(header.image_type);
    o.missing = missing;
    o.fill = fill;
    return o;
}

Status read_line(ScanReader& reader, uint8_t* dst, uint32_t pixels) {
    LineSink sink{dst, reader.bpp};
    return read_spans(reader, pixels, sink);
}

Status skip_line(ScanReader& reader, uint32_t pixels) {
    SkipSink sink;
    return read_spans(reader, pixels, sink);
}

void mirror_line(uint8_t* line, uint32_t pixels, uint32_t bpp) {
    // Zero pixels must stop here, as pixels - 1 below would wrap around.
    if (pixels < 2 || bpp == 0) return;
    if (bpp == 1) {
        std::reverse(line, line + pixels);
        return;
    }
    uint8_t* a = line;
    uint8_t* b = line + size_t(pixels - 1) * bpp;
    // Whole pixels are swapped, so the bytes inside each keep their order. The pointers meet in
    // the middle, and with an odd count the centre pixel stays put.
    for (; a < b; a += bpp, b -= bpp) std::swap_ranges(a, a + bpp, b);
}

void mirror_bit_line(uint8_t* line, uint32_t pixels) {
    auto bit = [line](uint32_t x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; };
    auto set = [line](uint32_t x, int v) {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        line[x >> 3] = uint8_t(v ? line[x >> 3] | mask : line[x >> 3] & ~mask);
    };
    // j is one past the right-hand pixel until it is decremented. For 5 pixels the pairs are 0 and
    // 4, then 1 and 3; at i = 2, j = 3 the loop ends. Zero pixels never enter it.
    for (uint32_t i = 0, j = pixels; i + 1 < j; ++i) {
        --j;
        // Both bits are taken before either is set, because the first set overwrites the bit that
        // the second one needs.
        const int left = bit(i), right = bit(j);
        set(i, right);
        set(j, left);
    }
}
