// The scan-line reader over raw or packed image data, and the scan-line writer.
#include "scan_lines.h"

#include <cstring>

#include "packets.h"

namespace {

// Reads n bytes into dst (dst may be null: the bytes are dropped).  Missing
// bytes fail or are filled as the options say.
Status read_bytes(ScanReader& r, uint8_t* dst, size_t n) {
    uint8_t scratch[4096];
    while (n > 0) {
        uint8_t* to = dst ? dst : scratch;
        const size_t step = dst ? n : (n < sizeof scratch ? n : sizeof scratch);
        const size_t got = fread_unlocked(to, 1, step, r.in);
        if (got < step) {
            if (r.options.missing == MissingBytes::fail) return Status::short_data;
            std::memset(to + got, r.options.fill, step - got);
        }
        if (dst) dst += step;
        n -= step;
    }
    return Status::ok;
}

Status read_header_byte(ScanReader& r, uint8_t& h) {
    const int c = getc_unlocked(r.in);
    if (c != EOF) {
        h = uint8_t(c);
        return Status::ok;
    }
    if (r.options.missing == MissingBytes::fail) return Status::short_data;
    h = r.options.fill;
    return Status::ok;
}

// Delivers up to *left pixels of the carried packet.
Status take_carried(ScanReader& r, uint8_t*& dst, uint32_t& left) {
    const uint32_t k = r.carry.pending & 0x7Fu;
    const uint32_t m = left < k ? left : k;
    const uint32_t bpp = r.bpp;
    if (r.carry.pending & RLE_RUN_BIT) {
        if (dst) rle_fill_run(dst, r.carry.run_value, bpp, m);
    } else if (r.options.buffer_raw) {
        if (dst) std::memcpy(dst, r.raw + r.raw_next, size_t(m) * bpp);
        r.raw_next += m * bpp;
    } else {
        const Status s = read_bytes(r, dst, size_t(m) * bpp);
        if (s != Status::ok) return s;
    }
    const uint32_t rest = k - m;
    r.carry.pending = rest == 0 ? 0 : uint8_t(rest | (r.carry.pending & RLE_RUN_BIT));
    if (dst) dst += size_t(m) * bpp;
    left -= m;
    return Status::ok;
}

Status read_packed(ScanReader& r, uint8_t* dst, uint32_t left) {
    const uint32_t bpp = r.bpp;
    if (r.carry.pending != 0) {
        const Status s = take_carried(r, dst, left);
        if (s != Status::ok) return s;
    }
    while (left > 0) {
        uint8_t h = 0;
        Status s = read_header_byte(r, h);
        if (s != Status::ok) return s;
        const uint32_t c = (h & 0x7Fu) + 1;
        if (!r.options.cross_lines && c > left) return Status::packet_overruns_line;
        const uint32_t m = left < c ? left : c;
        if (h & RLE_RUN_BIT) {
            s = read_bytes(r, r.carry.run_value, bpp);
            if (s != Status::ok) return s;
            if (dst) rle_fill_run(dst, r.carry.run_value, bpp, m);
            r.carry.pending = c > m ? uint8_t((c - m) | RLE_RUN_BIT) : 0;
        } else if (r.options.buffer_raw) {
            if (fread_unlocked(r.raw, bpp, c, r.in) != c) {
                if (r.options.missing == MissingBytes::fail) return Status::short_data;
                std::memset(r.raw, r.options.fill, sizeof r.raw);
            }
            if (dst) std::memcpy(dst, r.raw, size_t(m) * bpp);
            r.raw_next = m * bpp;
            r.carry.pending = c > m ? uint8_t(c - m) : 0;
        } else {
            s = read_bytes(r, dst, size_t(m) * bpp);
            if (s != Status::ok) return s;
            r.carry.pending = c > m ? uint8_t(c - m) : 0;
        }
        if (dst) dst += size_t(m) * bpp;
        left -= m;
    }
    return Status::ok;
}

Status read_pixels(ScanReader& r, uint8_t* dst, uint32_t pixels) {
    if (r.bpp == 0 || pixels == 0) return Status::ok;
    if (!r.options.packed) return read_bytes(r, dst, size_t(pixels) * r.bpp);
    return read_packed(r, dst, pixels);
}

// Pixel size of the packed data of a resampling program's image, 0 when it
// cannot be read or written.
uint32_t packed_pixel_size(const ImageHeader& h) {
    if (h.image_type == 9 || h.image_type == 11) return 1;
    if (h.image_type != 10) return 0;
    if (h.pixel_depth <= 16) return 2;
    if (h.pixel_depth <= 24) return 3;
    if (h.pixel_depth <= 32) return 4;
    return 0;
}

}  // namespace

void scan_reader_start(ScanReader& reader, FILE* in, uint32_t bpp, const ScanOptions& options) {
    reader.in = in;
    reader.bpp = bpp > RLE_MAX_PIXEL_BYTES ? RLE_MAX_PIXEL_BYTES : bpp;
    reader.options = options;
    reader.carry = PacketCarry{};
    reader.raw_next = 0;
}

ScanOptions scan_options_for(const ImageHeader& header, MissingBytes missing, uint8_t fill) {
    ScanOptions o;
    o.packed = is_run_length_type(header.image_type);
    o.missing = missing;
    o.fill = fill;
    return o;
}

Status read_line(ScanReader& reader, uint8_t* dst, uint32_t pixels) { return read_pixels(reader, dst, pixels); }

Status skip_line(ScanReader& reader, uint32_t pixels) { return read_pixels(reader, nullptr, pixels); }

int32_t read_scan_pixels(FILE* in, const ImageHeader& header, uint8_t* dst, PacketCarry& carry, uint32_t n,
                         uint32_t b) {
    ScanOptions o;
    o.missing = MissingBytes::fill;
    o.fill = 0;
    ScanReader r;
    const uint8_t t = header.image_type;
    if (t == 1 || t == 3 || t == 2) {
        const size_t count = t == 2 ? b : n;
        const size_t got = fread_unlocked(dst, 1, count, in);
        if (got < count) std::memset(dst + got, 0, count - got);
        return int32_t(got);
    }
    const uint32_t size = packed_pixel_size(header);
    if (size == 0) return 0;
    o.packed = true;
    scan_reader_start(r, in, size, o);
    r.carry = carry;
    read_packed(r, dst, n);
    carry = r.carry;
    return 1;
}

int32_t write_scan_line(FILE* out, const ImageHeader& header, const uint8_t* src, uint8_t* packet_buffer, uint32_t n,
                        uint32_t b) {
    const uint8_t t = header.image_type;
    if (t == 1 || t == 3 || t == 2) {
        const size_t count = t == 2 ? b : n;
        return int32_t(std::fwrite(src, 1, count, out));
    }
    const uint32_t size = packed_pixel_size(header);
    if (size == 0) return 0;
    const uint32_t bytes = rle_encode_line(src, packet_buffer, n, size);
    return int32_t(std::fwrite(packet_buffer, 1, bytes, out));
}
