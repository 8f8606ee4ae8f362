// The GIF converter's failures: one enum, and one table giving each its
// text and its stream.
#pragma once

#include "apps/failure.h"

// The failures and their texts.  Details: the input's shown name
// (cannot_open), the output's (cannot_create).
#define GIF_FAILURE_LIST(X)                                                                               \
    X(ok, {"", Channel::out})                                                                             \
    /* fewer than two file names */                                                                       \
    X(usage, {"USAGE:  qlx2gif /d filename.qlx outfile.gif swidth sheight\n"                              \
              "Filename.qlx is the name of the 8 bit (Morva I, II, XI or IX) or 16 bit (Morva II or X)\n" \
              "Outfile.gif is the filename for the converted new GIF image\n"                             \
              "Swidth is the new optional screen width\n"                                                 \
              "Sheight is the new optional screen height\n"                                               \
              "The 16 bit morva files are converted to 8 bit images before converting to GIF.\n"          \
              "/d  Dither grabfile.gif (16 bit morva files only)\n",                                      \
              Channel::out})                                                                              \
    /* the input cannot be opened */                                                                      \
    X(cannot_open, {"Can not open %s\n", Channel::out})                                                   \
    /* a buffer or table cannot be obtained */                                                            \
    X(no_memory, {"Can not allocate enough memory to hold buffers\n", Channel::out})                      \
    /* the output cannot be created */                                                                    \
    X(cannot_create, {"Unable to create %s\n", Channel::out})                                             \
    /* not an 8 or 16-bit picture (or a code size out of range) */                                        \
    X(not_supported, {"This is not an 8 or 16 bit Morva file\n", Channel::out})                           \
    /* writing the GIF failed */                                                                          \
    X(write_error, {"WRITE ERROR:  Disk full\n", Channel::out})
enum class GifFailure : unsigned char { GIF_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText GIF_TEXTS[] = {GIF_FAILURE_LIST(QLX_FAILURE_ROW)};
