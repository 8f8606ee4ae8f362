// Writing PAM pictures: the header with its tuple type, then rows of 8-bit
// samples as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/netpbm_reader.h"

// The writer's failures: ok, or a write of the stream that failed (the
// stream's error and errno say why).
enum class NetpbmWriteError : uint8_t { ok, write_failed };

// The text of a failure.
const char* netpbm_write_strerror(NetpbmWriteError error);

// The TUPLTYPE a tuple is written with: GRAYSCALE, GRAYSCALE_ALPHA, RGB or
// RGB_ALPHA.
const char* pam_tuple_type(NetpbmTuple tuple);

// Writes the header of a PAM of width x height pixels of the tuple, maxval
// 255.
NetpbmWriteError pam_write_header(FILE* out, uint32_t width, uint32_t height, NetpbmTuple tuple);

// Writes one row: width * depth samples in NetpbmTuple order.
NetpbmWriteError pam_write_row(FILE* out, const uint8_t* samples, size_t count);
