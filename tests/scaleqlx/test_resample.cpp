// The resampling engine over lines in memory: step maps, nearest neighbour,
// interpolation and box averages along each axis for every pixel size,
// against the worked examples and against a whole-picture reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scaleqlx/resample.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<Bytes>;

// Builds a step map and returns the positions it marks. The buffer has one entry more than the
// larger size and is filled with 0x55, so a write to the spare entry or an entry left unset shows
// up as a failure.
std::vector<uint32_t> marks_of(uint32_t old_size, uint32_t new_size) {
    const uint32_t hi = std::max(old_size, new_size);
    std::vector<uint8_t> map(hi + 1, 0x55);
    build_step_map(map.data(), old_size, new_size);
    EXPECT_EQ(map[hi], 0x55) << "the spare entry is not part of the map";
    std::vector<uint32_t> marks;
    for (uint32_t i = 0; i < hi; ++i) {
        EXPECT_LE(map[i], 1);
        if (map[i]) marks.push_back(i);
    }
    return marks;
}

// The marks are positions along the larger of the two sizes. When shrinking they are the old
// positions where a group starts; when growing, the new positions where each old pixel lands.
struct MapCase {
    const char* name;
    uint32_t old_size, new_size;
    std::vector<uint32_t> marks;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class StepMap : public testing::TestWithParam<MapCase> {};

TEST_P(StepMap, Marks) {
    const MapCase& c = GetParam();
    EXPECT_EQ(marks_of(c.old_size, c.new_size), c.marks);
}

// Each mark is a multiple of larger / smaller, truncated: 5 to 2 has the ratio 2.5 and gives 0 and
// 2. The direction makes no difference, which is why 2 to 5 and 5 to 2 share their marks.
INSTANTIATE_TEST_SUITE_P(Cases, StepMap,
                         testing::Values(MapCase{"shrink5to2", 5, 2, {0, 2}}, MapCase{"grow2to5", 2, 5, {0, 2}},
                                         MapCase{"grow2to6", 2, 6, {0, 3}}, MapCase{"equal4", 4, 4, {0, 1, 2, 3}},
                                         MapCase{"grow1to4", 1, 4, {0}}, MapCase{"shrink7to1", 7, 1, {0}},
                                         MapCase{"one", 1, 1, {0}}, MapCase{"grow2to3", 2, 3, {0, 1}},
                                         // 10 / 6 in single precision is just below 5 / 3, so 3 x ratio
                                         // truncates to 4 (in double precision it would be 5).
                                         MapCase{"single6to10", 6, 10, {0, 1, 3, 4, 6, 8}},
                                         MapCase{"single10to6", 10, 6, {0, 1, 3, 4, 6, 8}}),
                         [](const auto& p) { return std::string(p.param.name); });

// The ratio is at least 1, so truncated multiples must not fall on the same position; a merged
// pair would lose a source pixel or an output pixel. The sizes near 65535 test this where the
// ratio is barely above 1 or very large.
TEST(StepMap, AlwaysMarksTheSmallerSizeStartingAtZero) {
    for (uint32_t a = 1; a <= 70; ++a)
        for (uint32_t b = 1; b <= 70; ++b) {
            const auto marks = marks_of(a, b);
            ASSERT_EQ(marks.size(), std::min(a, b)) << a << " -> " << b;
            EXPECT_EQ(marks[0], 0u);
        }
    EXPECT_EQ(marks_of(65535, 1).size(), 1u);
    EXPECT_EQ(marks_of(3, 65535).size(), 3u);
    EXPECT_EQ(marks_of(65534, 65535).size(), 65534u);
}

struct NearestCase {
    const char* name;
    std::string in, out;
};
void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

// Growing repeats each source pixel up to the next mark, so 2 to 5 with marks 0 and 2 turns AB
// into AABBB. Shrinking takes the pixel at each mark, so ABCDE becomes AC.
class MapLineNearest : public testing::TestWithParam<NearestCase> {};

TEST_P(MapLineNearest, Line) {
    const NearestCase& c = GetParam();
    const uint32_t ow = uint32_t(c.in.size()), nw = uint32_t(c.out.size());
    // The map needs room for the larger size plus the spare entry, whichever way the line is
    // scaled.
    std::vector<uint8_t> map(std::max(ow, nw) + 1);
    build_step_map(map.data(), ow, nw);
    // Filled with a character that no case uses, so an output position that was skipped is visible
    // in the comparison.
    std::string out(nw, '?');
    map_line_nearest(map.data(), reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(c.in.data()),
                     ow, nw);
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapLineNearest,
                         testing::Values(NearestCase{"grow2to4", "AB", "AABB"}, NearestCase{"shrink4to2", "ABCD", "AC"},
                                         NearestCase{"grow2to5", "AB", "AABBB"},
                                         NearestCase{"shrink5to2", "ABCDE", "AC"},
                                         NearestCase{"equal", "ABCDE", "ABCDE"}, NearestCase{"grow1to3", "Q", "QQQ"},
                                         NearestCase{"grow6to10", "ABCDEF", "ABBCDDEEFF"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the whole engine over lines in memory ----

struct MemoryIo {
    Lines source;
    size_t next = 0;   // source lines read so far
    Lines written;
    // The default of -1 matches no count of written lines, so no write fails unless a test asks
    // for it.
    int fail_at = -1;   // the write of this index fails
};

// Hands out the source lines strictly in order, once each. The assertion leaves just this
// callback, so the engine carries on with whatever its line buffer held, but the test is already
// marked as failed.
void read_memory(void* context, uint8_t* line) {
    auto& m = *static_cast<MemoryIo*>(context);
    ASSERT_LT(m.next, m.source.size()) << "a source line was read twice or beyond the last";
    std::memcpy(line, m.source[m.next].data(), m.source[m.next].size());
    ++m.next;
}

int32_t write_memory(void* context, const uint8_t* line);

struct Run {
    Lines lines;
    size_t reads = 0;
    ScaleFailure result = ScaleFailure::ok;
};

// The write callback receives a pointer without a length, so the bytes per output line are kept
// here. They must be set before resample_picture runs, for the width and pixel kind of that run.
uint32_t g_out_bytes = 0;

int32_t write_memory(void* context, const uint8_t* line) {
    auto& m = *static_cast<MemoryIo*>(context);
    // Returning 0 reports the failure, where a good write returns its byte count. The refused line
    // is not stored, so the number of stored lines equals the index of the failed write.
    if (int(m.written.size()) == m.fail_at) return 0;
    m.written.emplace_back(line, line + g_out_bytes);
    return int32_t(g_out_bytes);
}

// Runs one picture through a freshly prepared engine and returns the written lines, the number of
// lines read and the result. The old height is the number of source lines, and each of them must
// hold old_width pixels of the given kind.
Run resample(PixelKind kind, const Lines& source, uint32_t old_width, uint32_t new_width, uint32_t new_height,
             int fail_at = -1) {
    Resampler r;
    EXPECT_EQ(resampler_prepare(r, kind, old_width, uint32_t(source.size()), new_width, new_height), ScaleFailure::ok);
    MemoryIo m;
    m.source = source;
    m.fail_at = fail_at;
    // write_memory copies this many bytes from each line it is given, so it has to match the new
    // width before the engine starts.
    g_out_bytes = new_width * pixel_kind_bytes(kind);
    Run run;
    run.result = resample_picture(r, ScanLineIo{&m, read_memory, write_memory});
    run.lines = m.written;
    run.reads = m.next;
    return run;
}

// One 24-bit line from the channel values of its pixels' three bytes.
Bytes line24(std::initializer_list<uint8_t> values) { return Bytes(values); }
// A 24-bit line whose three channels all carry value v per pixel.
Bytes grey24(std::initializer_list<uint8_t> values) {
    Bytes b;
    for (uint8_t v : values) b.insert(b.end(), {v, v, v});
    return b;
}
// Value at step k of a group of g between p and its successor n, truncated: k = 1, g = 2, p = 10,
// n = 21 gives 15.5 and so 15. Keep the arithmetic in this form. Where the exact result is a whole
// number, a rearranged formula can round to just below it and truncate to one less.
uint8_t lerp(uint32_t k, uint32_t g, uint8_t p, uint8_t n) {
    return uint8_t(std::trunc((double(k) / double(g)) * n + (1 - double(k) / double(g)) * p));
}

// The marks are 0 and 2, so each source pixel owns two output pixels. The first group holds 10 and
// the half-way value 15; the last has no right neighbour to move towards and repeats 21.
TEST(ResampleWidth, GrowInterpolatesAndTheLastPixelFillsTheLastGroup) {
    // Channel values 10 and 21 (first byte), 200 and 0, 7 and 7.
    auto run = resample(PixelKind::rgb24, {line24({10, 200, 7, 21, 0, 7})}, 2, 4, 1);
    ASSERT_EQ(run.result, ScaleFailure::ok);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], line24({10, 200, 7, 15, 100, 7, 21, 0, 7, 21, 0, 7}));
}

// The exact thirds between 10 and 250 are 90 and 170, right on the edge of truncation, so the
// expected values come from lerp rather than from literals.
TEST(ResampleWidth, GrowTwoToSixUsesThirds) {
    const uint8_t p = 10, n = 250;
    auto run = resample(PixelKind::rgb24, {grey24({p, n})}, 2, 6, 1);
    EXPECT_EQ(run.lines.at(0), grey24({p, lerp(1, 3, p, n), lerp(2, 3, p, n), n, n, n}));
}

// The first line pairs up as (10 + 20) / 2 = 15 and (30 + 41) / 2 = 35.5, truncated to 35. In the
// second, 3 / 2 gives 1 and 32 / 3 gives 10.
TEST(ResampleWidth, ShrinkAveragesEachGroup) {
    auto run = resample(PixelKind::rgb24, {grey24({10, 20, 30, 41})}, 4, 2, 1);
    EXPECT_EQ(run.lines.at(0), grey24({15, 35}));
    // Groups of 2 and 3 pixels: divisors 2 and 3, truncating.
    run = resample(PixelKind::rgb24, {grey24({1, 2, 10, 10, 12})}, 5, 2, 1);
    EXPECT_EQ(run.lines.at(0), grey24({1, 10}));
}

// From 2 to 3 lines the marks are 0 and 1, which leaves no room for a line in between. From 2 to 4
// the half-way line appears: 20, and 150.5 truncated to 150. Both ways the last output line
// repeats the one before it, and each source line is read once although it serves two groups.
TEST(ResampleHeight, GrowWritesTheLastLineTwice) {
    const Lines two = {grey24({10, 100}), grey24({30, 201})};
    auto run = resample(PixelKind::rgb24, two, 2, 2, 3);
    ASSERT_EQ(run.result, ScaleFailure::ok);
    EXPECT_EQ(run.reads, 2u);
    EXPECT_EQ(run.lines, (Lines{two[0], two[1], two[1]}));

    run = resample(PixelKind::rgb24, two, 2, 2, 4);
    EXPECT_EQ(run.reads, 2u);
    EXPECT_EQ(run.lines, (Lines{two[0], grey24({20, 150}), two[1], two[1]}));
}

// The box is divided once, by 16. Averaging each line first and then the four results would
// truncate twice and could come out lower.
TEST(ResampleHeight, ShrinkAveragesTheBoxOfEveryGroup) {
    // 4 x 4 to 1 x 1: all sixteen pixels per channel.
    Lines four;
    uint32_t sum[3] = {};
    for (int y = 0; y < 4; ++y) {
        Bytes line;
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                // The largest value is 17 * 3 + 5 * 3 + 60 * 2 + 3 = 189, so nothing wraps in a
                // byte and the sums stay comparable.
                const uint8_t v = uint8_t(17 * y + 5 * x + 60 * c + 3);
                line.push_back(v);
                sum[c] += v;
            }
        four.push_back(line);
    }
    auto run = resample(PixelKind::rgb24, four, 4, 1, 1);
    EXPECT_EQ(run.reads, 4u);
    EXPECT_EQ(run.lines, (Lines{line24({uint8_t(sum[0] / 16), uint8_t(sum[1] / 16), uint8_t(sum[2] / 16)})}));
}

// The order shows in the second pixel: 15.5 and 35.5 are truncated to 15 and 35 before they are
// added, and 50 / 2 gives 25.
TEST(ResampleHeight, ShrinkWithGrowingWidthAveragesTheInterpolatedLines) {
    // Each line grows 2 -> 4 first (10 15 21 21 and 30 35 41 41 by channel),
    // then the two are averaged.
    auto run = resample(PixelKind::rgb24, {grey24({10, 21}), grey24({30, 41})}, 2, 4, 1);
    EXPECT_EQ(run.lines, (Lines{grey24({20, 25, 31, 31})}));
}

// Here the lines are interpolated in height first and narrowed afterwards. The half-way line is 20
// and 30 (30.5 truncated), which averages to 25.
TEST(ResampleHeight, GrowWithShrinkingWidthAveragesTheInterpolatedLines) {
    auto run = resample(PixelKind::rgb24, {grey24({10, 20}), grey24({30, 41})}, 2, 1, 4);
    // Lines 0, the half-way line (20, 30), 1, 1; each averaged to one pixel.
    EXPECT_EQ(run.lines, (Lines{grey24({15}), grey24({25}), grey24({35}), grey24({35})}));
}

// The first box adds up to 30,600,000 per channel, more than 24 bits hold; the second to 153,000,
// more than 16 bits hold. A sum kept too narrow would wrap and the result would no longer be 255.
TEST(ResampleBox, SumsHoldBoxesOfAnySize) {
    // 600 x 200 white pixels to one: 120000 values of 255 per channel.
    const Lines white(200, Bytes(600 * 3, 255));
    auto run = resample(PixelKind::rgb24, white, 600, 1, 1);
    EXPECT_EQ(run.lines, (Lines{Bytes{255, 255, 255}}));
    // The same with the width growing, through the sum rows.
    run = resample(PixelKind::rgb24, Lines(600, Bytes(2 * 3, 255)), 2, 3, 1);
    EXPECT_EQ(run.lines, (Lines{Bytes(9, 255)}));
}

// 16-bit words: bit 15 survives copies only.
Bytes words(std::initializer_list<uint16_t> values) {
    Bytes b;
    for (uint16_t v : values) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    return b;
}
// Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4 and the attribute in bit 15. Each
// colour must stay within 0 to 31, since nothing is masked here and a larger value would spill
// into its neighbour.
uint16_t rgb(uint32_t r, uint32_t g, uint32_t b, bool attribute = false) {
    return uint16_t((attribute ? 0x8000 : 0) | (r << 10) | (g << 5) | b);
}

TEST(Resample16, CopiesKeepTheAttributeBitComputedPixelsClearIt) {
    const uint16_t a = rgb(2, 10, 30, true), b = rgb(6, 21, 0, true);
    // The same colours with bit 15 cleared: what a and b become when they pass through the
    // averaging, even over a single pixel.
    const uint16_t a0 = a & 0x7FFF, b0 = b & 0x7FFF;
    // A growing height passes line 0 through the horizontal pass alone: its
    // first and last positions are copies.
    auto run = resample(PixelKind::rgb555, {words({a, b})}, 2, 4, 2);
    EXPECT_EQ(run.lines, (Lines{words({a, rgb(4, 15, 15), b, b}), words({a, rgb(4, 15, 15), b, b})}));
    // A height that does not grow sums the channels: every pixel is computed.
    run = resample(PixelKind::rgb555, {words({a, b})}, 2, 4, 1);
    EXPECT_EQ(run.lines.at(0), words({a0, rgb(4, 15, 15), b0, b0}));
    run = resample(PixelKind::rgb555, {words({a, b})}, 2, 2, 1);
    EXPECT_EQ(run.lines.at(0), words({a0, b0}));
    // Shrinking: channel averages of 5-bit values.
    run = resample(PixelKind::rgb555, {words({rgb(31, 0, 1, true), rgb(0, 31, 2, true)})}, 2, 1, 1);
    EXPECT_EQ(run.lines.at(0), words({rgb(15, 15, 1)}));
    // Height growing with an equal width: averaged over itself, bit cleared.
    run = resample(PixelKind::rgb555, {words({a}), words({b})}, 1, 1, 3);
    EXPECT_EQ(run.lines, (Lines{words({a0}), words({b0}), words({b0})}));
    // Both growing: line 0 copied, the half-way line computed.
    run = resample(PixelKind::rgb555, {words({a}), words({b})}, 1, 2, 4);
    EXPECT_EQ(run.lines, (Lines{words({a, a}), words({rgb(4, 15, 15), rgb(4, 15, 15)}), words({b, b}), words({b, b})}));
}

// No channel is singled out: the fourth byte goes half-way from 40 to 81 and truncates to 60, by
// the same rule as the other three.
TEST(Resample32, TheFourthByteIsResampledLikeTheColours) {
    auto run = resample(PixelKind::rgba32, {Bytes{10, 20, 30, 40, 21, 41, 61, 81}}, 2, 4, 1);
    EXPECT_EQ(run.lines.at(0), (Bytes{10, 20, 30, 40, 15, 30, 45, 60, 21, 41, 61, 81, 21, 41, 61, 81}));
    run = resample(PixelKind::rgba32, {Bytes{10, 20, 30, 40, 21, 41, 61, 81}}, 2, 1, 1);
    EXPECT_EQ(run.lines.at(0), (Bytes{15, 30, 45, 60}));
}

// At equal sizes every box is one pixel and the division is by 1, so the bytes must survive
// exactly. The 16-bit kind does not belong in this loop, because averaging clears its attribute
// bit.
TEST(ResampleEqual, TwentyFourAndThirtyTwoBitPicturesComeOutUnchanged) {
    std::mt19937 rng(3);
    for (PixelKind kind : {PixelKind::rgb24, PixelKind::rgba32}) {
        Lines lines(7, Bytes(9 * pixel_kind_bytes(kind)));
        for (auto& l : lines)
            for (auto& v : l) v = uint8_t(rng());
        EXPECT_EQ(resample(kind, lines, 9, 9, 7).lines, lines);
    }
}

TEST(ResampleMapped, NearestLinesAndPixels) {
    const Lines two = {Bytes{'A', 'B'}, Bytes{'C', 'D'}};
    auto run = resample(PixelKind::mapped, two, 2, 4, 4);
    EXPECT_EQ(run.reads, 2u);
    EXPECT_EQ(run.lines, (Lines{Bytes{'A', 'A', 'B', 'B'}, Bytes{'A', 'A', 'B', 'B'}, Bytes{'C', 'C', 'D', 'D'},
                                Bytes{'C', 'C', 'D', 'D'}}));
    const Lines four = {Bytes{'a', 'b', 'c', 'd'}, Bytes{'e', 'f', 'g', 'h'}, Bytes{'i', 'j', 'k', 'l'},
                        Bytes{'m', 'n', 'o', 'p'}};
    run = resample(PixelKind::mapped, four, 4, 2, 2);
    EXPECT_EQ(run.reads, 4u);   // dropped lines are still read
    EXPECT_EQ(run.lines, (Lines{Bytes{'a', 'c'}, Bytes{'i', 'k'}}));
    // Palette indices are never averaged.
    run = resample(PixelKind::mapped, four, 4, 3, 3);
    EXPECT_EQ(run.lines, (Lines{Bytes{'a', 'b', 'c'}, Bytes{'e', 'f', 'g'}, Bytes{'i', 'j', 'k'}}));
}

// Heights 3, 8 and 20 against 8 source lines cover shrinking, equal and growing, so the failure is
// reported from each direction. Failing the write of index 2 leaves exactly two stored lines.
TEST(ResampleWrite, StopsAtTheFirstFailedWrite) {
    const Lines eight(8, grey24({1, 2, 3, 4}));
    for (PixelKind kind : {PixelKind::mapped, PixelKind::rgb24}) {
        // Both sources are four pixels wide, but a mapped line has one byte per pixel where the
        // 24-bit line has three.
        const Lines source = kind == PixelKind::mapped ? Lines(8, Bytes{1, 2, 3, 4}) : eight;
        for (uint32_t new_height : {3u, 8u, 20u}) {
            SCOPED_TRACE(new_height);
            auto run = resample(kind, source, 4, 5, new_height, 2);
            EXPECT_EQ(run.result, ScaleFailure::write_error);
            EXPECT_EQ(run.lines.size(), 2u);
        }
        // The extra write at the end of a growing height fails too.
        auto run = resample(kind, source, 4, 5, 16, 15);
        EXPECT_EQ(run.result, ScaleFailure::write_error);
    }
}

// ---- a whole-picture reference, written from the definitions ----

using Grid = std::vector<std::vector<std::vector<uint32_t>>>;   // [row][pixel][channel]

// The groups of a map: each mark up to the next.
std::vector<std::pair<uint32_t, uint32_t>> groups_of(uint32_t old_size, uint32_t new_size) {
    // Pairs of first position and one past the last: 5 to 2 gives 0 to 2 and 2 to 5. The marks
    // come from build_step_map itself, so the reference shares the engine's map and cannot reveal
    // an error in it; that is left to the StepMap tests.
    const uint32_t hi = std::max(old_size, new_size);
    auto marks = marks_of(old_size, new_size);
    std::vector<std::pair<uint32_t, uint32_t>> g;
    for (size_t i = 0; i < marks.size(); ++i) g.emplace_back(marks[i], i + 1 < marks.size() ? marks[i + 1] : hi);
    return g;
}

struct RefPixel {
    std::vector<uint32_t> c;
    // Set once a pixel results from arithmetic rather than from a copy. It matters for the 16-bit
    // kind, where encode_row writes the attribute bit of copied pixels and clears it for computed
    // ones.
    bool computed;
};

// Scales one decoded row to nw pixels. A growing width interpolates between neighbours; an equal
// or shrinking width averages groups, so at equal width the values stay the same but every pixel
// counts as computed.
std::vector<RefPixel> ref_horizontal(const std::vector<RefPixel>& in, uint32_t nw) {
    const uint32_t ow = uint32_t(in.size());
    std::vector<RefPixel> out(nw);
    const auto groups = groups_of(ow, nw);
    if (nw > ow) {
        for (uint32_t s = 0; s < ow; ++s) {
            const auto [a, b] = groups[s];
            const uint32_t n = b - a;
            const RefPixel& p = in[s];
            // The last source pixel has no right neighbour and is paired with itself.
            const RefPixel& q = s + 1 < ow ? in[s + 1] : in[s];
            for (uint32_t k = 0; k < n; ++k) {
                // The first position of each group is a copy, and so is the very last pixel of the
                // row. From 2 to 6 the last group covers 3 to 5: 3 and 5 are copies, while 4 is
                // computed from equal ends and loses its attribute bit.
                if (k == 0 || (s + 1 == ow && a + k == nw - 1)) {
                    // The copy brings its computed flag along, so a pixel taken from a line
                    // already interpolated in height still counts as computed.
                    out[a + k] = p;
                    continue;
                }
                out[a + k].computed = true;
                // For 16-bit pixels this also runs over the attribute in channel 3. The result is
                // of no consequence, because encode_row ignores that channel in a computed pixel.
                for (size_t c = 0; c < p.c.size(); ++c)
                    out[a + k].c.push_back(lerp(k, n, uint8_t(p.c[c]), uint8_t(q.c[c])));
            }
        }
        return out;
    }
    for (uint32_t j = 0; j < nw; ++j) {
        const auto [a, b] = groups[j];
        out[j].computed = true;
        out[j].c.assign(in[0].c.size(), 0);
        for (uint32_t x = a; x < b; ++x)
            for (size_t c = 0; c < in[x].c.size(); ++c) out[j].c[c] += in[x].c[c];
        for (auto& v : out[j].c) v /= (b - a);
    }
    return out;
}

struct Picture {
    PixelKind kind;
    uint32_t width;
    std::vector<std::vector<RefPixel>> rows;
    std::vector<uint8_t> attribute;   // 16-bit: the attribute bit of each source pixel, row-major
};

// Splits a line into channels in the order they are stored. A 16-bit word is put together low byte
// first and yields blue, green, red and the attribute, so index 0 is blue.
std::vector<RefPixel> decode_row(PixelKind kind, const Bytes& line) {
    std::vector<RefPixel> row;
    const uint32_t s = pixel_kind_bytes(kind);
    for (size_t x = 0; x * s < line.size(); ++x) {
        RefPixel p{{}, false};
        if (kind == PixelKind::rgb555) {
            const uint32_t v = line[2 * x] | (line[2 * x + 1] << 8);
            p.c = {v & 31, (v >> 5) & 31, (v >> 10) & 31, v >> 15};   // the last only rides along
        } else {
            for (uint32_t c = 0; c < s; ++c) p.c.push_back(line[x * s + c]);
        }
        row.push_back(p);
    }
    return row;
}

// The inverse of decode_row, except that a computed 16-bit pixel gets a zero attribute bit
// whatever its channel 3 holds.
Bytes encode_row(PixelKind kind, const std::vector<RefPixel>& row) {
    Bytes b;
    for (const RefPixel& p : row) {
        if (kind == PixelKind::rgb555) {
            const uint32_t v = (p.computed ? 0 : p.c[3] << 15) | (p.c[2] << 10) | (p.c[1] << 5) | p.c[0];
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        } else {
            for (uint32_t c : p.c) b.push_back(uint8_t(c));
        }
    }
    return b;
}

// Channel arithmetic on whole rows; the 16-bit attribute (channel 3) is
// never part of it.
size_t colour_channels(PixelKind kind) { return kind == PixelKind::rgb555 ? 3 : pixel_kind_bytes(kind); }

// Scales a whole picture held in memory, with the slow but direct method. A growing height
// interpolates lines and then scales each in width; otherwise lines are gathered into boxes. It
// averages channels, so it does not apply to the mapped kind.
Lines reference(PixelKind kind, const Lines& source, uint32_t nw, uint32_t nh) {
    const uint32_t oh = uint32_t(source.size());
    std::vector<std::vector<RefPixel>> rows;
    for (const Bytes& l : source) rows.push_back(decode_row(kind, l));
    const size_t cc = colour_channels(kind);
    Lines out;
    const auto groups = groups_of(oh, nh);
    if (nh > oh) {
        for (uint32_t s = 0; s < oh; ++s) {
            const auto [a, b] = groups[s];
            const bool last = s + 1 == oh;
            const uint32_t g = last ? b - a - 1 : b - a;
            const auto& p = rows[s];
            const auto& q = last ? rows[s] : rows[s + 1];
            for (uint32_t k = 0; k < g; ++k) {
                // Starting from the source line keeps it a plain copy for k = 0, so its attribute
                // bits can still reach the output when the width grows as well.
                std::vector<RefPixel> line = p;
                if (k > 0)
                    for (size_t x = 0; x < line.size(); ++x) {
                        line[x].computed = true;
                        for (size_t c = 0; c < cc; ++c)
                            line[x].c[c] = lerp(k, g, uint8_t(p[x].c[c]), uint8_t(q[x].c[c]));
                    }
                out.push_back(encode_row(kind, ref_horizontal(line, nw)));
            }
        }
        // The final line repeats the one before it, which brings the total to nh. There is one to
        // repeat, because the last group of a growing height spans at least two lines.
        out.push_back(out.back());
        return out;
    }
    const bool width_grows = nw > source[0].size() / pixel_kind_bytes(kind);
    const auto columns = groups_of(uint32_t(source[0].size() / pixel_kind_bytes(kind)), nw);
    for (const auto& [a, b] : groups) {
        // Marked as computed from the start: every pixel made here is an average, even over one
        // line and one pixel, so the attribute bit always comes out as 0.
        std::vector<RefPixel> sum(nw, RefPixel{std::vector<uint32_t>(cc + (kind == PixelKind::rgb555), 0), true});
        for (uint32_t y = a; y < b; ++y) {
            // The two branches truncate at different points. A growing width sums values that
            // interpolation has already truncated; otherwise raw source values are summed and
            // truncated once at the end.
            if (width_grows) {
                // Each line is interpolated first, then the lines are averaged.
                const auto h = ref_horizontal(rows[y], nw);
                for (uint32_t x = 0; x < nw; ++x)
                    for (size_t c = 0; c < cc; ++c) sum[x].c[c] += h[x].c[c];
            } else {
                // One average over the whole box of lines and pixels.
                for (uint32_t x = 0; x < nw; ++x)
                    for (uint32_t sx = columns[x].first; sx < columns[x].second; ++sx)
                        for (size_t c = 0; c < cc; ++c) sum[x].c[c] += rows[y][sx].c[c];
            }
        }
        for (uint32_t x = 0; x < nw; ++x) {
            // The divisor must count what was added: lines alone when the width grows, lines times
            // columns of the box otherwise.
            const uint32_t count = (b - a) * (width_grows ? 1 : columns[x].second - columns[x].first);
            for (size_t c = 0; c < cc; ++c) sum[x].c[c] /= count;
        }
        out.push_back(encode_row(kind, sum));
    }
    return out;
}

struct ShapeCase {
    const char* name;
    uint32_t ow, oh, nw, nh;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ResampleReference : public testing::TestWithParam<ShapeCase> {};

TEST_P(ResampleReference, EveryPixelSize) {
    const ShapeCase& c = GetParam();
    // Seeded from the shape, so a failing case repeats with the same bytes on every run.
    std::mt19937 rng(c.ow * 131 + c.nh);
    for (PixelKind kind : {PixelKind::rgb555, PixelKind::rgb24, PixelKind::rgba32}) {
        SCOPED_TRACE(int(kind));
        Lines source(c.oh, Bytes(c.ow * pixel_kind_bytes(kind)));
        for (auto& l : source)
            for (auto& v : l) v = uint8_t(rng() % 7 < 2 ? 255 : rng());   // some saturated channels
        const auto run = resample(kind, source, c.ow, c.nw, c.nh);
        ASSERT_EQ(run.result, ScaleFailure::ok);
        // Each source line is read exactly once, whether the height grows, shrinks or stays.
        EXPECT_EQ(run.reads, c.oh);
        ASSERT_EQ(run.lines.size(), c.nh);
        const Lines want = reference(kind, source, c.nw, c.nh);
        // Compared line by line so that a failure names the output line where the two results
        // part.
        for (uint32_t y = 0; y < c.nh; ++y) EXPECT_EQ(run.lines[y], want[y]) << "line " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ResampleReference,
                         testing::Values(ShapeCase{"growBoth", 7, 5, 17, 13}, ShapeCase{"shrinkBoth", 23, 19, 6, 4},
                                         ShapeCase{"growWidthShrinkHeight", 5, 21, 12, 4},
                                         ShapeCase{"shrinkWidthGrowHeight", 21, 5, 4, 12},
                                         ShapeCase{"equal", 9, 6, 9, 6}, ShapeCase{"equalWidthGrowHeight", 8, 3, 8, 10},
                                         ShapeCase{"growWidthEqualHeight", 3, 8, 10, 8},
                                         ShapeCase{"toOnePixel", 13, 11, 1, 1}, ShapeCase{"fromOnePixel", 1, 1, 9, 7},
                                         ShapeCase{"oneLine", 30, 1, 11, 5}, ShapeCase{"nearlyEqual", 40, 30, 41, 29},
                                         ShapeCase{"bigRatio", 3, 2, 250, 90}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- data that ends early, and lines that end in zeros ----

// Source lines from memory, of which only the first `present` exist; the
// rest read as zeros.  With tell_end the engine is told once they are used
// up, as the scaler tells it when its file has ended.
struct EndingIo {
    Lines source;
    // Lines from present onwards still have to exist in source, since their size tells read_ending
    // how many bytes to clear.
    size_t present = 0, next = 0;
    bool tell_end = false;
    Lines written;
};

void read_ending(void* context, uint8_t* line) {
    auto& m = *static_cast<EndingIo*>(context);
    ASSERT_LT(m.next, m.source.size());
    if (m.next < m.present)
        std::memcpy(line, m.source[m.next].data(), m.source[m.next].size());
    else
        std::memset(line, 0, m.source[m.next].size());
    ++m.next;
}
int32_t write_ending(void* context, const uint8_t* line) {
    auto& m = *static_cast<EndingIo*>(context);
    m.written.emplace_back(line, line + g_out_bytes);
    return int32_t(g_out_bytes);
}
// True as soon as the last line with data has been handed out, and from the very beginning if
// there is none. Without tell_end it stays false and the engine has to read the zero lines itself.
bool ending_ended(void* context) {
    auto& m = *static_cast<EndingIo*>(context);
    return m.tell_end && m.next >= m.present;
}

struct EndCase {
    const char* name;
    uint32_t ow, oh, nw, nh;
    uint32_t present;   // source lines that hold data
    uint32_t tail;      // of those, the last one's pixels from here on are zeros (ow: none)
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ResampleEnded : public testing::TestWithParam<EndCase> {};

// The lines after the end are taken as zeros without being read, and the
// zeros at the end of the last line are not summed: the output is the same
// as from the whole picture with those zeros in it, and every kind agrees
// with the reference.
TEST_P(ResampleEnded, SameAsTheZerosRead) {
    const EndCase& c = GetParam();
    std::mt19937 rng(c.ow * 7 + c.nh);
    for (PixelKind kind : {PixelKind::mapped, PixelKind::rgb555, PixelKind::rgb24, PixelKind::rgba32}) {
        SCOPED_TRACE(int(kind));
        const uint32_t s = pixel_kind_bytes(kind);
        Lines source(c.oh, Bytes(c.ow * s, 0));
        // Data bytes are forced odd and so cannot be zero. The run of zeros therefore starts
        // exactly at tail in the last line with data, not earlier by chance.
        for (uint32_t y = 0; y < c.present; ++y)
            for (size_t i = 0; i < source[y].size(); ++i)
                if (y + 1 < c.present || i < size_t(c.tail) * s) source[y][i] = uint8_t(rng() | 1);
        // This test drives the engine directly rather than through resample, so the output line
        // length has to be set here.
        g_out_bytes = c.nw * s;
        Lines outputs[2];
        size_t reads[2] = {};
        // The first pass reads the zero lines, the second is told where the data ends. Both have
        // to write the same lines.
        for (int told = 0; told < 2; ++told) {
            Resampler r;
            ASSERT_EQ(resampler_prepare(r, kind, c.ow, c.oh, c.nw, c.nh), ScaleFailure::ok);
            EndingIo m;
            m.source = source;
            m.present = c.present;
            m.tell_end = told == 1;
            ASSERT_EQ(resample_picture(r, ScanLineIo{&m, read_ending, write_ending, ending_ended}), ScaleFailure::ok);
            outputs[told] = m.written;
            reads[told] = m.next;
        }
        EXPECT_EQ(reads[0], c.oh);
        // With nothing present one read is still allowed, hence the lower limit of 1.
        EXPECT_LE(reads[1], std::max<size_t>(c.present, 1)) << "lines after the end were read";
        ASSERT_EQ(outputs[1].size(), c.nh);
        EXPECT_EQ(outputs[1], outputs[0]);
        // The reference averages, which has no meaning for palette indices, so the mapped kind is
        // checked by comparing the two passes alone.
        if (kind != PixelKind::mapped) {
            const Lines want = reference(kind, source, c.nw, c.nh);
            EXPECT_EQ(outputs[1], want);
        }
    }
}

// The shapes put the end at different places within a group. In endInsideALargeGroup, 50 to 3 has
// marks 0, 16 and 33: 20 lines of data end in the second group, whose sum holds four lines but
// must still be divided by 17.
INSTANTIATE_TEST_SUITE_P(Shapes, ResampleEnded,
                         testing::Values(EndCase{"growBothEndsEarly", 7, 5, 17, 13, 2, 7},
                                         EndCase{"growHeightShrinkWidth", 40, 4, 6, 30, 2, 9},
                                         EndCase{"growHeightOneLineTail", 50, 1, 3, 40, 1, 11},
                                         EndCase{"shrinkBothSmallGroups", 23, 19, 6, 4, 5, 23},
                                         EndCase{"shrinkBothLargeGroups", 30, 60, 4, 2, 17, 12},
                                         EndCase{"endInsideALargeGroup", 9, 50, 2, 3, 20, 4},
                                         EndCase{"growWidthShrinkHeight", 5, 21, 12, 4, 6, 2},
                                         EndCase{"equal", 9, 6, 9, 6, 3, 5},
                                         EndCase{"nothingPresent", 8, 12, 3, 20, 0, 8},
                                         EndCase{"toOnePixel", 13, 40, 1, 1, 7, 6},
                                         EndCase{"everyLinePresent", 11, 9, 4, 17, 9, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

// Groups larger than the lines the engine holds at once are summed a line
// at a time, in 64-bit sums: a box of 600 x 600 white pixels averages to
// white, and a shrink by any factor matches the reference.
TEST(ResampleBox, LargeGroupsAreSummedLineByLine) {
    auto run = resample(PixelKind::rgb24, Lines(600, Bytes(600 * 3, 255)), 600, 1, 1);
    EXPECT_EQ(run.lines, (Lines{Bytes{255, 255, 255}}));
    std::mt19937 rng(5);
    // With a new height of 1 the whole picture is one group, so these heights lie at the limit,
    // just past it and several times past it. The width of 10 to 3 splits into groups of 3, 3 and
    // 4 pixels, which makes the divisors differ along the line.
    for (uint32_t oh : {SMALL_GROUP, SMALL_GROUP + 1, 3 * SMALL_GROUP + 2}) {
        for (PixelKind kind : {PixelKind::rgb555, PixelKind::rgb24, PixelKind::rgba32}) {
            Lines source(oh, Bytes(10 * pixel_kind_bytes(kind)));
            for (auto& l : source)
                for (auto& v : l) v = uint8_t(rng());
            EXPECT_EQ(resample(kind, source, 10, 3, 1).lines, reference(kind, source, 3, 1)) << oh;
        }
    }
}

// A box past what 32-bit sums hold (65535 x 300 white pixels, 5e9 per
// channel) still averages to white.
TEST(ResampleBox, BoxesBeyondThirtyTwoBitSums) {
    // The source lines are produced on demand, because the whole picture would take about 59 MB.
    // The callbacks capture nothing and reach this state through the context pointer.
    struct White {
        size_t reads = 0;
        Bytes written;
    } io;
    // The sum per channel is 65535 * 300 * 255 = 5,013,427,500. Wrapped to 32 bits it would be
    // 718,460,204 and average to 36 instead of 255. The read callback repeats the width as a
    // literal, so change the two together.
    const uint32_t width = 65535, height = 300;
    Resampler r;
    ASSERT_EQ(resampler_prepare(r, PixelKind::rgb24, width, height, 1, 1), ScaleFailure::ok);
    const ScanLineIo lines{&io,
                           [](void* c, uint8_t* line) {
                               ++static_cast<White*>(c)->reads;
                               std::memset(line, 255, size_t(65535) * 3);
                           },
                           [](void* c, const uint8_t* line) {
                               static_cast<White*>(c)->written.assign(line, line + 3);
                               return int32_t(3);
                           },
                           nullptr};
    ASSERT_EQ(resample_picture(r, lines), ScaleFailure::ok);
    EXPECT_EQ(io.reads, height);
    EXPECT_EQ(io.written, (Bytes{255, 255, 255}));
}

// Memory does not grow with the heights or their ratio: a picture one line
// high grown to 30000 lines, and 30000 lines shrunk to one, hold a few lines.
TEST(ResamplePrepare, BuffersHoldAFewLinesWhateverTheHeights) {
    // The shapes pair extreme heights with both narrow and wide lines, so a buffer sized by the
    // height or by the ratio of the heights would break the limit.
    const struct {
        uint32_t ow, oh, nw, nh;
    } shapes[] = {{4000, 1, 4000, 30000}, {4000, 30000, 4000, 1}, {65535, 65535, 1, 1}, {1, 1, 65535, 32767}};
    for (const auto& sh : shapes) {
        Resampler r;
        ASSERT_EQ(resampler_prepare(r, PixelKind::rgba32, sh.ow, sh.oh, sh.nw, sh.nh), ScaleFailure::ok);
        // The widest line of either side at four bytes per pixel, the unit in which the memory
        // limit is expressed.
        const size_t line = size_t(std::max(sh.ow, sh.nw)) * 4;
        // Adds up the buffers by name, with the sum rows at 4 bytes and the box sums at 8 bytes
        // per entry. A buffer added to the Resampler has to be added here too, or it escapes the
        // limit.
        const size_t held = r.input_line.size() + r.next_line.size() + r.between_line.size() + r.output_line.size() +
                            r.line_block.size() + 4 * r.sum_rows.size() + 8 * r.box_sums.size();
        EXPECT_LE(held, (SMALL_GROUP + 16) * line) << sh.ow << "x" << sh.oh << " -> " << sh.nw << "x" << sh.nh;
    }
}

}   // namespace
