// Reading PNG files with libpng: every colour type and bit depth, the
// ancillary chunks of png_image.h, rows handed out one at a time as 8-bit
// samples.  libpng's errors end at this boundary as a message; nothing is
// thrown or jumped past it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "convert/png_image.h"

struct PngLimits {
    uint32_t max_width = 65535;   // wider or higher pictures are refused before any row is read
    uint32_t max_height = 65535;
    // Interlaced pictures are decoded whole (their passes run over the whole
    // picture); their 8-bit rows may take at most this many bytes.
    uint64_t max_interlaced_bytes = uint64_t(256) << 20;
    // Largest chunk of text or of the private chunk, as stored and (for
    // compressed text) as inflated; a larger stored one refuses the file, a
    // larger inflated one is dropped.  Other ancillary chunks are skipped
    // unread, whatever their size.
    uint32_t max_chunk_bytes = 32u << 20;
    // All text and private chunks held together: once more is held the
    // file is refused.
    uint64_t max_held_bytes = uint64_t(64) << 20;
    // What the compressed text chunks (zTXt, iTXt) together may inflate to,
    // each counted as the most its compressed size can give (1032 bytes a
    // byte, at most max_chunk_bytes): more refuses the file.
    uint64_t max_inflated_bytes = uint64_t(256) << 20;
    // Only the header, the palette and the rows: every ancillary chunk is
    // skipped unread (a second pass over the rows).
    bool rows_only = false;
};

struct PngReaderState;   // libpng's structures and the row buffers

struct PngReader {
    PngInfo info;
    PngMetadata meta;    // the chunks before the image data; png_reader_finish adds those after it
    std::string error;   // after a failure: what was wrong, without the file name
    std::string lost;    // what converting the rows to the chosen format drops ("" when nothing)
    // Types of the ancillary chunks left out because they describe the
    // PNG's pixels as stored (hIST, unknown chunks not safe to copy), each
    // once, in file order.
    std::vector<std::string> left_out;
    std::unique_ptr<PngReaderState> state;
    PngReader();
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// Reads the signature and every chunk up to the image data into info and
// meta.  Text and kept chunks are moved out of libpng's structures into
// meta as each next chunk begins, so each is held once (libpng holds the
// chunk it is reading, inflated, at most twice more).  The stream stays owned by the caller and must stay open until
// the reader is done.  false with error set when the file is no PNG, is damaged or is beyond the limits.
bool png_reader_open(PngReader& reader, FILE* in, const PngLimits& limits = {});

// The row format nothing is lost in (apart from 16-bit samples): palette
// pictures index8; grey without a colour key grey8; RGB without a colour key
// rgb8; everything with alpha (an alpha channel or tRNS) rgba8.
PngRowFormat png_natural_format(const PngInfo& info);

// Chooses the row format and prepares the rows (an interlaced picture is
// decoded here, within max_interlaced_bytes).  index8 is for palette
// pictures and grey8 for grey ones only (grey8 drops their alpha); rgb8
// and rgba8 take every picture (rgb8 drops alpha).  Sets lost when the
// conversion drops something: 16-bit samples, alpha.  false with error set
// on failure or a format the picture cannot give.
bool png_reader_start(PngReader& reader, PngRowFormat format);

// The next row, top to bottom: width x png_row_format_bytes(format) bytes.
bool png_reader_row(PngReader& reader, uint8_t* row);

// After the last row: reads the chunks behind the image data (the end of
// the file, text and time often stand there) into meta and checks that the
// data ended well.  false with error set when it did not.
bool png_reader_finish(PngReader& reader);
