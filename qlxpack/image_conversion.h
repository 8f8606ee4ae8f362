// The three conversions of an old-format file into its temporary copy:
// run-length compression, decompression and 32-to-24-bit reduction.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/header.h"
#include "qlxpack/pack_texts.h"

// The mode flags.  Neither set: compress.  Both set: 32-to-24 decides.
struct PackMode {
    bool unpack = false;
    bool to_24_bits = false;
};

// Widest pixel the conversions handle, in bytes.
inline constexpr uint32_t PACK_MAX_PIXEL_BYTES = 4;

// Writes the converted file to out: the new header, the image ID, the colour
// map unchanged and the converted image data.  in may be positioned anywhere.
// Prints nothing; the failure, if any.
PackFailure convert_image_data(FILE* in, FILE* out, const ImageHeader& header, const char* image_id,
                               const PackMode& mode);

// Removes, in place, every byte whose index modulo 4 is 3; the others keep
// their order.  Returns the new length.
uint32_t strip_alpha_bytes(uint8_t* line, uint32_t length);
