// qlxpack's fixed texts: banner, usage, the file loop's wording and the
// program's failures.
#pragma once

#include "apps/failure.h"
#include "apps/in_place.h"

inline constexpr InPlaceTexts PACK_TEXTS = {
    "Processing QLX File: %s\n",
    {"%s is not a regular file.\n", Channel::out},
    {"Unable to read image file %s: %s\n", Channel::out},
};

// qlxpack's failures, in the order of PACK_FAILURES.
enum class PackFailure {
    ok,
    not_original,         // a format-2.0 file
    not_replaced,         // the converted copy could not be renamed over the file
    not_32_bit,           // -32to24 on another type or depth
    wrong_type,           // compressing compressed data or unpacking raw data
    pixel_depth,          // pixels wider than the conversions take
    output_write,         // the header or the colour map could not be written
    id_read,              // the image ID ends early
    map_read,             // the colour map ends early
    image_buffer,         // no memory for a block of lines
    uncompressed_read,    // raw image data ends early
    write_24,             // writing the reduced data failed
    rle_read,             // the packets end early or are malformed
    uncompressed_write,   // writing the unpacked data failed
    encoded_buffer,       // no memory for the packets
    rle_write,            // writing the packets failed
};

// Details: the file's name (not_replaced), the pixel depth (pixel_depth).
inline constexpr FailureText PACK_FAILURES[] = {
    {"", Channel::out},
    {"Input file must be original QLX format.\n", Channel::out},
    {"Unable to replace %s with its converted copy.\n", Channel::out},
    {"Image file must be in 32 bit uncompressed format.\n", Channel::out},
    {"File type is inconsistent with requested operation.\n", Channel::out},
    {"Pixel depth %s is not supported.\n", Channel::out},
    {"Error writing output file.\n", Channel::out},
    {"Error reading image ID.\n", Channel::out},
    {"Error reading color map.\n", Channel::out},
    {"Unable to allocate image buffer\n", Channel::out},
    {"Error reading uncompressed data.\n", Channel::out},
    {"Error writing 24 bit image data.\n", Channel::out},
    {"Error reading RLE data.\n", Channel::out},
    {"Error writing uncompressed data.\n", Channel::out},
    {"Error allocating encoded buffer.\n", Channel::out},
    {"Error writing RLE image data.\n", Channel::out},
};

void print_pack_banner();
void print_pack_usage();
