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

// qlxpack's failures and their texts.
// Details: the file's name (not_replaced), the pixel depth (pixel_depth).
#define PACK_FAILURE_LIST(X)                                                               \
    X(ok, {"", Channel::out})                                                              \
    /* a format-2.0 file */                                                                \
    X(not_original, {"Input file must be original QLX format.\n", Channel::out})           \
    /* the converted copy could not be renamed over the file */                            \
    X(not_replaced, {"Unable to replace %s with its converted copy.\n", Channel::out})     \
    /* -32to24 on another type or depth */                                                 \
    X(not_32_bit, {"Image file must be in 32 bit uncompressed format.\n", Channel::out})   \
    /* compressing compressed data or unpacking raw data */                                \
    X(wrong_type, {"File type is inconsistent with requested operation.\n", Channel::out}) \
    /* pixels wider than the conversions take */                                           \
    X(pixel_depth, {"Pixel depth %s is not supported.\n", Channel::out})                   \
    /* the header or the colour map could not be written */                                \
    X(output_write, {"Error writing output file.\n", Channel::out})                        \
    /* the image ID ends early */                                                          \
    X(id_read, {"Error reading image ID.\n", Channel::out})                                \
    /* the colour map ends early */                                                        \
    X(map_read, {"Error reading color map.\n", Channel::out})                              \
    /* no memory for a block of lines */                                                   \
    X(image_buffer, {"Unable to allocate image buffer\n", Channel::out})                   \
    /* raw image data ends early */                                                        \
    X(uncompressed_read, {"Error reading uncompressed data.\n", Channel::out})             \
    /* writing the reduced data failed */                                                  \
    X(write_24, {"Error writing 24 bit image data.\n", Channel::out})                      \
    /* the packets end early or are malformed */                                           \
    X(rle_read, {"Error reading RLE data.\n", Channel::out})                               \
    /* writing the unpacked data failed */                                                 \
    X(uncompressed_write, {"Error writing uncompressed data.\n", Channel::out})            \
    /* no memory for the packets */                                                        \
    X(encoded_buffer, {"Error allocating encoded buffer.\n", Channel::out})                \
    /* writing the packets failed */                                                       \
    X(rle_write, {"Error writing RLE image data.\n", Channel::out})
enum class PackFailure { PACK_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText PACK_FAILURES[] = {PACK_FAILURE_LIST(QLX_FAILURE_ROW)};

void print_pack_banner();
void print_pack_usage();
