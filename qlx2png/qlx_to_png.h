// qlx2png's job: one QLX picture (or its postage stamp) to a PNG file.
#pragma once

#include <cstdio>

#include "apps/failure.h"
#include "convert/interchange_frame.h"
#include "convert/png_writer.h"

struct QlxToPngOptions {
    bool stamp = false;   // the postage stamp instead of the picture
    PngWriteOptions png;
};

enum class QlxToPngFailure {
    ok,
    unreadable_picture,
    no_stamp,
    unreadable_stamp,
    no_pixels,
    unreadable_row,
    png_failed,
    cannot_write,
};

// The texts follow "qlx2png: NAME: ".
inline constexpr FailureText QLX_TO_PNG_TEXTS[] = {
    {"", Channel::err},
    {"%s", Channel::err},
    {"the file has no postage stamp", Channel::err},
    {"the postage stamp's pixels cannot be read", Channel::err},
    {"a picture without pixels cannot be a PNG", Channel::err},
    {"%s", Channel::err},
    {"cannot write the PNG: %s", Channel::err},
    {"cannot write the output file", Channel::err},
};

// Converts the QLX file on in into a PNG on out.  The details of a failure
// (a library message, libpng's) and the notices of what was read past go
// into report.
QlxToPngFailure qlx_to_png(FILE* in, FILE* out, const QlxToPngOptions& options, JobReport& report);
