// The converter's result codes; main prints one message for each failure.
#pragma once

inline constexpr int GIF_OK = 0;
inline constexpr int GIF_CANNOT_OPEN = -1;     // the input cannot be opened
inline constexpr int GIF_NO_MEMORY = -2;       // a buffer or table cannot be obtained
inline constexpr int GIF_CANNOT_CREATE = -3;   // the output cannot be created
inline constexpr int GIF_NOT_SUPPORTED = -4;   // not an 8 or 16-bit picture (or a code size out of range)
inline constexpr int GIF_WRITE_ERROR = -5;     // writing the GIF failed
