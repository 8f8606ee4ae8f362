// The GIF converter's failures: one enum, and one table giving each its
// text and its stream.
#pragma once

#include <iterator>

#include "apps/failure.h"

enum class GifFailure : unsigned char {
    ok,
    usage,           // fewer than two file names
    cannot_open,     // the input cannot be opened
    no_memory,       // a buffer or table cannot be obtained
    cannot_create,   // the output cannot be created
    not_supported,   // not an 8 or 16-bit picture (or a code size out of range)
    write_error,     // writing the GIF failed
};

// The texts, in the order of GifFailure.  Details: the input's shown name
// (cannot_open), the output's (cannot_create).
inline constexpr FailureText GIF_TEXTS[] = {
    {"", Channel::out},
    {"USAGE:  qlx2gif /d filename.qlx outfile.gif swidth sheight\n"
     "Filename.qlx is the name of the 8 bit (Morva I, II, XI or IX) or 16 bit (Morva II or X)\n"
     "Outfile.gif is the filename for the converted new GIF image\n"
     "Swidth is the new optional screen width\n"
     "Sheight is the new optional screen height\n"
     "The 16 bit morva files are converted to 8 bit images before converting to GIF.\n"
     "/d  Dither grabfile.gif (16 bit morva files only)\n",
     Channel::out},
    {"Can not open %s\n", Channel::out},
    {"Can not allocate enough memory to hold buffers\n", Channel::out},
    {"Unable to create %s\n", Channel::out},
    {"This is not an 8 or 16 bit Morva file\n", Channel::out},
    {"WRITE ERROR:  Disk full\n", Channel::out},
};
static_assert(std::size(GIF_TEXTS) == size_t(GifFailure::write_error) + 1);
