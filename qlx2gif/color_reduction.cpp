// The colour histogram, the median cut, the palette and the row conversion.
#include "qlx2gif/color_reduction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/pixel_kind.h"
#include "lib/scan_line_io.h"

// Turns 16-bit pixels into indices of a 256-entry palette. Rows are first counted into a histogram
// of 32768 colour cells; its non-empty cells are then cut into boxes, and a box's position in the
// box array is its palette entry. fill_palette averages the boxes and overwrites the counts with
// those entries in the same array, so counting and cutting come before it and row conversion after
// it. Conversion looks cells up there; with dithering it also stores search results in it and
// carries colour error from one row to the next.
const uint8_t FIXED_PALETTE[FIXED_COLORS][3] = {
    {0, 0, 0},     {0, 0, 168},     {0, 168, 0},    {0, 168, 168},   {168, 0, 0},   {168, 0, 168},
    {168, 84, 0},  {168, 168, 168}, {84, 84, 84},   {84, 84, 252},   {84, 252, 84}, {84, 252, 252},
    {252, 84, 84}, {252, 84, 252},  {252, 252, 84}, {252, 252, 252},
};

namespace {

enum Axis : int { RED = 0, GREEN = 1, BLUE = 2, NO_AXIS = -1 };

// Five bits per axis, red on top: (1, 2, 3) gives 1024 + 64 + 3 = 1091. Arguments must be 0 to 31,
// or they spill into the neighbouring axis.
inline uint32_t cell_of(uint32_t r, uint32_t g, uint32_t b) { return (r << 10) | (g << 5) | b; }

// The shift is 10, 5 or 0 for red, green or blue: the green of 1091 is (1091 >> 5) & 31 = 2.
inline uint32_t axis_of(uint32_t cell, int axis) { return (cell >> (10 - 5 * axis)) & 31u; }

// Appends the non-empty cells of box to out, skipping lines of 32 empty cells
// a word at a time.
void gather_cells(const uint16_t* cells, const CellBox& box, std::vector<uint16_t>& out) {
    for (uint32_t r = box.lo[RED]; r <= box.hi[RED]; ++r) {
        for (uint32_t g = box.lo[GREEN]; g <= box.hi[GREEN]; ++g) {
            const uint16_t* line = cells + cell_of(r, g, 0);
            uint64_t words[8];
            std::memcpy(words, line, sizeof words);
            // The eight words span the line's 32 blue values whatever the box's blue range, so a
            // line that passes may still hold nothing inside the box; hence the test per cell
            // below.
            if ((words[0] | words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7]) == 0) continue;
            for (uint32_t b = box.lo[BLUE]; b <= box.hi[BLUE]; ++b)
                if (line[b] != 0) out.push_back(uint16_t(cell_of(r, g, b)));
        }
    }
}

// Shrinks box to the smallest box holding the n cells of list (all inside
// it); false when there are none (the box is then left as it was).
bool shrink_box(const uint16_t* list, uint32_t n, CellBox& box) {
    if (n == 0) return false;
    CellBox found;
    // The ends start inverted, so the first cell sets both.
    for (int a = 0; a < 3; ++a) {
        found.lo[a] = 31;
        found.hi[a] = 0;
    }
    for (uint32_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            const uint16_t v = uint16_t(axis_of(list[i], a));
            if (v < found.lo[a]) found.lo[a] = v;
            if (v > found.hi[a]) found.hi[a] = v;
        }
    box = found;
    return true;
}

void append_box(ColorReduction& cr, const CellBox& box, uint32_t count, uint32_t cells_first, uint32_t cells_end) {
    if (cr.box_count >= MAX_COLOR_BOXES) return;
    ColorBox& cb = cr.boxes[cr.box_count++];
    cb.count = count;
    cb.cells_first = cells_first;
    cb.cells_end = cells_end;
    const int32_t volume = int32_t(box.hi[RED] - box.lo[RED] + 1) * (box.hi[GREEN] - box.lo[GREEN] + 1) *
                           (box.hi[BLUE] - box.lo[BLUE] + 1);
    cb.volume = int16_t(volume);
    cb.bounds = box;
}

