// The one scan-line reader: raw or run-length image data, a line (or any
// number of pixels) at a time, with the rules that differ between its users
// stated as options.  The resampling programs' line reader and writer over
// it are in lib/scan_line_io.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/format.h"
#include "lib/header.h"
#include "lib/status.h"

// What is left of a packet that a read stopped inside.  pending 0: none;
// otherwise bits 0 to 6 are the pixels still to come (1 to 127) and bit 7 is
// set for a run packet, whose value is run_value.  A raw packet's remaining
// pixels stay in the file, right at the position where the read stopped.
// Zero it before the first pixel of an image; save it with the file position
// to resume reading at that point later.
struct PacketCarry {
    uint8_t pending = 0;
    uint8_t run_value[RLE_MAX_PIXEL_BYTES] = {};
};

// The pixels of the carried packet still to come (0: none).
inline uint32_t carried_pixels(const PacketCarry& carry) { return carry.pending & RLE_COUNT_BITS; }
// Whether the carried packet is a run (its value in run_value); false when
// nothing is carried.
inline bool carries_run(const PacketCarry& carry) { return (carry.pending & RLE_RUN_BIT) != 0; }
// Whether the carried packet is a raw one, its pixels still in the file.
inline bool carries_raw(const PacketCarry& carry) { return carry.pending != 0 && !carries_run(carry); }

// Where a line starts: the file position of the next byte to read there and
// the packet carried into it, so that a read can resume at the line in any
// order of lines.  A carried run's value is kept for pixels of up to four
// bytes, the widest a picture's pixels are.
struct LineStart {
    uint64_t offset = 0;
    uint8_t pending = 0;
    uint8_t run_value[4] = {};
};

// The start of a line at offset, with the carry a read left there.
inline LineStart line_start_at(uint64_t offset, const PacketCarry& carry) {
    LineStart start;
    start.offset = offset;
    start.pending = carry.pending;
    std::memcpy(start.run_value, carry.run_value, sizeof start.run_value);
    return start;
}

// The carry to resume with at a recorded line start.
inline PacketCarry carry_at(const LineStart& start) {
    PacketCarry carry;
    carry.pending = start.pending;
    std::memcpy(carry.run_value, start.run_value, sizeof start.run_value);
    return carry;
}

// What a missing byte (the file ended, or a read fell short) does.
enum class MissingBytes : uint8_t {
    fail,   // the read fails with short_data
    fill,   // it reads as ScanOptions::fill and the read goes on
};

struct ScanOptions {
    bool packed = false;       // run-length packets (the run-length image types), else raw pixels
    bool cross_lines = true;   // a packet may run on into the next line; otherwise a packet that
                               // would pass the end of the line fails (packet_overruns_line)
    bool buffer_raw = false;   // a raw packet is read whole as soon as its header is, so a packet
                               // cut short by the end of the file fails there (with MissingBytes::fail)
    MissingBytes missing = MissingBytes::fail;
    uint8_t fill = 0;
};

// Reading context over one image's data, positioned by the caller at the
// first byte to read.  bpp is 0 to RLE_MAX_PIXEL_BYTES; a read of pixels of
// no bytes reads nothing.
struct ScanReader {
    FILE* in = nullptr;
    uint32_t bpp = 0;
    ScanOptions options;
    PacketCarry carry;
    // With buffer_raw: the pixels of the raw packet in progress.
    uint8_t raw[RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES] = {};
    uint32_t raw_next = 0;
    // With MissingBytes::fill: the file has ended, so every byte from here
    // on is the fill.
    bool ended = false;
};

void scan_reader_start(ScanReader& reader, FILE* in, uint32_t bpp, const ScanOptions& options);

// The scan-line options of a header: packed for the run-length types.
ScanOptions scan_options_for(const ImageHeader& header, MissingBytes missing, uint8_t fill = 0);

// Reads the next `pixels` pixels into dst (pixels * bpp bytes).
Status read_line(ScanReader& reader, uint8_t* dst, uint32_t pixels);
// The same without keeping the pixels.
Status skip_line(ScanReader& reader, uint32_t pixels);

// The next `pixels` pixels as stretches, in order, without copying runs
// out.  The sink has three members:
//   void run(const uint8_t* value, uint32_t count)   one value for count equal pixels
//   uint8_t* raw_destination()                       where raw pixels may be read to
//                                                    straight away, or nullptr
//   void raw(const uint8_t* values, uint32_t count)  count pixels one after another (at
//                                                    the raw destination when it gave one)
// The values are only valid during the call.
template <class Sink>
Status read_spans(ScanReader& reader, uint32_t pixels, Sink& sink);

// Turns a line of `pixels` pixels of bpp bytes end for end in place, for
// pictures stored right to left.
void mirror_line(uint8_t* line, uint32_t pixels, uint32_t bpp);
// The same for a line of 1-bit pixels packed eight to a byte, the leftmost
// in the top bit; the bits after the last pixel are left alone.
void mirror_bit_line(uint8_t* line, uint32_t pixels);

// ---- the reader's stretches: the one walk over packets ----

