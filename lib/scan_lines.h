// The one scan-line reader: raw or run-length image data, a line (or any
// number of pixels) at a time, with the rules that differ between its users
// stated as options.  Also the scan-line writer of the resampling programs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "format.h"
#include "header.h"
#include "status.h"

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

// What a missing byte (the file ended, or a read fell short) does.
enum class MissingBytes : uint8_t {
    fail,   // the read fails with short_data
    fill,   // it reads as ScanOptions::fill and the read goes on
};

struct ScanOptions {
    bool packed = false;        // run-length packets (image types 9 to 11), else raw pixels
    bool cross_lines = true;    // a packet may run on into the next line; otherwise a packet that
                                // would pass the end of the line fails (packet_overruns_line)
    bool buffer_raw = false;    // a raw packet is read whole as soon as its header is, so a packet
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
};

void scan_reader_start(ScanReader& reader, FILE* in, uint32_t bpp, const ScanOptions& options);

// The scan-line options of a header: packed for types 9 to 11.
ScanOptions scan_options_for(const ImageHeader& header, MissingBytes missing, uint8_t fill = 0);

// Reads the next `pixels` pixels into dst (pixels * bpp bytes).
Status read_line(ScanReader& reader, uint8_t* dst, uint32_t pixels);
// The same without keeping the pixels.
Status skip_line(ScanReader& reader, uint32_t pixels);

// The resampling programs' reader: the next n pixels of the image data
// (types 1 and 3: n bytes; type 2: b bytes; 9 and 11: packets of 1-byte
// pixels; 10: packets of 2, 3 or 4-byte pixels by depth), packets carried
// across calls in carry.  Missing bytes read as 0.  Types (or a type-10
// depth above 32) it cannot read read nothing.  Returns the byte count of
// its last file read (0 when it made none); callers need not look at it.
int32_t read_scan_pixels(FILE* in, const ImageHeader& header, uint8_t* dst, PacketCarry& carry, uint32_t n,
                         uint32_t b);

// Writes one scan line in one file write: raw types 1 and 3 write n bytes,
// type 2 writes b bytes, 9 to 11 pack the n pixels with rle_encode_line into
// packet_buffer (at least 2 * n * bytes-per-pixel bytes) first.  Returns the
// bytes that write stored; below 1 means it failed (or the type is not
// writable, which writes nothing).
int32_t write_scan_line(FILE* out, const ImageHeader& header, const uint8_t* src, uint8_t* packet_buffer, uint32_t n,
                        uint32_t b);