// One level of the cut: the box as entered, and the split waiting for its
// upper part.
struct CutLevel {
    // The box before shrinking; the upper part is rebuilt from it with its low end at split + 1.
    CellBox entered;
    uint32_t count = 0;
    uint16_t split = 0;
    // Pixels in the lower part; the upper part has count - lower.
    uint32_t lower = 0;
    int pending = NO_AXIS;
    uint32_t cells_split = 0, cells_end = 0;   // where the upper part's cells start and end
};

}   // namespace

std::unique_ptr<ColorReduction> color_reduction_create() {
    std::unique_ptr<ColorReduction> cr(new (std::nothrow) ColorReduction);
    if (!cr) return nullptr;
    // The trailing () zeroes the cells, which counting needs because it adds to them.
    cr->color_lookup.reset(new (std::nothrow) uint16_t[COLOR_CELLS]());
    if (!cr->color_lookup) return nullptr;
    return cr;
}

uint32_t cut_levels(uint32_t count) {
    uint32_t levels = 0;
    // 240 goes to 120, 60, 30, 15, 7, 3 and 1, seven halvings, so the first cut makes at most 128
    // boxes.
    while (count > 1 && levels < MAX_CUT_LEVEL) {
        count /= 2;
        ++levels;
    }
    return levels;
}

namespace {

// Whether every pixel of the row is the first one (a flat row, as a picture
// whose data ended early gives); such a row is counted or converted at once.
bool row_is_flat(const uint8_t* row, uint32_t width) {
    // Comparing the row with itself one pixel further on tests each pixel against its successor.
    // The width test comes first because width - 1 would wrap at 0.
    return width > 1 && std::memcmp(row, row + 2, 2 * size_t(width - 1)) == 0;
}

}   // namespace

void count_colors(ColorReduction& cr, const uint8_t* row, uint32_t width) {
    uint16_t* cells = cr.color_lookup.get();
    if (row_is_flat(row, width)) {
        uint16_t& cell = cells[pixel_cell(pixel_at(row, 0))];
        // A cell stops at its limit: at 65000, a flat row of 1000 adds 535. The total grows by the
        // same amount and so stays the sum of the cells, which the cut relies on to find its
        // halves.
        const uint32_t added = std::min<uint32_t>(width, CELL_COUNT_LIMIT - cell);
        cell = uint16_t(cell + added);
        cr.total += added;
        return;
    }
    uint32_t added = 0;
    for (uint32_t x = 0; x < width; ++x) {
        uint16_t& cell = cells[pixel_cell(pixel_at(row, x))];
        if (cell != CELL_COUNT_LIMIT) {
            ++cell;
            ++added;
        }
    }
    cr.total += added;
}

