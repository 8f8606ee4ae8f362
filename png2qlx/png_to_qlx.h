// png2qlx's job: one PNG file to a QLX picture.
#pragma once

#include <cstdio>

#include "apps/failure.h"
#include "apps/interchange_frame.h"
#include "convert/png_reader.h"

struct PngToQlxOptions {
    bool rle = false;         // run-length image data
    bool bottom_up = false;   // the bottom line stored first
    bool no_extend = false;   // the old format: no trailer
    bool no_stamp = false;    // no postage stamp in the trailer
    PngLimits limits;
};

// The job's failures, the PNG reader's first (a PngReadError is the
// failure of the same value); their texts follow "png2qlx: NAME: ".
#define PNG_TO_QLX_FAILURE_LIST(X, READ) \
    PNG_READ_ERROR_LIST(READ)            \
    /* details: the library's message */ \
    X(cannot_write, {"%s", Channel::err})
enum class PngToQlxFailure { PNG_TO_QLX_FAILURE_LIST(QLX_FAILURE_NAME, QLX_FAILURE_NAME) };
inline constexpr FailureText PNG_TO_QLX_TEXTS[] = {PNG_TO_QLX_FAILURE_LIST(QLX_FAILURE_ROW, QLX_FAILURE_ERR_ROW)};

// Converts the PNG on in into a QLX file on out.  The details of a failure
// (the reader's, the library's message) and the notices of what was lost or
// left out go into report.
PngToQlxFailure png_to_qlx(FILE* in, FILE* out, const PngToQlxOptions& options, JobReport& report);

// png2qlx's description for the interchange frame: its name, usage text,
// flags (set in options), inputs and extension.
InterchangeProgram png2qlx_program(PngToQlxOptions& options);
