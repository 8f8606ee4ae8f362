// Colour reduction: the histogram, the median cut's splits, the palette and
// lookup it leaves, and the row conversion with and without dithering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "qlx2gif/color_reduction.h"
#include "tests/support/qlx_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the colour reduction through hand-made histograms and generated photo rows, and compares
// the results with worked numbers or with slower, plainer code kept here. Colours are 15-bit cell
// numbers, five bits each for red, green and blue. One array, color_lookup, carries the data
// through the stages: count_colors fills it with counts, median_cut reads those to make boxes, and
// fill_palette or reduce_histogram replaces them with palette entries for row_to_indices. A test
// that needs the counts later must therefore copy them before the palette is made. Dithering adds
// entries to the same array while rows are converted.
uint32_t cell(uint32_t r, uint32_t g, uint32_t b) { return (r << 10) | (g << 5) | b; }

// A row of 16-bit little-endian pixels.
Bytes row_of(const std::vector<uint16_t>& pixels) {
    // The low byte goes first whatever the host's byte order, because the row is built by shifting
    // and not by copying memory.
    Bytes row;
    for (uint16_t p : pixels) row.insert(row.end(), {uint8_t(p), uint8_t(p >> 8)});
    return row;
}

// Each colour becomes one flat row of n pixels, so a count passes through count_colors as a real
// row would and is subject to the same limit of 65535.
std::unique_ptr<ColorReduction> histogram_of(const std::map<uint32_t, uint32_t>& counts) {
    auto cr = color_reduction_create();
    for (const auto& [c, n] : counts) {
        const Bytes row = row_of(std::vector<uint16_t>(n, uint16_t(c)));
        count_colors(*cr, row.data(), n);
    }
    return cr;
}

// A comparable copy of a ColorBox: pixel count and inclusive bounds per axis in the order red,
// green, blue. The volume is left out, so tests check it separately.
struct Box {
    uint32_t count;
    uint16_t lo[3], hi[3];
    bool operator==(const Box& o) const {
        return count == o.count && std::equal(lo, lo + 3, o.lo) && std::equal(hi, hi + 3, o.hi);
    }
};

// Box numbers are also palette entry numbers, which is why the list begins at REDUCED_FIRST and
// not at 0. The order is kept, so comparing two lists also checks the order in which boxes were
// made.
std::vector<Box> boxes_of(const ColorReduction& cr, uint32_t from = REDUCED_FIRST) {
    std::vector<Box> out;
    for (uint32_t i = from; i < cr.box_count; ++i) {
        const ColorBox& b = cr.boxes[i];
        out.push_back({b.count,
                       {b.bounds.lo[0], b.bounds.lo[1], b.bounds.lo[2]},
                       {b.bounds.hi[0], b.bounds.hi[1], b.bounds.hi[2]}});
    }
    return out;
}

// The cut written as plain recursion over a copy of the histogram.
struct ReferenceCut {
    // Must hold counts, so it is filled before any call that turns color_lookup into palette
    // entries.
    std::vector<uint32_t> cells;
    uint32_t max_level;
    std::vector<Box> boxes;

