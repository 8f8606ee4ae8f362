// qlxtopam's job: one QLX picture as a PAM, rows streamed from the picture
// reader to the PAM writer.
#pragma once

#include <cstdio>
#include <string>

#include "convert/netpbm_reader.h"
#include "lib/picture_reader.h"

// The tuple a picture becomes: grey GRAYSCALE; colour-mapped RGB, or
// RGB_ALPHA when its map carries alpha; 5-5-5 and 24-bit RGB; 32-bit
// RGB_ALPHA when its fourth byte is alpha, else RGB.
NetpbmTuple pam_tuple_for(const PictureInfo& info);

// One picture row in its own kind as PAM samples of the tuple (width *
// tuple samples into out); 5-5-5 components widened as (c << 3) | (c >> 2).
void picture_row_to_pam(const PictureInfo& info, NetpbmTuple tuple, const uint8_t* row, uint8_t* out);

// Converts the picture on in to a PAM on out.  0, or -1 with error set to
// what went wrong (a picture that cannot be read, a write that failed).
// Warnings of the reader are added to notices, one line each.
int convert_qlx_to_pam(FILE* in, FILE* out, std::string& error, std::string& notices);
