// The conversion of one opened picture into its TIFF file: the two passes
// (the picture's rows into the strip in file order, then each row again at
// its mirrored place) and the file that holds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/picture_file.h"
#include "convert/picture_input.h"
#include "convert/tone.h"
#include "zeltiff/tiff_failure.h"
#include "zeltiff/tiff_options.h"
#include "zeltiff/tiff_writer.h"

// What the passes read: the open picture at its image data and how to turn
// its pixels into output bytes.
struct GreyPicture {
    FILE* in = nullptr;
    ImageHeader header;
    PixelKind kind = PixelKind::grey;   // as the picture check found it
    GreyMap grey_map{};
    GreyOutput tone{};
    uint64_t data_start = 0;
};

// Enters the directory of the grey picture and writes the strip: the rows in
// file order, and for a picture stored bottom-up a second pass that puts
// them in reverse, so the strip starts with the top row.  write_failed when
// a write fell short.
TiffFailure write_grey_strip(GreyPicture& picture, TiffFile& tiff, TiffDirectory* directory);

// Reads the header of the open picture, checks it, builds its tone tables
// and writes output_name (complete or not at all).
TiffFailure convert_to_tiff(PictureFile& input, const TiffSettings& settings, const std::string& output_name);
