// pamtoqlx's job: one netpbm picture (PBM, PGM, PPM or PAM) as a QLX file,
// rows streamed from the netpbm reader to the picture writer.
#pragma once

#include <cstdio>
#include "apps/failure.h"
#include "apps/interchange_frame.h"
#include "convert/netpbm_reader.h"
#include "lib/picture_fields.h"
#include "lib/picture_writer.h"

struct PamToQlxOptions {
    bool rle = false;         // -rle: run-length packets (types 10, 11)
    bool bottom_up = false;   // -bottomup: the bottom line stored first
    bool noextend = false;    // -noextend: the old format, no trailer
    bool nostamp = false;     // -nostamp: format 2.0 without a postage stamp
};

// The QLX fields a netpbm picture is written with: grey (PBM, PGM,
// GRAYSCALE, BLACKANDWHITE) 8-bit grey, type 3; RGB 24-bit, type 2; the
// _ALPHA tuples 32-bit with 8 attribute bits (grey and alpha as red =
// green = blue = grey).  The extension area names the program, the time of
// the conversion and, with alpha, "useful alpha data".
PictureFields qlx_fields_for(const NetpbmHeader& header, const PamToQlxOptions& options);

// One netpbm row (NetpbmTuple order) in the row layout of the fields'
// kind: grey as is, R,G,B, R,G,B,A.
void netpbm_row_to_picture(const NetpbmHeader& header, const uint8_t* samples, uint8_t* row);

// The job's failures, the netpbm reader's first (a NetpbmReadError is the
// failure of the same value); their texts follow "pamtoqlx: NAME: ".
#define PAM_TO_QLX_FAILURE_LIST(X, READ) \
    NETPBM_READ_ERROR_LIST(READ)         \
    /* details: the library's message */ \
    X(cannot_write, {"%s", Channel::err})
enum class PamToQlxFailure { PAM_TO_QLX_FAILURE_LIST(QLX_FAILURE_NAME, QLX_FAILURE_NAME) };
inline constexpr FailureText PAM_TO_QLX_TEXTS[] = {PAM_TO_QLX_FAILURE_LIST(QLX_FAILURE_ROW, QLX_FAILURE_ERR_ROW)};

// Converts the netpbm picture on in into a QLX file on out.  The details
// of a failure (what is wrong with the input, the library's message), what
// the conversion loses and further pictures in the stream that are not
// converted go into report.
PamToQlxFailure convert_netpbm_to_qlx(FILE* in, FILE* out, const PamToQlxOptions& options, JobReport& report);

// pamtoqlx's description for the interchange frame: its name, usage text,
// flags (set in options), inputs and extension.
InterchangeProgram pamtoqlx_program(PamToQlxOptions& options);
