// Writing PNG files with libpng from 8-bit rows, with the ancillary chunks
// of png_image.h (all of them before the image data); the image data is
// compressed on several threads (png_deflate.h).  libpng's errors end at
// this boundary as a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

struct PngWriterState;

struct PngWriter {
    std::string error;   // after a failure: what went wrong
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
// image data as their type needs.
bool png_writer_open(PngWriter& writer, FILE* out, const PngInfo& info, const PngMetadata& meta,
                     const PngWriteOptions& options = {});

// The next row, top to bottom: index8, grey8, rgb8 or rgba8 to match the
// colour type.
bool png_writer_row(PngWriter& writer, const uint8_t* row);

// After the last row: the end of the image data and IEND.  The caller
// flushes and commits the stream.
bool png_writer_finish(PngWriter& writer);
