// Reading netpbm pictures (PBM, PGM, PPM, plain and raw, and PAM) one row at
// a time, every sample reduced to 8 bits: the header parsed within a fixed
// bound, each malformed input refused with a message saying what is wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What one pixel holds, in this order of 8-bit samples.
enum class NetpbmTuple : uint8_t {
    grey = 1,         // grey level
    grey_alpha = 2,   // grey level, opacity
    rgb = 3,          // red, green, blue
    rgb_alpha = 4,    // red, green, blue, opacity
};

// Bytes of header (comments included) read before the input is refused.
inline constexpr uint32_t NETPBM_MAX_HEADER = 65536;
// Width and height beyond this are refused unless the caller sets its own.
inline constexpr uint32_t NETPBM_MAX_DIMENSION = 65535;

struct NetpbmHeader {
    char format = 0;      // the digit of the magic number: '1' to '6' PBM/PGM/PPM, '7' PAM
    bool plain = false;   // P1, P2, P3: samples as decimal text
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;    // samples per pixel, 1 to 4 (the tuple's number)
    uint32_t maxval = 0;   // 1 to 65535 (1 for PBM)
    NetpbmTuple tuple = NetpbmTuple::grey;
    bool black_and_white = false;   // PBM, or a PAM of tuple type BLACKANDWHITE(_ALPHA)
    std::string tuple_type;         // a PAM's TUPLTYPE as written; empty when it has none
};

// Whether samples lose precision on the way to 8 bits (maxval above 255);
// smaller maxvals are stretched to 0..255 and keep every level apart.
inline bool netpbm_reduces_samples(const NetpbmHeader& header) { return header.maxval > 255; }

struct NetpbmReader {
    FILE* in = nullptr;
    uint32_t max_dimension = NETPBM_MAX_DIMENSION;   // may be set before netpbm_open
    NetpbmHeader header;
    std::string error;   // what is wrong, after a call that returned -1
    uint32_t rows_read = 0;
    uint32_t header_bytes = 0;     // read so far while parsing the header
    std::vector<uint8_t> stored;   // one row as stored (raw formats)
    std::vector<uint8_t> scale;    // sample value -> 8 bits, maxval + 1 entries
};

// Reads and checks the header from in (which may be a pipe: nothing is read
// beyond the header).  0, or -1 with reader.error set (the stream is then
// somewhere inside the header).
int netpbm_open(NetpbmReader& reader, FILE* in);

// Reads the next row, top first, into out: width * depth bytes, the samples
// of each pixel in NetpbmTuple order, scaled to 0..255 (PBM's 1 is black:
// 0; its 0 white: 255).  0, or -1 with reader.error set when the raster ends
// early, a sample is above the maxval or plain text holds something else.
int netpbm_read_row(NetpbmReader& reader, uint8_t* out);

// After the last row: whether another picture follows in the stream (a
// netpbm stream may hold several; callers convert the first).  Looks at
// most a few bytes ahead and reads nothing beyond the next magic number.
bool netpbm_more_images(NetpbmReader& reader);
