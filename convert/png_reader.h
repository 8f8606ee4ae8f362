// Reading PNG files with libpng: every colour type and bit depth, the
// ancillary chunks of png_image.h, rows handed out one at a time as 8-bit
// samples.  libpng's errors end at this boundary as a failure value;
// nothing is thrown or jumped past it.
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

// Every failure of the reader, X(name, text), once: the enum's values and
// their texts come from this list.  Each "%s" of a text stands for the
// next of the reader's details.
#define PNG_READ_ERROR_LIST(X)                                                                    \
    X(ok, "")                                                                                     \
    X(not_png, "not a PNG file (no PNG signature)")                                               \
    X(out_of_memory, "out of memory")                                                             \
    /* details: libpng's message, or the reader's own raised on libpng's error path (a limit */   \
    /* passed, the data cut short) */                                                             \
    X(libpng, "%s")                                                                               \
    /* libpng failed without a message */                                                         \
    X(damaged, "damaged PNG data")                                                                \
    /* details: width, height, the largest width and height */                                    \
    X(too_large, "its size %s x %s is larger than the limit of %s x %s pixels")                   \
    X(no_palette, "palette picture without PLTE")                                                 \
    X(not_ready, "reader not ready")                                                              \
    X(wrong_format, "the picture cannot be read in that row format")                              \
    /* details: the bytes it takes, the limit */                                                  \
    X(interlaced_too_large, "interlaced picture too large to decode (%s bytes, the limit is %s)") \
    X(interlaced_out_of_memory, "out of memory for the interlaced picture")                       \
    X(row_layout, "unexpected row layout")                                                        \
    X(no_more_rows, "no more rows")                                                               \
    X(rows_left, "rows left unread")

#define QLX_PNG_READ_NAME(name, text) name,
enum class PngReadError : uint8_t { PNG_READ_ERROR_LIST(QLX_PNG_READ_NAME) };

// The text of a failure, with a "%s" for each detail.
const char* png_read_strerror(PngReadError error);

struct PngReaderState;   // libpng's structures and the row buffers

struct PngReader {
    PngInfo info;
    PngMetadata meta;                        // the chunks before the image data; png_reader_finish adds those after it
    PngReadError error = PngReadError::ok;   // after a failure: what was wrong
    std::vector<std::string> details;        // and the values its text takes
    std::string lost;                        // what converting the rows to the chosen format drops ("" when nothing)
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
// the reader is done.  The failure (also in reader.error, its details in
// reader.details) when the file is no PNG, is damaged or is beyond the
// limits; every call below returns ok or its failure the same way.
PngReadError png_reader_open(PngReader& reader, FILE* in, const PngLimits& limits = {});

// The row format nothing is lost in (apart from 16-bit samples): palette
// pictures index8; grey without a colour key grey8; RGB without a colour key
// rgb8; everything with alpha (an alpha channel or tRNS) rgba8.
PngRowFormat png_natural_format(const PngInfo& info);

// Chooses the row format and prepares the rows (an interlaced picture is
// decoded here, within max_interlaced_bytes).  index8 is for palette
// pictures and grey8 for grey ones only (grey8 drops their alpha); rgb8
// and rgba8 take every picture (rgb8 drops alpha).  Sets lost when the
// conversion drops something: 16-bit samples, alpha.  A failure also for a
// format the picture cannot give.
PngReadError png_reader_start(PngReader& reader, PngRowFormat format);

// The next row, top to bottom: width x png_row_format_bytes(format) bytes.
PngReadError png_reader_row(PngReader& reader, uint8_t* row);

// After the last row: reads the chunks behind the image data (the end of
// the file, text and time often stand there) into meta and checks that the
// data ended well.
PngReadError png_reader_finish(PngReader& reader);
