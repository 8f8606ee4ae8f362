// ZelTiff's failures: one value each, its text and its stream.
#pragma once

#include <cstddef>

#include "apps/failure.h"
#include "convert/picture_input.h"

#define TIFF_FAILURE_LIST(X)                                                 \
    X(ok, {"", Channel::err})                                                \
    /* the detail: the -g value */                                           \
    X(bad_gamma, {"Bad gamma value: %s\n", Channel::err})                    \
    /* the usage lines follow */                                             \
    X(no_file, {"No file specified\n\n", Channel::err})                      \
    /* the detail: the input name */                                         \
    X(bad_file_name, PICTURE_TEXTS[size_t(PictureFailure::cannot_open)])     \
    X(no_header, PICTURE_TEXTS[size_t(PictureFailure::short_header)])        \
    X(bad_pixel_size, PICTURE_TEXTS[size_t(PictureFailure::bad_pixel_size)]) \
    X(bad_image, PICTURE_TEXTS[size_t(PictureFailure::bad_image)])           \
    /* the detail: the output name */                                        \
    X(bad_output_name, {"Bad output file name: %s\n", Channel::err})         \
    X(no_writer, {"Error reading TIFF data!\n", Channel::out})               \
    X(no_directory, {"Couldn't create TIFF IFD!\n", Channel::out})           \
    X(write_failed, {"Error writing TIFF data!\n", Channel::out})
enum class TiffFailure { TIFF_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText TIFF_TEXTS[] = {TIFF_FAILURE_LIST(QLX_FAILURE_ROW)};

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
