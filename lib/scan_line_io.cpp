// The resampling programs' scan-line reader and writer over the scan-line
// reader and the packet encoder.
#include "lib/scan_line_io.h"

#include <cstring>

#include "lib/packet_encoder.h"
#include "lib/packets.h"

namespace {

// Pixel size of the packed data of a resampling program's image, 0 when it
// cannot be read or written.
uint32_t packed_pixel_size(const ImageHeader& h) {
    if (h.image_type == code_of(ImageType::run_length_mapped) || h.image_type == code_of(ImageType::run_length_grey))
        return 1;
    if (h.image_type != code_of(ImageType::run_length_true_color)) return 0;
    // Depth 15 takes two bytes like 16. A result of 0 makes both callers return before they touch
    // the file.
    if (h.pixel_depth <= 16) return 2;
    if (h.pixel_depth <= 24) return 3;
    if (h.pixel_depth <= 32) return 4;
    return 0;
}

}   // namespace

int32_t read_scan_pixels(FILE* in, const ImageHeader& header, uint8_t* dst, PacketCarry& carry, uint32_t n,
                         uint32_t b) {
    ScanOptions o;
    o.missing = MissingBytes::fill;
    o.fill = 0;
    ScanReader r;
    if (is_uncompressed_type(header.image_type)) {
        const size_t count = is_true_color_type(header.image_type) ? b : n;
        const size_t got = fread_unlocked(dst, 1, count, in);
        // A short read still leaves all count bytes of dst defined: with 100 asked for and 60
        // read, bytes 60 to 99 become 0.
        if (got < count) std::memset(dst + got, 0, count - got);
        return int32_t(got);
    }
    const uint32_t size = packed_pixel_size(header);
    if (size == 0) return 0;
    o.packed = true;
    scan_reader_start(r, in, size, o);
    // The reader lives for one call only, so the carry is copied in here and back out after the
    // read. A run of 10 pixels met when n is 6 leaves pending at 0x84, a run with 4 to come.
    r.carry = carry;
    read_line(r, dst, n);
    carry = r.carry;
    return 1;
}

int32_t write_scan_line(FILE* out, const ImageHeader& header, const uint8_t* src, uint8_t* packet_buffer, uint32_t n,
                        uint32_t b) {
    if (is_uncompressed_type(header.image_type)) {
        const size_t count = is_true_color_type(header.image_type) ? b : n;
        return int32_t(std::fwrite(src, 1, count, out));
    }
    const uint32_t size = packed_pixel_size(header);
    if (size == 0) return 0;
    // Only this line's n pixels are packed, so no packet written here runs on into the next line,
    // and the byte count varies with the content.
    const uint32_t bytes = rle_encode_line(src, packet_buffer, n, size);
    return int32_t(std::fwrite(packet_buffer, 1, bytes, out));
}
