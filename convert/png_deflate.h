// The image data of a PNG file: rows filtered (each row's filter chosen by
// the sum of its residues) and compressed on several threads into one zlib
// stream, which comes out in order, in pieces the size of an IDAT chunk.
// The bytes are the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The rows are compressed in stripes of about this many filtered bytes (a
// number of rows that depends only on the row size), each on a thread of
// its own.
inline constexpr size_t PNG_STRIPE_BYTES = 1024 * 1024;

struct PngDeflateOptions {
    int level = 4;                 // libdeflate's 0 (stored) to 12 (smallest, slowest)
    unsigned threads = 0;          // 0: png_deflate_threads()
    bool adaptive_filter = true;   // false: every row unfiltered (colour-mapped pictures)
    size_t stripe_bytes = PNG_STRIPE_BYTES;
};

// The zlib stream's bytes, in order, in pieces of PNG_IDAT_BYTES (the last
// one shorter).  false stops the writing.
using PngDataSink = bool (*)(void* context, const uint8_t* data, size_t size);

inline constexpr size_t PNG_IDAT_BYTES = 128 * 1024;

// The number of threads a conversion uses: QLX_THREADS when it holds a
// number of 1 or more (read at each call), else the usable cores.
unsigned png_deflate_threads();

// The rows of one stripe of stripe_bytes for rows of row_bytes bytes.
uint32_t png_stripe_rows(size_t row_bytes, size_t stripe_bytes = PNG_STRIPE_BYTES);

// One row with its filter: out gets the filter type byte and row_bytes
// residues.  previous is the row above (zeros for the first row).  With
// adaptive, the filter of the five whose residues, as signed bytes, have the
// smallest sum of magnitudes (the first such); else filter 0.
void png_filter_row(const uint8_t* row, const uint8_t* previous, size_t row_bytes, uint32_t pixel_bytes, bool adaptive,
                    uint8_t* out);

struct PngDeflateState;

struct PngDeflate {
    std::unique_ptr<PngDeflateState> state;
    PngDeflate();
    ~PngDeflate();   // stops and joins the threads
    PngDeflate(const PngDeflate&) = delete;
    PngDeflate& operator=(const PngDeflate&) = delete;
};

enum class PngDeflateResult { ok, no_memory, sink_refused, not_ready };

// Starts the stream for `height` rows of row_bytes bytes (pixel_bytes each
// pixel, 1 to 8).
PngDeflateResult png_deflate_start(PngDeflate& d, size_t row_bytes, uint32_t pixel_bytes, uint32_t height,
                                   const PngDeflateOptions& options, PngDataSink sink, void* context);

// The next row, top to bottom.
PngDeflateResult png_deflate_row(PngDeflate& d, const uint8_t* row);

// After the last row: the rest of the stream, its checksum included.
PngDeflateResult png_deflate_finish(PngDeflate& d);
