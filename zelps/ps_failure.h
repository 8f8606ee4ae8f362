// ZelPs's failures: one value each, its text and its stream.
#pragma once

#include <cstddef>

#include "apps/failure.h"
#include "convert/picture_input.h"

enum class PsFailure {
    ok,
    bad_value,   // the details: the option letter and its value
    no_file,
    bad_file_name,   // the detail: the input name
    bad_pixel_size,
    bad_image,
    bad_page_size,
    bad_output_name,   // the detail: the pass file's name
    output_fallback,   // no end: the pass goes to the standard output instead of the named file
    standard_output,
    write_failed,   // the detail: the pass file's name
};

inline constexpr FailureText PS_TEXTS[] = {
    {"", Channel::err},
    {"Bad value for -%s: %s\n", Channel::err},
    {"No file specified\n", Channel::err},
    PICTURE_TEXTS[size_t(PictureFailure::cannot_open)],
    PICTURE_TEXTS[size_t(PictureFailure::bad_pixel_size)],
    PICTURE_TEXTS[size_t(PictureFailure::bad_image)],
    {"Bad page size\n", Channel::err},
    {"Bad output file name: %s\n", Channel::err},
    {"Bad output file name: %s\nUsing standard output\n", Channel::err},
    {"Error writing standard output\n", Channel::err},
    {"Error writing output file: %s\n", Channel::err},
};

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
