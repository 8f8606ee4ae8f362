// What a QLX file's fields become in PNG chunks and back: the text
// keywords, tIME, bKGD, pHYs, gAMA and the private chunk with the whole
// record.
//
//   QLX field                         PNG
//   image ID (up to a zero byte)      tEXt "Title"
//   author_name                       tEXt "Author"
//   author_comments (4 lines)         tEXt "Comment", lines joined by newlines
//   date_time                         tIME (years from 1995) and tEXt "Creation Time"
//                                     (RFC 1123); read back from tIME, else Creation Time
//   job_name                          tEXt "Job"
//   job_time                          tEXt "Job Time", H:MM:SS
//   software_id, version, letter      tEXt "Software", "NAME 1.23b"
//   key_color                         bKGD (a palette index whose colour it is, a grey, an RGB)
//   aspect ratio                      pHYs, unit unknown: x = denominator, y = numerator
//   gamma ratio                       gAMA, 100000 / gamma
//   the whole record                  private chunk qlXT (fields_to_bytes)
//   developer block PNG_CHUNKS_DEVELOPER_TAG   every other ancillary chunk (png_chunks_block)
//
// On the way back the private chunk gives every field, except where a
// standard chunk says something other than the record would have made: that
// chunk was changed after the file was written, and it wins.
#pragma once

#include <string>
#include <vector>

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
// A new extension area says alpha is useful when the attribute bits were
// alpha without one.  Long comments flow over the four lines, at blanks
// where there are some; each text that still does not fit its field adds
// one line to *cut, naming it.
void png_chunks_to_fields(const PngMetadata& meta, const PngInfo& info, PictureFields& fields,
                          std::vector<std::string>* cut = nullptr);

// The ancillary chunks of meta that no QLX field gives back, as the data of
// the developer block PNG_CHUNKS_DEVELOPER_TAG (empty when there are none):
// sBIT (unless sbit_in_pixels: the 5-5-5 pixels say it), pHYs and gAMA
// when the aspect and gamma fields cannot give them again, the kept chunks
// of meta.chunks (those that stand before PLTE first), and the texts no
// field takes (a Title the image ID of fields does not hold among them),
// rebuilt as chunks.  fields: as written (the aspect and text
// fields final).  The chunk data and texts are moved out of meta.  kept:
// what each chunk is ("iCCP", "tEXt \"Copyright\""); with build false only
// kept is filled.  Chunks past room bytes in all go to too_large instead,
// texts whose keyword PNG does not allow (a control character, a space at
// an end) to bad_keyword.
std::vector<uint8_t> png_chunks_block(PngMetadata& meta, const PngInfo& info, const PictureFields& fields,
                                      bool sbit_in_pixels, uint64_t room, bool build, std::vector<std::string>& kept,
                                      std::vector<std::string>& too_large, std::vector<std::string>& bad_keyword);

// qlx2png's side: the chunks of such a block added to meta for the PNG of
// info.  sBIT (fitted to the PNG's colour type), pHYs and gAMA replace
// meta's when the fields still say what png2qlx made of them; an iTXt of a
// field's keyword replaces the field's own text when the field still says
// what png2qlx made of it; the other ancillary chunks go to meta.chunks.
// Chunks the fields or pixels make (tIME, bKGD, tRNS, hIST, critical ones)
// and texts whose keyword or data PNG does not allow are left out, and a
// damaged block ends where it stops making sense.
void png_chunks_from_block(const std::vector<uint8_t>& block, const PictureFields& fields, const PngInfo& info,
                           PngMetadata& meta);

// A fraction num / den (both 1..65535) for value > 0: the first of its
// continued fraction's steps that good() accepts, else the closest that fits.
void best_ratio(double value, uint16_t& num, uint16_t& den, bool (*good)(uint16_t, uint16_t, uint32_t) = nullptr,
                uint32_t target = 0);
