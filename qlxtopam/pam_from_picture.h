// qlxtopam's job: one QLX picture as a PAM, rows streamed from the picture
// reader to the PAM writer.
#pragma once

#include <cstdio>
#include "apps/failure.h"
#include "convert/interchange_frame.h"
#include "convert/netpbm_reader.h"
#include "lib/picture_reader.h"

// The tuple a picture becomes: grey GRAYSCALE; colour-mapped RGB, or
// RGB_ALPHA when its map carries alpha; 24-bit RGB; 5-5-5 and 32-bit
// RGB_ALPHA when their attribute bits are alpha (picture_alpha_used), else
// RGB.
NetpbmTuple pam_tuple_for(const PictureInfo& info);

// One picture row in its own kind as PAM samples of the tuple (width *
// tuple samples into out); 5-5-5 components widened as (c << 3) | (c >> 2),
// the attribute bit as alpha 255 (set) or 0.
void picture_row_to_pam(const PictureInfo& info, NetpbmTuple tuple, const uint8_t* row, uint8_t* out);

enum class QlxToPamFailure {
    ok,
    unreadable_picture,
    unreadable_row,
    cannot_write,
};

// The texts follow "qlxtopam: NAME: ".
inline constexpr FailureText QLX_TO_PAM_TEXTS[] = {
    {"", Channel::err},
    {"%s", Channel::err},
    {"%s (row %s of %s)", Channel::err},
    {"cannot write the output", Channel::err},
};

// Converts the picture on in to a PAM on out.  The details of a failure
// and the reader's notices go into report.
QlxToPamFailure convert_qlx_to_pam(FILE* in, FILE* out, JobReport& report);
