// qlxtopam's job: one QLX picture as a PAM, rows streamed from libqlx's
// reader (the public API alone) to the PAM writer.
#pragma once

#include <cstdio>

#include "apps/failure.h"
#include "apps/interchange_frame.h"
#include "convert/netpbm_reader.h"
#include "include/qlx/qlx.h"

// The tuple a picture becomes: grey GRAYSCALE; colour-mapped RGB, or
// RGB_ALPHA when its map carries alpha; 24-bit RGB; 5-5-5 and 32-bit
// RGB_ALPHA when their attribute bits are alpha (qlx_info.alpha_used), else
// RGB.
NetpbmTuple pam_tuple_for(const qlx_info& info);

// The row format whose rows are the tuple's samples: QLX_GREY8, QLX_RGB8,
// QLX_RGBA8 (5-5-5 components widened as (c << 3) | (c >> 2), the
// attribute bit as alpha 255 or 0).
int pam_row_format(NetpbmTuple tuple);

// The job's failures; their texts follow "qlxtopam: NAME: ".
#define QLX_TO_PAM_FAILURE_LIST(X)                                           \
    X(ok, {"", Channel::err})                                                \
    X(unreadable_picture, {"%s", Channel::err})                              \
    X(no_pixels, {"a picture without pixels cannot be a PAM", Channel::err}) \
    X(unreadable_row, {"%s (row %s of %s)", Channel::err})                   \
    X(cannot_write, {"cannot write the output", Channel::err})
enum class QlxToPamFailure { QLX_TO_PAM_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText QLX_TO_PAM_TEXTS[] = {QLX_TO_PAM_FAILURE_LIST(QLX_FAILURE_ROW)};

// Converts the picture on in to a PAM on out.  The details of a failure
// and the reader's notices go into report.
QlxToPamFailure convert_qlx_to_pam(FILE* in, FILE* out, JobReport& report);

// qlxtopam's description for the interchange frame: its name, usage text,
// flags (set in options), inputs and extension.
InterchangeProgram qlxtopam_program();
