// The picture writer: makes a QLX file from rows given top-down, left to
// right, in the row layout of picture_reader.h (mapped/grey 1 byte, 5-5-5
// word as stored, R,G,B, R,G,B,A), raw or run-length, stored top-down or
// bottom-up (and left-to-right or right-to-left), with or without the
// format-2.0 trailer: developer blocks and directory, scan-line table,
// postage stamp, colour correction table, extension area, footer, in that
// order.
//
// Memory: one row, the 64 x 64 stamp and 4 bytes a line for the scan-line
// table.  Top-down pictures stream straight to the output; bottom-up ones
// are first written line by line (each line packed on its own) to an
// anonymous temporary file and copied out in reverse line order by
// picture_writer_finish, so the output need not be seekable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lib/picture_fields.h"
#include "lib/picture_reader.h"
#include "lib/status.h"

struct PictureWriteOptions {
    bool rle = false;              // image type 9 to 11, else 1 to 3
    bool bottom_up = false;        // descriptor bit 5 clear: the bottom line is stored first
    bool right_to_left = false;    // descriptor bit 4 set: lines stored right to left
    bool extended = true;          // the format-2.0 trailer with its extension area
    bool stamp = true;             // (extended only) a postage stamp: fields.stamp when it holds
                                   // pixels of the right size, else one sampled from the rows
                                   // (pictures under 128 x 128 get none)
    bool scan_line_table = true;   // (extended only) one offset per stored line
};

// The options that write a file laid out as the one the fields were read
// from: rle, corner bits from its header, extended from format_2, stamp and
// scan_line_table from had_stamp and had_scan_line_table.
PictureWriteOptions picture_write_options_for(const PictureFields& fields);

struct PictureWriter {
    FILE* out = nullptr;
    PictureFields fields;   // as given, header fixed up (type, descriptor, id_length)
    PictureWriteOptions options;
    PixelKind kind = PixelKind::rgb24;
    uint32_t width = 0, height = 0;
    uint32_t stored_bpp = 0;
    uint32_t rows_written = 0;
    uint64_t position = 0;                // bytes written to out so far
    std::vector<uint8_t> stored;          // one stored line
    std::vector<uint8_t> packed;          // one packed line
    std::vector<uint32_t> line_offsets;   // storage order: file offsets (top-down) or spill sizes
    std::vector<uint8_t> stamp;           // sampled stamp pixels, storage order
    bool sample_stamp = false;
    bool stamp_same_order = false;   // fields.stamp was stored with the same corner bits
    FILE* spill = nullptr;           // bottom-up only
    bool failed = false;
    bool finished = false;
    PictureWriter() = default;
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;
    ~PictureWriter();
};

// Starts a file on out (positioned at its start; the caller owns and closes
// it): writes the header (from fields.header, with image_type, the corner
// bits and id_length set from the options and fields), the ID and
// fields.color_map.  The pixel kind is that of fields.header (see
// pixel_kind_of): not_a_picture, unsupported_pixel, bad_color_map
// (a mapped picture needs a map: color_map bytes of color_map_length
// entries) as there; too_large_for_trailer (extended) when the size alone
// puts the trailer's offsets past 4 GiB, before anything is written;
// write_failed; spool_failed; no_memory.
Status picture_writer_open(PictureWriter& writer, FILE* out, const PictureFields& fields,
                           const PictureWriteOptions& options);

// Writes the next row (top-down, left to right; the width of the header
// times pixel_kind_bytes).  too_many_rows past the last row;
// write_failed.  After any failure the writer refuses everything.
Status picture_write_row(PictureWriter& writer, const uint8_t* row);

// Completes the file: the bottom-up lines, then (extended) the trailer.
// too_few_rows when not every row was written; too_large_for_trailer when
// an offset would pass 4 GiB; write_failed (the output is not flushed or
// closed here).  Writes nothing after a failure.
Status picture_writer_finish(PictureWriter& writer);
