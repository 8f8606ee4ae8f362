// The two passes of the TIFF converter: the picture's rows into the strip in
// file order, then each row again at its mirrored place.
#pragma once

#include <cstdint>
#include <cstdio>

#include "picture.h"
#include "tiff_writer.h"
#include "tone.h"

// What the passes read: the open picture at its image data and how to turn
// its pixels into output bytes.
struct GreyPicture {
    FILE* in = nullptr;
    ImageHeader header;
    SampleKind kind = KIND_NONE;
    GreyMap grey_map{};
    GreyOutput tone{};
    uint64_t data_start = 0;
};

// Enters the directory of the grey picture and writes the strip: the rows in
// file order, and for a picture stored bottom-up a second pass that puts
// them in reverse, so the strip starts with the top row.  0, or -1 when a
// write fell short.
int write_grey_strip(GreyPicture& picture, TiffFile& tiff, TiffDirectory* directory);
