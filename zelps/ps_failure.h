// ZelPs's failures: one value each, its text and its stream.
#pragma once

#include <cstddef>

#include "apps/failure.h"
#include "convert/picture_input.h"

#define PS_FAILURE_LIST(X)                                                                  \
    X(ok, {"", Channel::err})                                                               \
    /* the details: the option letter and its value */                                      \
    X(bad_value, {"Bad value for -%s: %s\n", Channel::err})                                 \
    X(no_file, {"No file specified\n", Channel::err})                                       \
    /* the detail: the input name */                                                        \
    X(bad_file_name, PICTURE_TEXTS[size_t(PictureFailure::cannot_open)])                    \
    X(bad_pixel_size, PICTURE_TEXTS[size_t(PictureFailure::bad_pixel_size)])                \
    X(bad_image, PICTURE_TEXTS[size_t(PictureFailure::bad_image)])                          \
    X(bad_page_size, {"Bad page size\n", Channel::err})                                     \
    /* the detail: the pass file's name */                                                  \
    X(bad_output_name, {"Bad output file name: %s\n", Channel::err})                        \
    /* no end: the pass goes to the standard output instead of the named file */            \
    X(output_fallback, {"Bad output file name: %s\nUsing standard output\n", Channel::err}) \
    X(standard_output, {"Error writing standard output\n", Channel::err})                   \
    /* the detail: the pass file's name */                                                  \
    X(write_failed, {"Error writing output file: %s\n", Channel::err})
enum class PsFailure { PS_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText PS_TEXTS[] = {PS_FAILURE_LIST(QLX_FAILURE_ROW)};

// ZelPs's value of a failure of the picture check.
inline PsFailure ps_failure(PictureFailure f) {
    switch (f) {
        case PictureFailure::ok:
            return PsFailure::ok;
        case PictureFailure::cannot_open:
            return PsFailure::bad_file_name;
        case PictureFailure::bad_pixel_size:
            return PsFailure::bad_pixel_size;
        case PictureFailure::short_header:   // the check refuses the zeros a short header leaves
        case PictureFailure::bad_image:
            break;
    }
    return PsFailure::bad_image;
}
