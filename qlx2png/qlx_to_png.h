// qlx2png's job: one QLX picture (or its postage stamp) to a PNG file.
#pragma once

#include <cstdio>

#include "apps/failure.h"
#include "apps/interchange_frame.h"
#include "convert/png_writer.h"

struct QlxToPngOptions {
    bool stamp = false;   // the postage stamp instead of the picture
    PngWriteOptions png;
};

// The job's failures; their texts follow "qlx2png: NAME: ".
#define QLX_TO_PNG_FAILURE_LIST(X)                                                   \
    X(ok, {"", Channel::err})                                                        \
    X(unreadable_picture, {"%s", Channel::err})                                      \
    X(no_stamp, {"the file has no postage stamp", Channel::err})                     \
    X(unreadable_stamp, {"the postage stamp's pixels cannot be read", Channel::err}) \
    X(no_pixels, {"a picture without pixels cannot be a PNG", Channel::err})         \
    X(unreadable_row, {"%s", Channel::err})                                          \
    /* details: the PNG writer's message */                                          \
    X(png_failed, {"cannot write the PNG: %s", Channel::err})
enum class QlxToPngFailure { QLX_TO_PNG_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText QLX_TO_PNG_TEXTS[] = {QLX_TO_PNG_FAILURE_LIST(QLX_FAILURE_ROW)};

// Converts the QLX file on in into a PNG on out.  The details of a failure
// (a library message, libpng's) and the notices of what was read past go
// into report.
QlxToPngFailure qlx_to_png(FILE* in, FILE* out, const QlxToPngOptions& options, JobReport& report);

// qlx2png's description for the interchange frame: its name, usage text,
// flags (set in options), inputs and extension.
InterchangeProgram qlx2png_program(QlxToPngOptions& options);
