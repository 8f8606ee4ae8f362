// What a QLX file's fields become in PNG chunks and back: the text
// keywords, tIME, bKGD, pHYs, gAMA and the private chunk with the whole
// record.
//
//   QLX field                         PNG
//   image ID (up to a zero byte)      tEXt "Title"
//   author_name                       tEXt "Author"
//   author_comments (4 lines)         tEXt "Comment", lines joined by newlines
//   date_time                         tIME
//   job_name                          tEXt "Job"
//   job_time                          tEXt "Job Time", H:MM:SS
//   software_id, version, letter      tEXt "Software", "NAME 1.23b"
//   key_color                         bKGD (a palette index whose colour it is, a grey, an RGB)
//   aspect ratio                      pHYs, unit unknown: x = denominator, y = numerator
//   gamma ratio                       gAMA, 100000 / gamma
//   the whole record                  private chunk qlXT (fields_to_bytes)
//
// On the way back the private chunk gives every field, except where a
// standard chunk says something other than the record would have made: that
// chunk was changed after the file was written, and it wins.
#pragma once

#include <string>

#include "convert/png_image.h"
#include "lib/picture_fields.h"
#include "lib/picture_reader.h"

// The standard chunks for the fields (the private chunk not included).
// info: the PNG to be written (its colour type and palette, for bKGD).
void png_chunks_from_fields(const PictureFields& fields, const PngInfo& info, PngMetadata& meta);

// Fills fields.ext (and has_extension, image_id) from the standard chunks of
// meta.  base: the fields the private chunk gave (or a fresh record); where
// png_chunks_from_fields(base) agrees with meta for a field, base's exact
// value stays.  info: the PNG read (bKGD is in its colour type and depth).
void png_chunks_to_fields(const PngMetadata& meta, const PngInfo& info, PictureFields& fields);

// A fraction num / den (both 1..65535) for value > 0: the first of its
// continued fraction's steps that good() accepts, else the closest that fits.
void best_ratio(double value, uint16_t& num, uint16_t& den, bool (*good)(uint16_t, uint16_t, uint32_t) = nullptr,
                uint32_t target = 0);
