// Writing PNG files with libpng from 8-bit rows, with the ancillary chunks
// of png_image.h (all of them before the image data); the image data is
// compressed on several threads (png_deflate.h).  libpng's errors end at
// this boundary as a failure value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "convert/png_image.h"

// The compression level PNG files are written with: libdeflate's level 4
// gave smaller files than 6 to 9 on photo-like pictures, at three quarters
// of the time of 6 (bench/README.md).
inline constexpr int PNG_DEFAULT_LEVEL = 4;

struct PngWriteOptions {
    int level = PNG_DEFAULT_LEVEL;   // 0 (stored) to 12 (png_deflate.h)
    // Row filter of grey and true-colour rows: true for each row's own
    // choice among the five filters, false for none (colour-mapped rows are
    // never filtered).
    bool adaptive_filter = true;
    unsigned threads = 0;   // compressing threads; 0: png_deflate_threads()
};

// Every failure of the writer, X(name, text), once: the enum's values and
// their texts come from this list.  Each "%s" of a text stands for the
// next of the writer's details.
#define PNG_WRITE_ERROR_LIST(X)                             \
    X(ok, "")                                               \
    X(no_pixels, "a PNG needs at least one row and column") \
    X(bad_layout, "unsupported PNG layout")                 \
    X(bad_palette, "palette of 1 to 256 entries needed")    \
    /* details: the keyword */                              \
    X(bad_keyword, "bad text keyword \"%s\"")               \
    X(out_of_memory, "out of memory")                       \
    /* details: libpng's message */                         \
    X(libpng, "%s")                                         \
    X(cannot_compress, "cannot compress the image data")    \
    X(not_ready, "writer not ready")                        \
    X(too_many_rows, "too many rows")                       \
    X(rows_missing, "rows missing")

#define QLX_PNG_WRITE_NAME(name, text) name,
enum class PngWriteError : uint8_t { PNG_WRITE_ERROR_LIST(QLX_PNG_WRITE_NAME) };

// The text of a failure, with a "%s" for each detail.
const char* png_write_strerror(PngWriteError error);

struct PngWriterState;

struct PngWriter {
    PngWriteError error = PngWriteError::ok;   // after a failure: what went wrong
    std::vector<std::string> details;          // and the values its text takes
    std::unique_ptr<PngWriterState> state;
    PngWriter();
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
};

// Writes the signature, the header and every chunk of meta to out (owned by
// the caller).  info: width and height (1 or more), colour grey, palette
// (info.palette: 1 to 256 entries; tRNS is written for entries whose alpha
// is not 255), rgb or rgba; 8-bit samples, not interlaced.  Text chunks are
// tEXt, or zTXt when compressed, iTXt when international or when the text
// has bytes Latin-1 cannot hold as given (which the caller marks).  The
// chunks of meta.chunks are written as they are, before PLTE or before the
// image data as their type needs.  ok, or the failure (also in
// writer.error, its details in writer.details); the calls below the same.
PngWriteError png_writer_open(PngWriter& writer, FILE* out, const PngInfo& info, const PngMetadata& meta,
                              const PngWriteOptions& options = {});

// The next row, top to bottom: index8, grey8, rgb8 or rgba8 to match the
// colour type.
PngWriteError png_writer_row(PngWriter& writer, const uint8_t* row);

// After the last row: the end of the image data and IEND.  The caller
// flushes and commits the stream.
PngWriteError png_writer_finish(PngWriter& writer);
