// 16-bit colour to a 256-entry palette: the colour histogram, the median cut,
// the palette and lookup it leaves, and the row conversion with or without
// error-diffusion dithering.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "lib/header.h"
#include "qlx2gif/gif_failure.h"
#include "qlx2gif/row_index.h"

inline constexpr uint32_t COLOR_CELLS = 32768;     // 15-bit colours, r * 1024 + g * 32 + b
inline constexpr uint32_t FIXED_COLORS = 16;       // palette entries 0 to 15
inline constexpr uint32_t REDUCED_FIRST = 16;      // the computed colours' first entry
inline constexpr uint32_t REDUCED_COUNT = 240;     // and their number
inline constexpr uint32_t MAX_COLOR_BOXES = 257;   // indexed by palette entry, one spare
inline constexpr uint32_t MAX_CUT_LEVEL = 9;
inline constexpr uint16_t CELL_COUNT_LIMIT = 65535;

// The standard EGA/VGA colours that open every reduced palette (red, green, blue).
extern const uint8_t FIXED_PALETTE[FIXED_COLORS][3];

// A box of colour cells: the axis ranges are inclusive, 0 to 31.
struct CellBox {
    uint16_t lo[3] = {0, 0, 0};   // red, green, blue
    uint16_t hi[3] = {31, 31, 31};
};

struct ColorBox {
    uint32_t count = 0;   // pixels in the box
    int16_t volume = 0;   // cells the box spans
    CellBox bounds;
    uint32_t cells_first = 0, cells_end = 0;   // its non-empty cells in ColorReduction::box_cells
};

// The histogram, which becomes the colour lookup, and the boxes of the cut.
struct ColorReduction {
    // A pixel count per cell (stopping at CELL_COUNT_LIMIT) until the palette
    // is filled; then the palette entry of the cell's box, or 0 for a cell
    // inside no box whose entry has not been searched for yet.
    std::unique_ptr<uint16_t[]> color_lookup;
    ColorBox boxes[MAX_COLOR_BOXES];
    // The non-empty cells the cut works on, each box's run of them together,
    // so that splitting a box costs what its colours cost, not its volume.
    std::vector<uint16_t> box_cells;
    uint32_t box_count = REDUCED_FIRST;   // where the next box goes
    uint32_t max_level = 0;
    uint32_t total = 0;   // pixels counted into the histogram
};

// An empty histogram (all cells 0).  nullptr when memory is short.
std::unique_ptr<ColorReduction> color_reduction_create();

// Halvings of count until it is 1, at most MAX_CUT_LEVEL (7 for 240).
uint32_t cut_levels(uint32_t count);

// The 15-bit cell of a 16-bit pixel (attribute bit dropped).
inline uint32_t pixel_cell(uint16_t pixel) { return pixel & 0x7FFFu; }
inline uint16_t pixel_at(const uint8_t* row, uint32_t x) { return get_le16(row + 2 * size_t(x)); }

// Counts one row of 16-bit little-endian pixels into the histogram.
void count_colors(ColorReduction& cr, const uint8_t* row, uint32_t width);

// Cuts one box (its cells counted in the histogram) down to level max_level,
// entering it at `level`, and appends the boxes it ends in.  The box's
// non-empty cells are looked up once; the splits then go over those alone.
void median_cut(ColorReduction& cr, const CellBox& box, uint32_t count, uint32_t level, uint32_t max_level);

// Splits the largest boxes until first + count exist (or none can be split),
// computes each box's mean colour into the palette (768 bytes, red, green,
// blue per entry) and turns the histogram into the colour lookup.
void fill_palette(ColorReduction& cr, uint8_t* palette, uint32_t first, uint32_t count);

// The whole reduction after the histogram: the fixed colours, the cut of the
// colour cube, the palette.  Returns the number of boxes made.
uint32_t reduce_histogram(ColorReduction& cr, uint8_t* palette);

// The reduction of a 16-bit picture (image type 2 or 10, depth 15 or 16,
// with pixels): reads its image data once, counting the colours and
// recording where each row starts in `rows`, then cuts the colours into
// boxes and fills the palette and cr's lookup, with the number of computed
// entries (1 to 240) in made.  ok or no_memory.
GifFailure reduce_colors(FILE* in, const ImageHeader& header, uint8_t* palette, RowIndex& rows,
                         std::unique_ptr<ColorReduction>& cr, uint32_t& made);

// Error-diffusion state of one image.
struct Dither {
    uint32_t width = 0;
    uint32_t first = REDUCED_FIRST;   // entries the search may choose: first to end - 1
    uint32_t end = REDUCED_FIRST + REDUCED_COUNT;
    uint8_t channel[3][256] = {};          // the palette's red, green and blue
    std::unique_ptr<int16_t[]> work[3];    // this row's values, width + 1 each
    std::unique_ptr<int16_t[]> error[3];   // the error passed on to the next row
};

// Sets up dithering over the palette entries first to end - 1; ok or
// no_memory.
GifFailure dither_start(Dither& d, const uint8_t* palette, uint32_t width, uint32_t first, uint32_t end);

// Converts one row of 16-bit pixels into palette indices: by lookup, or with
// dither (not null) by error diffusion from row 1 on.
void row_to_indices(ColorReduction& cr, Dither* dither, const uint8_t* row, uint8_t* indices, uint32_t width,
                    uint32_t row_number);
