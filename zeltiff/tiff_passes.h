// The conversion of one opened picture into its TIFF file: the two passes
// (the picture's rows into the strip in file order, then each row again at
// its mirrored place) and the file that holds them.
#pragma once

#include <cstdint>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "convert/picture_input.h"
#include "zeltiff/tiff_options.h"
#include "zeltiff/tiff_writer.h"
#include "convert/tone.h"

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
// them in reverse, so the strip starts with the top row.  0, or -1 when a
// write fell short.
int write_grey_strip(GreyPicture& picture, TiffFile& tiff, TiffDirectory* directory);

// Opens the picture in `input` (at offset 0), checks it, builds its tone
// tables and writes output_name, printing every message on the way; the
// exit status.
int convert_to_tiff(FILE* input, const TiffSettings& settings, const std::string& output_name,
                    const struct stat& input_stat);
