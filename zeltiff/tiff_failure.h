// ZelTiff's failures: one value each, its text and its stream.
#pragma once

#include <cstddef>

#include "apps/failure.h"
#include "convert/picture_input.h"

enum class TiffFailure {
    ok,
    bad_gamma,       // the detail: the -g value
    no_file,         // the usage lines follow
    bad_file_name,   // the detail: the input name
    no_header,
    bad_pixel_size,
    bad_image,
    bad_output_name,   // the detail: the output name
    no_writer,
    no_directory,
    write_failed,
};

inline constexpr FailureText TIFF_TEXTS[] = {
    {"", Channel::err},
    {"Bad gamma value: %s\n", Channel::err},
    {"No file specified\n\n", Channel::err},
    PICTURE_TEXTS[size_t(PictureFailure::cannot_open)],
    PICTURE_TEXTS[size_t(PictureFailure::short_header)],
    PICTURE_TEXTS[size_t(PictureFailure::bad_pixel_size)],
    PICTURE_TEXTS[size_t(PictureFailure::bad_image)],
    {"Bad output file name: %s\n", Channel::err},
    {"Error reading TIFF data!\n", Channel::out},
    {"Couldn't create TIFF IFD!\n", Channel::out},
    {"Error writing TIFF data!\n", Channel::out},
};

// ZelTiff's value of a failure of the picture input.
inline TiffFailure tiff_failure(PictureFailure f) {
    switch (f) {
        case PictureFailure::ok:
            return TiffFailure::ok;
        case PictureFailure::cannot_open:
            return TiffFailure::bad_file_name;
        case PictureFailure::short_header:
            return TiffFailure::no_header;
        case PictureFailure::bad_pixel_size:
            return TiffFailure::bad_pixel_size;
        case PictureFailure::bad_image:
            break;
    }
    return TiffFailure::bad_image;
}
