// The scaler's failures: one enum, and one table giving each its text and
// its stream.
#pragma once

#include <iterator>

#include "apps/failure.h"

enum class ScaleFailure : unsigned char {
    ok,
    usage,           // fewer than two file names
    bad_number,      // one of the four numbers is no number from 0 to 65535
    cannot_open,     // the input cannot be opened
    no_memory,       // a working buffer cannot be obtained
    cannot_create,   // the output cannot be created
    not_supported,   // not an 8-bit colour-mapped or a 16, 24 or 32-bit true-colour picture
    write_error,     // writing the output failed
    bad_size,        // the new width or height is below 1
    same_file,       // the output names the input file
};

// The texts, in the order of ScaleFailure.  Details: the number's name and
// the argument (bad_number), the input's shown name (cannot_open), the
// output's (cannot_create, same_file), the new width and height (bad_size).
inline constexpr FailureText SCALE_TEXTS[] = {
    {"", Channel::out},
    {"USAGE:  scaleqlx /c infile.qlx outfile.qlx nleft ntop nwidth nheight\n"
     "This program is used when maximum scaled image quality is desired.\n"
     "infile.qlx must be an 8, 16, 24, or 32 bit morva file\n"
     "Nwidth is the new optional width\n"
     "Nheight is the new optional height\n"
     "Ntop is the new optional top (or bottom) offset\n"
     "Nleft is the new optional left offset\n"
     "/c make output file compressed\n"
     "/u make output file uncompressed\n",
     Channel::out},
    {"Bad value for %s: %s (a whole number from 0 to 65535)\n", Channel::out},
    {"Can not open %s\n", Channel::out},
    {"Can not allocate enough memory to hold buffers\n", Channel::out},
    {"Can not create %s\n", Channel::out},
    {"This is not an 8, 16, 24, or 32 bit morva file\n", Channel::out},
    {"WRITE ERROR:  Disk Full\n", Channel::out},
    {"Can not scale to %s x %s: the new width and height must be at least 1\n", Channel::out},
    {"Can not write %s over its own input\n", Channel::out},
};
static_assert(std::size(SCALE_TEXTS) == size_t(ScaleFailure::same_file) + 1);