namespace {

// The cut of median_cut over a box whose non-empty cells are
// cr.box_cells[cells_first, cells_end); each split partitions them.
void cut_box(ColorReduction& cr, const CellBox& start, uint32_t start_count, uint32_t cells_first, uint32_t cells_end,
             uint32_t start_level, uint32_t max_level) {
    const uint16_t* cells = cr.color_lookup.get();
    uint16_t* list = cr.box_cells.data();
    if (max_level > MAX_CUT_LEVEL) max_level = MAX_CUT_LEVEL;
    if (start_level > max_level) start_level = max_level;
    // Stands in for recursion, one slot per level: the lower part is followed down at once while
    // the upper part waits in its slot.
    CutLevel stack[MAX_CUT_LEVEL + 1];
    CellBox box = start;
    uint32_t count = start_count;
    uint32_t level = start_level;
    uint32_t first = cells_first, end = cells_end;
    for (;;) {
        // Enter box at level.
        stack[level] = CutLevel{box, count, 0, 0, NO_AXIS, 0, 0};
        const bool filled = shrink_box(list + first, end - first, box);
        const uint32_t dr = box.hi[RED] - box.lo[RED];
        const uint32_t dg = box.hi[GREEN] - box.lo[GREEN];
        const uint32_t db = box.hi[BLUE] - box.lo[BLUE];
        // A box of a single cell cannot be split and ends here early, so fewer boxes than the
        // levels allow may come out.
        if (level == max_level || dr + dg + db == 0) {
            append_box(cr, box, count, first, end);
        } else if (filled) {
            // The longest side is cut; ties go to red, then green.
            const int axis = dr >= dg && dr >= db ? RED : (dg >= db ? GREEN : BLUE);
            uint32_t planes[32] = {};   // pixels per value on axis
            for (uint32_t i = first; i < end; ++i) planes[axis_of(list[i], axis)] += cells[list[i]];
            const uint32_t half = count / 2;
            uint32_t s = 0, prev = 0;
            bool found = false;
            for (uint32_t p = box.lo[axis]; p <= box.hi[axis]; ++p) {
                prev = s;
                s += planes[p];
                if (s <= half) continue;
                CutLevel& here = stack[level];
                // The split falls on the side of the crossing plane that brings the lower part
                // nearer to half. Planes of 40, 30 and 30 pixels have half 50 and cross from 40 to
                // 70; 10 < 20, so the lower part stops before that plane with 40. Planes of 20, 40
                // and 40 cross from 20 to 60, and the plane stays in. The first plane is kept
                // regardless, or the lower part would be empty.
                if (half - prev < s - half && p != box.lo[axis]) {
                    here.split = uint16_t(p - 1);
                    here.lower = prev;
                } else {
                    here.split = uint16_t(p);
                    here.lower = s;
                }
                here.pending = axis;
                found = true;
                break;
            }
            if (found) {
                CutLevel& here = stack[level];
                const uint32_t split = here.split;
                // Reorders the run in place, lower part first, so both parts are again unbroken
                // runs of the list and first still holds for the lower one.
                here.cells_split = uint32_t(
                    std::partition(list + first, list + end, [&](uint16_t c) { return axis_of(c, axis) <= split; }) -
                    list);
                here.cells_end = end;
                box.hi[axis] = here.split;
                count = here.lower;
                end = here.cells_split;
                ++level;
                continue;
            }
        }
        // Return to the nearest level whose upper part is still to be cut.
        bool resumed = false;
        while (level > start_level && !resumed) {
            --level;
            CutLevel& up = stack[level];
            if (up.pending == NO_AXIS) continue;
            const int axis = up.pending;
            // Cleared before the upper part is entered, so the next return passes over this level
            // instead of cutting that part again.
            up.pending = NO_AXIS;
            if (up.split < up.entered.hi[axis]) {
                box = up.entered;
                box.lo[axis] = uint16_t(up.split + 1);
                count = up.count - up.lower;
                first = up.cells_split;
                end = up.cells_end;
                ++level;
                resumed = true;
            }
        }
        if (!resumed) return;
    }
}

}   // namespace

void median_cut(ColorReduction& cr, const CellBox& start, uint32_t start_count, uint32_t start_level,
                uint32_t max_level) {
    // The new run goes after the cells already listed, so the positions held by earlier boxes stay
    // valid.
    const uint32_t first = uint32_t(cr.box_cells.size());
    gather_cells(cr.color_lookup.get(), start, cr.box_cells);
    cut_box(cr, start, start_count, first, uint32_t(cr.box_cells.size()), start_level, max_level);
}

