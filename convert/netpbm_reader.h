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

// Every failure of the reader, X(name, text), once: the enum's values and
// their texts come from this list.  Each "%s" of a text stands for the
// next of the reader's details (a value, a byte or a line of the input);
// the texts follow "NAME: " in a message.
#define NETPBM_READ_ERROR_LIST(X)                                                                         \
    X(ok, "")                                                                                             \
    X(empty, "it is empty")                                                                               \
    X(not_netpbm, "it is not a netpbm picture (no P1 to P7 at its start)")                                \
    /* details: the bound */                                                                              \
    X(header_too_long, "its header is longer than %s bytes")                                              \
    /* details: what is read (width, height, maxval) */                                                   \
    X(ends_before_number, "the file ends before its %s")                                                  \
    X(ends_after_number, "the file ends after its %s")                                                    \
    /* details: the byte, what is read */                                                                 \
    X(byte_for_number, "its header has '%s' where the %s must be")                                        \
    X(byte_after_number, "its header has '%s' after the %s")                                              \
    /* details: what is read, or the PAM keyword */                                                       \
    X(number_too_large, "its %s is too large")                                                            \
    X(magic_without_line_end, "its magic number P7 is not followed by a line end")                        \
    /* details: the rest of the line */                                                                   \
    X(magic_followed, "its magic number P7 is followed by '%s'")                                          \
    X(ends_in_pam_header, "the file ends inside its PAM header")                                          \
    /* details: the longest line */                                                                       \
    X(pam_line_too_long, "its PAM header has a line longer than %s bytes")                                \
    /* details: the keyword (and its value) */                                                            \
    X(pam_value_missing, "its PAM header line %s has no value")                                           \
    X(pam_value_not_number, "its PAM header line %s has the value '%s'")                                  \
    /* details: the line */                                                                               \
    X(pam_unknown_line, "its PAM header has the unknown line '%s'")                                       \
    /* details: the keyword */                                                                            \
    X(pam_line_twice, "its PAM header gives %s twice")                                                    \
    X(pam_line_missing, "its PAM header has no %s line")                                                  \
    /* details: the depth */                                                                              \
    X(bad_depth, "its DEPTH is %s (1 to 4 samples per pixel can be read)")                                \
    /* details: the tuple type, the depth it needs, the depth given */                                    \
    X(tuple_depth, "its TUPLTYPE %s needs DEPTH %s, not %s")                                              \
    /* details: the tuple type, the maxval given */                                                       \
    X(tuple_maxval, "its TUPLTYPE %s needs MAXVAL 1, not %s")                                             \
    /* details: the tuple type */                                                                         \
    X(unknown_tuple, "its TUPLTYPE '%s' is none of BLACKANDWHITE, GRAYSCALE, RGB and their _ALPHA forms") \
    /* details: width, height */                                                                          \
    X(no_pixels, "its size is %s x %s pixels")                                                            \
    /* details: width, height, the largest side read */                                                   \
    X(too_large, "its size %s x %s is larger than the %s pixels a side that are read")                    \
    /* details: the maxval */                                                                             \
    X(bad_maxval, "its maxval is %s (it must be 1 to 65535)")                                             \
    /* details: the rows read, the height */                                                              \
    X(raster_ends, "its raster ends after %s of %s rows")                                                 \
    /* details: the sample, the maxval, the row (from 1) */                                               \
    X(above_maxval, "it has the sample %s above its maxval %s in row %s")                                 \
    /* details: the byte */                                                                               \
    X(plain_not_bit, "its plain raster has '%s' where 0 or 1 must be")                                    \
    X(plain_not_number, "its plain raster has '%s' where a number must be")                               \
    X(plain_after_number, "its plain raster has '%s' after a number")                                     \
    X(all_rows_read, "every row has been read")

#define QLX_NETPBM_READ_NAME(name, text) name,
enum class NetpbmReadError : uint8_t { NETPBM_READ_ERROR_LIST(QLX_NETPBM_READ_NAME) };

// The text of a failure, with a "%s" for each detail.
const char* netpbm_read_strerror(NetpbmReadError error);

struct NetpbmReader {
    FILE* in = nullptr;
    uint32_t max_dimension = NETPBM_MAX_DIMENSION;   // may be set before netpbm_open
    NetpbmHeader header;
    NetpbmReadError error = NetpbmReadError::ok;   // after a failure: what is wrong
    std::vector<std::string> details;              // and the values its text takes
    uint32_t rows_read = 0;
    uint32_t header_bytes = 0;     // read so far while parsing the header
    std::vector<uint8_t> stored;   // one row as stored (raw formats)
    std::vector<uint8_t> scale;    // sample value -> 8 bits, maxval + 1 entries
};

// Reads and checks the header from in (which may be a pipe: nothing is read
// beyond the header).  ok, or the failure (also in reader.error, its
// details in reader.details; the stream is then somewhere inside the header).
NetpbmReadError netpbm_open(NetpbmReader& reader, FILE* in);

// Reads the next row, top first, into out: width * depth bytes, the samples
// of each pixel in NetpbmTuple order, scaled to 0..255 (PBM's 1 is black:
// 0; its 0 white: 255).  ok, or the failure (as netpbm_open) when the
// raster ends early, a sample is above the maxval or plain text holds
// something else.
NetpbmReadError netpbm_read_row(NetpbmReader& reader, uint8_t* out);

// After the last row: whether another picture follows in the stream (a
// netpbm stream may hold several; callers convert the first).  Looks at
// most a few bytes ahead and reads nothing beyond the next magic number.
bool netpbm_more_images(NetpbmReader& reader);
