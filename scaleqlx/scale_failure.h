// The scaler's failures: one enum, and one table giving each its text and
// its stream.
#pragma once

#include "apps/failure.h"

// The failures and their texts.  Details: the number's name and
// the argument (bad_number), the input's shown name (cannot_open), the
// output's (cannot_create, same_file), the new width and height (bad_size).
#define SCALE_FAILURE_LIST(X)                                                                              \
    X(ok, {"", Channel::out})                                                                              \
    /* fewer than two file names */                                                                        \
    X(usage, {"USAGE:  scaleqlx /c infile.qlx outfile.qlx nleft ntop nwidth nheight\n"                     \
              "This program is used when maximum scaled image quality is desired.\n"                       \
              "infile.qlx must be an 8, 16, 24, or 32 bit morva file\n"                                    \
              "Nwidth is the new optional width\n"                                                         \
              "Nheight is the new optional height\n"                                                       \
              "Ntop is the new optional top (or bottom) offset\n"                                          \
              "Nleft is the new optional left offset\n"                                                    \
              "/c make output file compressed\n"                                                           \
              "/u make output file uncompressed\n",                                                        \
              Channel::out})                                                                               \
    /* one of the four numbers is no number from 0 to 65535 */                                             \
    X(bad_number, {"Bad value for %s: %s (a whole number from 0 to 65535)\n", Channel::out})               \
    /* the input cannot be opened */                                                                       \
    X(cannot_open, {"Can not open %s\n", Channel::out})                                                    \
    /* a working buffer cannot be obtained */                                                              \
    X(no_memory, {"Can not allocate enough memory to hold buffers\n", Channel::out})                       \
    /* the output cannot be created */                                                                     \
    X(cannot_create, {"Can not create %s\n", Channel::out})                                                \
    /* not an 8-bit colour-mapped or a 16, 24 or 32-bit true-colour picture */                             \
    X(not_supported, {"This is not an 8, 16, 24, or 32 bit morva file\n", Channel::out})                   \
    /* writing the output failed */                                                                        \
    X(write_error, {"WRITE ERROR:  Disk Full\n", Channel::out})                                            \
    /* the new width or height is below 1 */                                                               \
    X(bad_size, {"Can not scale to %s x %s: the new width and height must be at least 1\n", Channel::out}) \
    /* the output names the input file */                                                                  \
    X(same_file, {"Can not write %s over its own input\n", Channel::out})
enum class ScaleFailure : unsigned char { SCALE_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText SCALE_TEXTS[] = {SCALE_FAILURE_LIST(QLX_FAILURE_ROW)};