void fill_palette(ColorReduction& cr, uint8_t* palette, uint32_t first, uint32_t count) {
    const uint32_t end = first + count < MAX_COLOR_BOXES ? first + count : MAX_COLOR_BOXES - 1;
    const uint32_t m = cr.max_level;
    // With m at 0 the start level m - 1 below would wrap; with no boxes there is nothing to pick.
    while (cr.box_count < end && cr.box_count > first && m > 0) {
        uint32_t pick = first;
        for (uint32_t b = first + 1; b < cr.box_count; ++b)
            if (cr.boxes[b].volume > cr.boxes[pick].volume) pick = b;
        if (cr.boxes[pick].volume <= 1) break;
        const uint32_t before = cr.box_count;
        const ColorBox picked = cr.boxes[pick];
        // One level of cutting gives two parts, which share out the picked box's own run of cells.
        cut_box(cr, picked.bounds, picked.count, picked.cells_first, picked.cells_end, m - 1, m);
        if (cr.box_count != before + 2) {   // nothing to split after all
            cr.box_count = before;
            break;
        }
        // One part takes the picked box's slot, leaving no gap in the entries. From 255 boxes, the
        // parts land in slots 255 and 256, the spare, and the count drops back to 256.
        cr.boxes[pick] = cr.boxes[cr.box_count - 1];
        --cr.box_count;
    }

    uint16_t* cells = cr.color_lookup.get();
    const uint16_t* list = cr.box_cells.data();
    for (uint32_t b = first; b < cr.box_count; ++b) {
        const ColorBox& cb = cr.boxes[b];
        // The mean over the box's non-empty cells (64-bit sums: a huge
        // picture of one colour would overflow 32 bits), then every cell
        // of the box, empty or not, becomes its entry.
        uint64_t n = 0, sum[3] = {0, 0, 0};
        // The counts must be read before the fill below replaces them; boxes do not overlap, so
        // later boxes still find theirs. Three pixels of red 10 and one of red 15 average 45 / 4 =
        // 11.
        for (uint32_t i = cb.cells_first; i < cb.cells_end; ++i) {
            const uint64_t pixels = cells[list[i]];
            n += pixels;
            for (int a = 0; a < 3; ++a) sum[a] += pixels * axis_of(list[i], a);
        }
        const CellBox& box = cb.bounds;
        for (uint32_t r = box.lo[RED]; r <= box.hi[RED]; ++r)
            for (uint32_t g = box.lo[GREEN]; g <= box.hi[GREEN]; ++g)
                std::fill(cells + cell_of(r, g, box.lo[BLUE]), cells + cell_of(r, g, box.hi[BLUE]) + 1, uint16_t(b));
        for (int a = 0; a < 3; ++a) palette[3 * b + a] = n == 0 ? 0 : widen5_by_8(uint32_t(sum[a] / n));
    }
}

uint32_t reduce_histogram(ColorReduction& cr, uint8_t* palette) {
    std::memcpy(palette, FIXED_PALETTE, sizeof FIXED_PALETTE);
    cr.max_level = cut_levels(REDUCED_COUNT);
    cr.box_count = REDUCED_FIRST;
    // median_cut appends to this list, so cells of an earlier run must go first.
    cr.box_cells.clear();
    median_cut(cr, CellBox{}, cr.total, 0, cr.max_level);
    fill_palette(cr, palette, REDUCED_FIRST, REDUCED_COUNT);
    return cr.box_count - REDUCED_FIRST;
}

GifFailure reduce_colors(FILE* in, const ImageHeader& header, uint8_t* palette, RowIndex& rows,
                         std::unique_ptr<ColorReduction>& cr, uint32_t& made) {
    const uint32_t width = header.width, height = header.height;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(bytes_per_pixel(header)) * width + 4]);
    cr = color_reduction_create();
    if (!line || !cr) return GifFailure::no_memory;
    if (const GifFailure f = row_index_create(rows, height); f != GifFailure::ok) return f;
    fseeko(in, off_t(image_data_offset(header)), SEEK_SET);
    PacketCarry carry;
    for (uint32_t y = 0; y < height; ++y) {
        // Position and carry are recorded before the read moves them on, so they describe the
        // start of this row.
        row_index_record(rows, display_row(header, y, height), uint64_t(ftello(in)), carry);
        read_scan_pixels(in, header, line.get(), carry, width, 2 * width);
        count_colors(*cr, line.get(), width);
    }
    made = reduce_histogram(*cr, palette);
    return GifFailure::ok;
}

GifFailure dither_start(Dither& d, const uint8_t* palette, uint32_t width, uint32_t first, uint32_t end) {
    d.width = width;
    d.first = first;
    d.end = end > 256 ? 256 : end;
    for (uint32_t i = 0; i < 256; ++i)
        for (int a = 0; a < 3; ++a) d.channel[a][i] = palette[3 * i + a];
    for (int a = 0; a < 3; ++a) {
        d.work[a].reset(new (std::nothrow) int16_t[width + 1]());
        d.error[a].reset(new (std::nothrow) int16_t[width + 1]());
        if (!d.work[a] || !d.error[a]) return GifFailure::no_memory;
    }
    return GifFailure::ok;
}

