// The size of the buffer the programs give the streams they read and write,
// larger than stdio's default.
#pragma once

#include <cstddef>

inline constexpr size_t STREAM_BUFFER_SIZE = 64 * 1024;