namespace scan_detail {

// The rest of a read that came short: fail, or fill the missing bytes.
Status short_read(ScanReader& r, uint8_t* dst, size_t got, size_t n);

// A read of n bytes into dst; missing bytes fail or are filled as the
// options say.  Short reads (a pixel value) go byte by byte through the
// stream's buffer, which costs less than a block read.
inline Status read_bytes(ScanReader& r, uint8_t* dst, size_t n) {
    if (n <= 8) {
        for (size_t i = 0; i < n; ++i) {
            const int c = getc_unlocked(r.in);
            if (c == EOF) return short_read(r, dst, i, n);
            dst[i] = uint8_t(c);
        }
        return Status::ok;
    }
    const size_t got = fread_unlocked(dst, 1, n, r.in);
    return got == n ? Status::ok : short_read(r, dst, got, n);
}

inline Status read_header_byte(ScanReader& r, uint8_t& h) {
    const int c = getc_unlocked(r.in);
    if (c != EOF) {
        h = uint8_t(c);
        return Status::ok;
    }
    return short_read(r, &h, 0, 1);
}

// Room for one raw stretch read from the file: a whole packet of the widest pixels.
inline constexpr uint32_t SPAN_BYTES = RLE_MAX_PACKET * RLE_MAX_PIXEL_BYTES;

// Hands `count` raw pixels from the file to the sink: read straight to its
// destination, or a packet's worth at a time through a scratch buffer.
template <class Sink>
Status raw_from_file(ScanReader& r, uint32_t count, Sink& sink) {
    if (uint8_t* to = sink.raw_destination()) {
        const Status s = read_bytes(r, to, size_t(count) * r.bpp);
        if (s == Status::ok) sink.raw(to, count);
        return s;
    }
    uint8_t span[SPAN_BYTES];
    const uint32_t step_pixels = SPAN_BYTES / r.bpp;
    while (count > 0) {
        const uint32_t n = count < step_pixels ? count : step_pixels;
        const Status s = read_bytes(r, span, size_t(n) * r.bpp);
        if (s != Status::ok) return s;
        sink.raw(span, n);
        count -= n;
    }
    return Status::ok;
}

// Reads a whole raw packet of c pixels into the reader's packet buffer.
Status read_raw_packet(ScanReader& r, uint32_t c);

// Whether the rest of a read can be made at once: past the end of the file
// every header byte is the fill, so every pixel is fill bytes, and packets
// may carry on into the next line, so nothing about them can fail.
inline bool rest_is_fill(const ScanReader& r) { return r.ended && r.options.cross_lines && !r.options.buffer_raw; }

// The `left` pixels after the end of the file as one stretch, leaving the
// carry where the walk over packets of fill bytes would leave it.
template <class Sink>
Status fill_rest(ScanReader& r, uint32_t left, Sink& sink) {
    uint8_t value[RLE_MAX_PIXEL_BYTES];
    std::memset(value, r.options.fill, sizeof value);
    sink.run(value, left);
    const uint8_t h = r.options.fill;
    const uint32_t c = (h & RLE_COUNT_BITS) + 1u;
    const uint32_t used = left % c;   // of the last packet
    r.carry.pending = used == 0 ? 0 : uint8_t((c - used) | (h & RLE_RUN_BIT));
    if (r.carry.pending & RLE_RUN_BIT) std::memcpy(r.carry.run_value, value, r.bpp);
    return Status::ok;
}

}   // namespace scan_detail

template <class Sink>
Status read_spans(ScanReader& r, uint32_t left, Sink& sink) {
    using namespace scan_detail;
    const uint32_t bpp = r.bpp;
    if (bpp == 0 || left == 0) return Status::ok;
    if (!r.options.packed) return raw_from_file(r, left, sink);
    if (r.carry.pending != 0) {
        const uint32_t k = carried_pixels(r.carry);
        const uint32_t m = left < k ? left : k;
        if (r.carry.pending & RLE_RUN_BIT) {
            sink.run(r.carry.run_value, m);
        } else if (r.options.buffer_raw) {
            sink.raw(r.raw + r.raw_next, m);
            r.raw_next += m * bpp;
        } else {
            const Status s = raw_from_file(r, m, sink);
            if (s != Status::ok) return s;
        }
        const uint32_t rest = k - m;
        r.carry.pending = rest == 0 ? 0 : uint8_t(rest | (r.carry.pending & RLE_RUN_BIT));
        left -= m;
    }
    while (left > 0) {
        if (rest_is_fill(r)) return fill_rest(r, left, sink);
        uint8_t h = 0;
        Status s = read_header_byte(r, h);
        if (s != Status::ok) return s;
        const uint32_t c = (h & RLE_COUNT_BITS) + 1u;
        if (!r.options.cross_lines && c > left) return Status::packet_overruns_line;
        const uint32_t m = left < c ? left : c;
        if (h & RLE_RUN_BIT) {
            s = read_bytes(r, r.carry.run_value, bpp);
            if (s != Status::ok) return s;
            sink.run(r.carry.run_value, m);
            r.carry.pending = c > m ? uint8_t((c - m) | RLE_RUN_BIT) : 0;
        } else if (r.options.buffer_raw && c == m && sink.raw_destination() != nullptr) {
            // A whole packet that the sink can take where it stands: read
            // whole as buffering would, without the copy through the buffer.
            uint8_t* to = sink.raw_destination();
            s = read_bytes(r, to, size_t(c) * bpp);
            if (s != Status::ok) return s;
            sink.raw(to, c);
            r.carry.pending = 0;
        } else if (r.options.buffer_raw) {
            s = read_raw_packet(r, c);
            if (s != Status::ok) return s;
            sink.raw(r.raw, m);
            r.raw_next = m * bpp;
            r.carry.pending = c > m ? uint8_t(c - m) : 0;
        } else {
            s = raw_from_file(r, m, sink);
            if (s != Status::ok) return s;
            r.carry.pending = c > m ? uint8_t(c - m) : 0;
        }
        left -= m;
    }
    return Status::ok;
}