    // Tightens the box to the cells that have pixels. The search starts from inverted bounds, low
    // 31 and high 0, so the first cell found sets both. An empty box returns false and keeps its
    // bounds.
    bool shrink(Box& b) const {
        Box f{0, {31, 31, 31}, {0, 0, 0}};
        bool any = false;
        for (uint32_t r = b.lo[0]; r <= b.hi[0]; ++r)
            for (uint32_t g = b.lo[1]; g <= b.hi[1]; ++g)
                for (uint32_t bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    if (!cells[cell(r, g, bl)]) continue;
                    any = true;
                    const uint32_t v[3] = {r, g, bl};
                    for (int a = 0; a < 3; ++a) {
                        f.lo[a] = uint16_t(std::min<uint32_t>(f.lo[a], v[a]));
                        f.hi[a] = uint16_t(std::max<uint32_t>(f.hi[a], v[a]));
                    }
                }
        if (any) std::copy(f.lo, f.lo + 3, b.lo), std::copy(f.hi, f.hi + 3, b.hi);
        return any;
    }
    uint32_t sum(const Box& b) const {
        uint32_t s = 0;
        for (uint32_t r = b.lo[0]; r <= b.hi[0]; ++r)
            for (uint32_t g = b.lo[1]; g <= b.hi[1]; ++g)
                for (uint32_t bl = b.lo[2]; bl <= b.hi[2]; ++bl) s += cells[cell(r, g, bl)];
        return s;
    }
    // Emits boxes depth first, lower half before upper half, which is the order median_cut must
    // reproduce. The count of the entered box must equal the sum of its cells; then the running
    // sum is sure to pass half and the loop ends in a split.
    void cut(Box entered, uint32_t level) {
        Box b = entered;
        if (!shrink(b)) return;
        const int d[3] = {b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]};
        // A box of a single cell cannot be split, so a branch may end before max_level and give
        // fewer than 2^max_level boxes.
        if (level == max_level || d[0] + d[1] + d[2] == 0) {
            boxes.push_back(b);
            return;
        }
        int axis = 0;
        // The strict comparison leaves a tie with the earlier axis: red before green before blue.
        for (int a = 1; a < 3; ++a)
            if (d[a] > d[axis]) axis = a;
        const uint32_t half = b.count / 2;
        uint32_t s = 0;
        for (uint32_t p = b.lo[axis]; p <= b.hi[axis]; ++p) {
            Box plane = b;
            plane.lo[axis] = plane.hi[axis] = uint16_t(p);
            const uint32_t prev = s;
            s += sum(plane);
            // Strictly more than half is needed. With 5 and 5 pixels half is 5, so the first plane
            // does not stop the scan.
            if (s <= half) continue;
            uint32_t split = p, lower = s;
            // Takes the plane before p when its sum is nearer to half. Counts 4, 3, 3 give half 5
            // and sums 4, then 7: the distances are 1 and 2, so the split falls after the first
            // plane with 4 pixels below it. On equal distances p itself stays in the lower half.
            if (half - prev < s - half && p != b.lo[axis]) split = p - 1, lower = prev;
            Box low = b;
            low.hi[axis] = uint16_t(split);
            low.count = lower;
            cut(low, level + 1);
            if (split < entered.hi[axis]) {
                // The upper half starts from the bounds as entered, not the shrunk ones. The extra
                // cells are empty, so the count still fits and the next shrink removes them.
                Box up = entered;
                up.lo[axis] = uint16_t(split + 1);
                up.count = entered.count - lower;
                cut(up, level + 1);
            }
            return;
        }
    }
};

}   // namespace

TEST(ColorHistogram, CountsStopAt65535) {
    auto cr = histogram_of({{cell(1, 2, 3), 70000}, {cell(4, 5, 6), 3}});
    EXPECT_EQ(cr->color_lookup[cell(1, 2, 3)], 65535);
    EXPECT_EQ(cr->color_lookup[cell(4, 5, 6)], 3);
    // The total grows only by what the cells take in: 65535 + 3, not 70003.
    EXPECT_EQ(cr->total, 65538u);
    // The attribute bit is not part of the colour.
    const Bytes row = row_of({uint16_t(0x8000 | cell(4, 5, 6))});
    count_colors(*cr, row.data(), 1);
    EXPECT_EQ(cr->color_lookup[cell(4, 5, 6)], 4);
    EXPECT_EQ(cr->total, 65539u);
}