namespace {

// The entry nearest to (r, g, b) by the sum of the channel distances; the
// first of equals wins.
uint32_t nearest_entry(const Dither& d, int r, int g, int b) {
    uint32_t best = d.first;
    // Above the largest possible distance, 3 * 255 = 765, so the first entry tried is taken.
    int best_distance = 1 << 30;
    for (uint32_t i = d.first; i < d.end; ++i) {
        const int distance =
            std::abs(r - d.channel[RED][i]) + std::abs(g - d.channel[GREEN][i]) + std::abs(b - d.channel[BLUE][i]);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

inline int clamp_channel(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void dither_row(ColorReduction& cr, Dither& d, const uint8_t* row, uint8_t* indices, uint32_t width) {
    uint16_t* cells = cr.color_lookup.get();
    int16_t* work[3] = {d.work[RED].get(), d.work[GREEN].get(), d.work[BLUE].get()};
    int16_t* error[3] = {d.error[RED].get(), d.error[GREEN].get(), d.error[BLUE].get()};
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t p = pixel_at(row, x);
        const Rgb555 c = split_rgb555(p);
        work[RED][x] = int16_t(widen5_by_8(c.red) + error[RED][x]);
        work[GREEN][x] = int16_t(widen5_by_8(c.green) + error[GREEN][x]);
        work[BLUE][x] = int16_t(widen5_by_8(c.blue) + error[BLUE][x]);
    }
    // Cleared once the error has gone into work, because the loop below gathers the next row's
    // error in the same arrays.
    for (int a = 0; a < 3; ++a) std::memset(error[a], 0, sizeof(int16_t) * (width + 1));

    // The two end pixels go by plain lookup and pass on no error, which keeps x - 1 and x + 1
    // below inside the row.
    indices[0] = uint8_t(cells[pixel_cell(pixel_at(row, 0))]);
    if (width < 2) return;
    indices[width - 1] = uint8_t(cells[pixel_cell(pixel_at(row, width - 1))]);
    for (uint32_t x = 1; x + 1 < width; ++x) {
        int v[3];
        for (int a = 0; a < 3; ++a) v[a] = clamp_channel(work[a][x]);
        // Adding 4 rounds to the nearest cell: 13 gives 17 >> 3 = 2 instead of 1. But 252 + 4 =
        // 256 would give 32, past five bits, so one channel above 250 turns rounding off for all
        // three.
        const bool rounded = v[RED] <= 250 && v[GREEN] <= 250 && v[BLUE] <= 250;
        const int add = rounded ? 4 : 0;
        const uint32_t cell =
            cell_of(uint32_t(v[RED] + add) >> 3, uint32_t(v[GREEN] + add) >> 3, uint32_t(v[BLUE] + add) >> 3);
        uint32_t entry = cells[cell];
        // Computed entries start at 16, so 0 marks a cell without an entry. The result is stored,
        // and later pixels of that cell reuse it even where their exact colour differs.
        if (entry == 0) {
            entry = nearest_entry(d, v[RED], v[GREEN], v[BLUE]);
            cells[cell] = uint16_t(entry);
        }
        entry &= 0xFF;
        indices[x] = uint8_t(entry);
        for (int a = 0; a < 3; ++a) {
            // Measured from the clamped value, so any excess outside 0 to 255 is not passed on. An
            // error of 20 sends 7 right, 7 below and 1 to each lower diagonal; division drops
            // fractions.
            const int e = v[a] - d.channel[a][entry];
            work[a][x + 1] = int16_t(work[a][x + 1] + (6 * e) / 16);
            error[a][x - 1] = int16_t(error[a][x - 1] + e / 16);
            error[a][x] = int16_t(error[a][x] + (6 * e) / 16);
            error[a][x + 1] = int16_t(error[a][x + 1] + e / 16);
        }
    }
}

}   // namespace

void row_to_indices(ColorReduction& cr, Dither* dither, const uint8_t* row, uint8_t* indices, uint32_t width,
                    uint32_t row_number) {
    // dither_row writes its first index unchecked and works in buffers sized by dither->width,
    // hence the width tests; a row failing them is converted by lookup.
    if (dither && row_number > 0 && width > 0 && dither->width >= width) {
        dither_row(cr, *dither, row, indices, width);
        return;
    }
    const uint16_t* cells = cr.color_lookup.get();
    if (row_is_flat(row, width)) {
        std::memset(indices, uint8_t(cells[pixel_cell(pixel_at(row, 0))]), width);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) indices[x] = uint8_t(cells[pixel_cell(pixel_at(row, x))]);
}