// Rows of one colour are counted and converted at once; the counts, the
// limit and the indices are those of counting pixel by pixel.
TEST(ColorHistogram, FlatRowsCountAsEveryPixel) {
    const uint16_t c = uint16_t(cell(3, 9, 27));
    struct Case {
        // Names the way the row departs from, or keeps to, a single colour; it is shown when a
        // check fails.
        const char* name;
        uint16_t already;   // the cell's count before the row
        std::vector<uint16_t> row;
    };
    const Case cases[] = {
        {"flat", 0, std::vector<uint16_t>(500, c)},
        {"flatReachingTheLimit", 65530, std::vector<uint16_t>(10, c)},
        {"flatAtTheLimit", 65535, std::vector<uint16_t>(3, c)},
        {"attributeBitsDiffer", 0, {c, uint16_t(c | 0x8000), c, c}},
        {"lastPixelDiffers", 0, {c, c, c, uint16_t(c + 1)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes row = row_of(k.row);
        const uint32_t width = uint32_t(k.row.size());
        auto whole = color_reduction_create();
        auto single = color_reduction_create();
        // Only the cell is preset, not the total, so the totals compared below are what each way
        // of counting added. For 65530 and ten pixels the cell must stop at 65535 in both.
        whole->color_lookup[c] = single->color_lookup[c] = k.already;
        count_colors(*whole, row.data(), width);
        // Width 1 makes each call see one pixel, so no shortcut for flat rows can hide a
        // difference.
        for (uint32_t x = 0; x < width; ++x) count_colors(*single, row.data() + 2 * x, 1);
        EXPECT_EQ(whole->total, single->total);
        EXPECT_EQ(whole->color_lookup[c], single->color_lookup[c]);
        EXPECT_EQ(whole->color_lookup[c + 1], single->color_lookup[c + 1]);
        // As a lookup: every pixel gets its cell's entry.
        whole->color_lookup[c] = 77;
        whole->color_lookup[c + 1] = 78;
        // One byte more than the row needs, to show that a conversion of a whole row at once does
        // not write past its width.
        Bytes indices(width + 1, 0xEE);
        row_to_indices(*whole, nullptr, row.data(), indices.data(), width, 0);
        for (uint32_t x = 0; x < width; ++x) EXPECT_EQ(indices[x], k.row[x] == uint16_t(c + 1) ? 78 : 77) << x;
        EXPECT_EQ(indices[width], 0xEE);
    }
}

TEST(ColorHistogram, CutLevels) {
    // The expected level is the whole part of the base-2 logarithm: 240 lies between 128 and 256
    // and gives 7. For 100000 that would be 16, but the result stops at 9.
    const std::pair<uint32_t, uint32_t> cases[] = {{240, 7}, {256, 8}, {1, 0}, {2, 1}, {3, 1}, {100000, 9}};
    for (const auto& [count, levels] : cases) EXPECT_EQ(cut_levels(count), levels) << count;
}

TEST(MedianCut, SplitExamples) {
    struct Case {
        const char* what;
        std::map<uint32_t, uint32_t> counts;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"split before the plane that passes half",
         {{cell(3, 0, 0), 10}, {cell(20, 0, 0), 1000}},
         {{10, {3, 0, 0}, {3, 0, 0}}, {1000, {20, 0, 0}, {20, 0, 0}}}},
        {"split at the axis minimum",
         {{cell(3, 7, 7), 600}, {cell(4, 7, 7), 400}},
         {{600, {3, 7, 7}, {3, 7, 7}}, {400, {4, 7, 7}, {4, 7, 7}}}},
        {"longest axis first, green before blue on a tie",
         {{cell(5, 2, 9), 5}, {cell(5, 9, 2), 5}},
         {{5, {5, 2, 9}, {5, 2, 9}}, {5, {5, 9, 2}, {5, 9, 2}}}},
        {"the nearer plane wins",
         {{cell(0, 0, 0), 4}, {cell(0, 0, 1), 3}, {cell(0, 0, 2), 3}},
         {{4, {0, 0, 0}, {0, 0, 0}}, {6, {0, 0, 1}, {0, 0, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cr = histogram_of(c.counts);
        // Starting at level 0 with a limit of 1 allows exactly one split, so each case shows a
        // single decision. In the first case half is 505; the sum is 10 up to red 19 and 1010 at
        // red 20, and 495 is less than 505, so the split falls after 19.
        median_cut(*cr, CellBox{}, cr->total, 0, 1);
        EXPECT_EQ(boxes_of(*cr), c.boxes);
        // The first box is one cell in all four cases. In the first case this holds only after
        // shrinking, since the split left it red 3 to 19.
        EXPECT_EQ(cr->boxes[REDUCED_FIRST].volume, 1);
    }
}

// Checks the boxes, their counts and their order against ReferenceCut on histograms too large to
// work out by hand.
TEST(MedianCut, MatchesRecursionOnPhotoColours) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Bytes px = fixture::photo_pixels(160, 120, 2, seed);
        auto cr = color_reduction_create();
        count_colors(*cr, px.data(), 160 * 120);
        ReferenceCut ref;
        ref.cells.assign(cr->color_lookup.get(), cr->color_lookup.get() + COLOR_CELLS);
        for (uint32_t levels : {7u, 3u}) {
            ref.max_level = levels;
            ref.boxes.clear();
            ref.cut(Box{cr->total, {0, 0, 0}, {31, 31, 31}}, 0);
            // median_cut adds boxes after those already there, so the count is set back before
            // each run. The histogram is reused as it is, because the cut only reads it.
            cr->box_count = REDUCED_FIRST;
            median_cut(*cr, CellBox{}, cr->total, 0, levels);
            EXPECT_EQ(boxes_of(*cr), ref.boxes);
            EXPECT_LE(ref.boxes.size(), size_t(1) << levels);
            // More than 2^(levels - 1) boxes can only come about if some branch reached the last
            // level, so the limit itself is exercised: 65 to 128 boxes for 7 levels, 5 to 8 for 3.
            EXPECT_GT(ref.boxes.size(), size_t(1) << (levels - 1));
        }
    }
}

TEST(FillPalette, SplitsTheLargestBoxAndMovesTheLastIntoItsPlace) {
    auto cr = histogram_of(
        {{cell(0, 0, 0), 100}, {cell(1, 0, 0), 100}, {cell(10, 0, 0), 50}, {cell(20, 0, 0), 50}, {cell(30, 0, 0), 50}});
    cr->max_level = 1;
    // Of 350 pixels half is 175. The sums are 100 at red 0 and 200 at red 1, and 200 is nearer, so
    // the split comes after red 1.
    median_cut(*cr, CellBox{}, cr->total, 0, 1);
    ASSERT_EQ(boxes_of(*cr), (std::vector<Box>{{200, {0, 0, 0}, {1, 0, 0}}, {150, {10, 0, 0}, {30, 0, 0}}}));
    Bytes palette(768, 0xEE);
    // A third entry needs one more split. The box with 150 pixels is taken, not the one with 200,
    // as it spans 21 cells against 2. Its half is 75 and the sums 50 and 100 are equally near, so
    // red 20 stays below. The upper part, made last, moves into place 17 and the lower part is 18.
    // The mean reds 0.5, 30 and 15 give 0, 240 and 120.
    fill_palette(*cr, palette.data(), REDUCED_FIRST, 3);
    EXPECT_EQ(
        boxes_of(*cr),
        (std::vector<Box>{{200, {0, 0, 0}, {1, 0, 0}}, {50, {30, 0, 0}, {30, 0, 0}}, {100, {10, 0, 0}, {20, 0, 0}}}));
    // Means truncated to a cell, then times 8.
    EXPECT_EQ(Bytes(palette.begin() + 48, palette.begin() + 57), (Bytes{0, 0, 0, 240, 0, 0, 120, 0, 0}));
    EXPECT_EQ(palette[47], 0xEE);   // entries below the first are not touched
    EXPECT_EQ(palette[57], 0xEE);
    // From here the array holds palette entries where it held counts before.
    const uint16_t* lookup = cr->color_lookup.get();
    EXPECT_EQ(lookup[cell(0, 0, 0)], 16);
    EXPECT_EQ(lookup[cell(1, 0, 0)], 16);
    EXPECT_EQ(lookup[cell(15, 0, 0)], 18);   // empty cells inside a box take its entry
    EXPECT_EQ(lookup[cell(30, 0, 0)], 17);
    EXPECT_EQ(lookup[cell(25, 0, 0)], 0);   // outside every box
}

TEST(ReduceColors, FewColoursGetAnEntryEach) {
    struct Case {
        const char* what;
        std::vector<uint32_t> colors;
        uint32_t boxes;
    };
    std::vector<uint32_t> many, exact;
    for (uint32_t i = 0; i < 240; ++i) exact.push_back(cell(i % 32, (i * 7) % 32, i / 8));
    // Red and green repeat together only after 31 * 29 = 899 steps. The last colour, i = 899,
    // meets the first there but has blue 15 instead of 0, so all 900 differ.
    for (uint32_t i = 0; i < 900; ++i) many.push_back(cell(i % 31, (i * 13) % 29, (i * 5) % 32));
    const Case cases[] = {
        {"one colour", {cell(9, 17, 25)}, 1},
        {"five colours", {cell(0, 0, 0), cell(31, 31, 31), cell(3, 4, 5), cell(3, 4, 6), cell(20, 1, 30)}, 5},
        {"240 colours", exact, 240},
        {"900 colours", many, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<uint32_t, uint32_t> counts;
        // Uneven counts from 1 to 5 make a weighted mean differ from a plain one.
        for (size_t i = 0; i < c.colors.size(); ++i) counts[c.colors[i]] += 1 + uint32_t(i % 5);
        ASSERT_EQ(counts.size(), c.colors.size());
        auto cr = histogram_of(counts);
        // Copied now because reduce_histogram overwrites the counts, and the means below are
        // computed from them.
        const std::vector<uint32_t> hist(cr->color_lookup.get(), cr->color_lookup.get() + COLOR_CELLS);
        Bytes palette(768, 0);
        EXPECT_EQ(reduce_histogram(*cr, palette.data()), c.boxes);
        // The first 16 entries, 48 bytes, are the fixed colours; the made ones start after them.
        EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 48), Bytes(&FIXED_PALETTE[0][0], &FIXED_PALETTE[0][0] + 48));
        const uint16_t* lookup = cr->color_lookup.get();
        std::set<uint32_t> used;
        for (const auto& [color, n] : counts) {
            const uint32_t e = lookup[color];
            ASSERT_GE(e, REDUCED_FIRST);
            ASSERT_LT(e, REDUCED_FIRST + c.boxes);
            used.insert(e);
            if (c.boxes == c.colors.size()) {
                // One box per colour: the entry is the colour itself.
                EXPECT_EQ(palette[3 * e], ((color >> 10) & 31) * 8);
                EXPECT_EQ(palette[3 * e + 1], ((color >> 5) & 31) * 8);
                EXPECT_EQ(palette[3 * e + 2], (color & 31) * 8);
            }
        }
        // No entry is wasted: each one made is the lookup result of at least one colour present.
        EXPECT_EQ(used.size(), c.boxes);
        // Every entry is the count-weighted mean of its colours, truncated.
        for (uint32_t e = REDUCED_FIRST; e < REDUCED_FIRST + c.boxes; ++e) {
            uint64_t n = 0, s[3] = {0, 0, 0};
            for (uint32_t k = 0; k < COLOR_CELLS; ++k) {
                // Empty cells inside a box also carry its entry, but their count of 0 adds nothing
                // to the sums.
                if (lookup[k] != e) continue;
                n += hist[k];
                s[0] += uint64_t(hist[k]) * (k >> 10);
                s[1] += uint64_t(hist[k]) * ((k >> 5) & 31);
                s[2] += uint64_t(hist[k]) * (k & 31);
            }
            ASSERT_GT(n, 0u) << e;
            // The division comes first, so the mean is cut to a whole cell before it is scaled:
            // 15.9 becomes 15 and then 120.
            for (int a = 0; a < 3; ++a) EXPECT_EQ(palette[3 * e + a], s[a] / n * 8) << e;
        }
    }
}

TEST(ReduceColors, PhotoColoursFillAll240Entries) {
    const Bytes px = fixture::photo_pixels(200, 150, 2, 4);
    auto cr = color_reduction_create();
    count_colors(*cr, px.data(), 200 * 150);
    std::vector<uint32_t> hist(cr->color_lookup.get(), cr->color_lookup.get() + COLOR_CELLS);
    Bytes palette(768, 0);
    ASSERT_EQ(reduce_histogram(*cr, palette.data()), 240u);
    // The boxes are disjoint and hold every colour of the picture.
    std::vector<int> owner(COLOR_CELLS, 0);
    // Counts for each cell how many boxes cover it, from the bounds alone and independently of the
    // lookup.
    for (uint32_t b = REDUCED_FIRST; b < cr->box_count; ++b) {
        const CellBox& box = cr->boxes[b].bounds;
        for (uint32_t r = box.lo[0]; r <= box.hi[0]; ++r)
            for (uint32_t g = box.lo[1]; g <= box.hi[1]; ++g)
                for (uint32_t bl = box.lo[2]; bl <= box.hi[2]; ++bl) ++owner[cell(r, g, bl)];
    }
    for (uint32_t k = 0; k < COLOR_CELLS; ++k) {
        ASSERT_LE(owner[k], 1) << k;
        if (hist[k]) {
            ASSERT_EQ(owner[k], 1) << k;
        }
        // This also covers cells without pixels: being inside a box is enough to have an entry.
        if (owner[k]) {
            ASSERT_GE(cr->color_lookup[k], REDUCED_FIRST);
        }
    }
    Bytes indices(200);
    for (uint32_t y = 0; y < 150; ++y) {
        row_to_indices(*cr, nullptr, px.data() + 400 * y, indices.data(), 200, y);
        for (uint32_t x = 0; x < 200; ++x) {
            // Rows are 400 bytes, two per pixel. The mask drops the attribute bit, which is not
            // part of the cell number.
            const uint32_t c = uint32_t(px[400 * y + 2 * x] | (px[400 * y + 2 * x + 1] << 8)) & 0x7FFF;
            ASSERT_EQ(indices[x], cr->color_lookup[c]);
        }
    }
}

namespace {

// A lookup and palette set by hand for the dither cases.
struct DitherCase {
    std::unique_ptr<ColorReduction> cr = color_reduction_create();
    Bytes palette = Bytes(768, 0);
    Dither dither;
    // Sets full 8-bit channel values, not cells, so an entry need not be a multiple of 8.
    void entry(uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
        palette[3 * i] = r;
        palette[3 * i + 1] = g;
        palette[3 * i + 2] = b;
    }
    // Rows of one case must be converted in order from row 0, since the Dither member carries the
    // error from one row to the next.
    Bytes convert(const std::vector<uint16_t>& pixels, uint32_t row_number, bool dithered = true) {
        const Bytes row = row_of(pixels);
        Bytes out(pixels.size());
        row_to_indices(*cr, dithered ? &dither : nullptr, row.data(), out.data(), uint32_t(pixels.size()), row_number);
        return out;
    }
};

}   // namespace

TEST(Dither, SpreadsTheErrorRightAndDown) {
    DitherCase d;
    d.entry(16, 0, 0, 0);
    d.entry(17, 248, 248, 248);
    d.cr->color_lookup[cell(16, 16, 16)] = 17;
    // The entry range is 16 up to but not including 18, so the search chooses between black and
    // near white only.
    ASSERT_EQ(dither_start(d.dither, d.palette.data(), 5, 16, 18), GifFailure::ok);
    const std::vector<uint16_t> grey(5, uint16_t(cell(16, 16, 16)));
    EXPECT_EQ(d.convert(grey, 0), (Bytes{17, 17, 17, 17, 17}));   // row 0 by lookup
    // The grey is 128. Pixel 1 takes 248 by lookup, an error of -120, which pulls pixel 2 down to
    // cell 10, nearer to black. Its error is positive and lifts pixel 3 to cell 20, nearer to 248.
    // The first and last pixels stay with the lookup.
    EXPECT_EQ(d.convert(grey, 1), (Bytes{17, 17, 16, 17, 17}));
    // The searched colours are kept in the lookup.
    EXPECT_EQ(d.cr->color_lookup[cell(10, 10, 10)], 16);
    EXPECT_EQ(d.cr->color_lookup[cell(20, 20, 20)], 17);
    // The same pixels give another pattern because row 1 left its error behind. The two 16s come
    // from cells 11 and 9, and the 17 between them from cell 23.
    EXPECT_EQ(d.convert(grey, 2), (Bytes{17, 16, 17, 16, 17}));
    EXPECT_EQ(d.cr->color_lookup[cell(11, 11, 11)], 16);
    EXPECT_EQ(d.cr->color_lookup[cell(23, 23, 23)], 17);
    EXPECT_EQ(d.cr->color_lookup[cell(9, 9, 9)], 16);
}

// The single entry makes every index 16, so the outcome shows only in which cell the dithering
// looked up and filled.
TEST(Dither, AValueAbove250TruncatesEveryChannel) {
    for (uint8_t red : std::initializer_list<uint8_t>{240, 248}) {
        SCOPED_TRACE(int(red));
        DitherCase d;
        d.entry(16, red, 85, 96);
        // This cell is 248, 96, 96 in 8-bit values. Against the entry's green of 85 the error is
        // 11, of which 4 passes to the right and makes the next green 100, or 12.5 cells.
        d.cr->color_lookup[cell(31, 12, 12)] = 16;
        ASSERT_EQ(dither_start(d.dither, d.palette.data(), 4, 16, 17), GifFailure::ok);
        const std::vector<uint16_t> row(4, uint16_t(cell(31, 12, 12)));
        d.convert(row, 0);
        EXPECT_EQ(d.convert(row, 1), (Bytes{16, 16, 16, 16}));
        // Pixel 1 passes its error on: red 248 + 3 = 251 for entry red 240
        // (truncating: green 100 is cell 12), 248 for red 248 (rounding: 13).
        EXPECT_EQ(d.cr->color_lookup[cell(31, 13, 12)], red == 240 ? 0 : 16);
    }
}

TEST(Dither, EdgesAndNarrowRowsAreNotDithered) {
    const Bytes px = fixture::photo_pixels(64, 40, 2, 9);
    // Widths 1 and 2 consist of edge pixels only, so dithering must change nothing there; 64 has
    // an interior.
    for (uint32_t width : {1u, 2u, 64u}) {
        SCOPED_TRACE(width);
        auto plain = color_reduction_create();
        // Two separate reductions of the same counts are needed because dithering writes searched
        // cells into its lookup, which must not reach the plain conversion.
        auto dithered = color_reduction_create();
        for (uint32_t y = 0; y < 40; ++y) {
            // The step is always 128 bytes, a full row of 64 pixels; narrower widths use the left
            // columns.
            count_colors(*plain, px.data() + 128 * y, width);
            count_colors(*dithered, px.data() + 128 * y, width);
        }
        Bytes palette(768), palette2(768);
        const uint32_t boxes = reduce_histogram(*plain, palette.data());
        reduce_histogram(*dithered, palette2.data());
        Dither d;
        ASSERT_EQ(dither_start(d, palette2.data(), width, REDUCED_FIRST, REDUCED_FIRST + boxes), GifFailure::ok);
        Bytes a(width), b(width);
        uint32_t differing = 0;
        for (uint32_t y = 0; y < 40; ++y) {
            row_to_indices(*plain, nullptr, px.data() + 128 * y, a.data(), width, y);
            row_to_indices(*dithered, &d, px.data() + 128 * y, b.data(), width, y);
            if (y == 0 || width <= 2) {
                ASSERT_EQ(a, b) << "row " << y;
            }
            EXPECT_EQ(a[0], b[0]);
            EXPECT_EQ(a[width - 1], b[width - 1]);
            for (uint32_t x = 0; x < width; ++x) {
                ASSERT_GE(b[x], REDUCED_FIRST);
                ASSERT_LT(b[x], REDUCED_FIRST + boxes);
                differing += a[x] != b[x];
            }
        }
        if (width > 2) {
            // Without this, a dither that did nothing would pass the checks above.
            EXPECT_GT(differing, 0u);
        }
    }
}

TEST(Dither, SearchStaysWithinTheMadeEntries) {
    // Two entries made; the entries after them are black and would be the
    // nearest to the dark values the error produces.
    DitherCase d;
    d.entry(16, 248, 0, 0);
    d.entry(17, 0, 248, 0);
    d.cr->color_lookup[cell(1, 1, 1)] = 16;
    ASSERT_EQ(dither_start(d.dither, d.palette.data(), 6, 16, 18), GifFailure::ok);
    const std::vector<uint16_t> row(6, uint16_t(cell(1, 1, 1)));
    d.convert(row, 0);
    const Bytes out = d.convert(row, 1);
    // Pixel 1 takes red 248 for a red of 8, so its error of -240 drives the next red below 0, to
    // cell 0. Green and blue become 11, cell 1. Of the two made entries green is then nearer than
    // red, though black would be nearer still, so pixel 2 is 17.
    EXPECT_EQ(out, (Bytes{16, 16, 17, 16, 17, 16}));
    EXPECT_EQ(d.cr->color_lookup[cell(0, 1, 1)], 17);
}
