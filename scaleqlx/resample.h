// Resampling a picture to a new width and height in one pass over its scan
// lines: nearest neighbour for palette indices; for true colour, linear
// interpolation along an axis that grows and box averaging along one that
// shrinks.  A group of source lines is taken in one line at a time, so the
// memory held is a few lines of either width whatever the sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/pixel_kind.h"
#include "scaleqlx/scale_failure.h"

// The kinds resampled: mapped (indices, only ever copied) and the three
// colour kinds (rgba32's attribute byte resampled like the colours).

// Most source lines of a shrinking height held at once.
inline constexpr uint32_t SMALL_GROUP = 8;

// Step map of one axis: clears map[0 .. max(old, new) - 1] and marks (1)
// min(old, new) of those entries.  Growing, the map is indexed by output
// position and each mark begins the positions of the next source element;
// shrinking or equal, it is indexed by source position and each mark begins
// the source elements of the next output element.  Sizes at least 1.
void build_step_map(uint8_t* map, uint32_t old_size, uint32_t new_size);

// Nearest-neighbour horizontal resampling of one line of 1-byte pixels:
// growing, each source pixel fills its positions; shrinking or equal, the
// first pixel of every group is kept.
void map_line_nearest(const uint8_t* horizontal_map, uint8_t* out, const uint8_t* in, uint32_t old_width,
                      uint32_t new_width);

// Where the source lines come from and the output lines go.  read_line puts
// the next source line (old width pixels) into line; write_line writes one
// output line (new width pixels) and returns the bytes stored, below 1 when
// the write failed.  source_ended, when given, tells that every source line
// still to come is all zeros (the data has ended): those lines are then
// taken as zeros without being read, so a header that claims far more lines
// than its file holds costs no more than the output it asks for.
struct ScanLineIo {
    void* context = nullptr;
    void (*read_line)(void* context, uint8_t* line) = nullptr;
    int32_t (*write_line)(void* context, const uint8_t* line) = nullptr;
    bool (*source_ended)(void* context) = nullptr;
};

// One output position of a growing true-colour line: the source pixels it
// lies between and the weight of the next one; copy takes the previous
// pixel whole.
struct GrowTap {
    double next_weight = 0;   // k / G
    double prev_weight = 1;   // 1 - k / G
    uint32_t prev = 0;
    uint32_t next = 0;
    bool copy = true;
};

// The per-kind steps of the resampling, chosen once by resampler_prepare.
struct KindSteps;

// The job and its working buffers, all obtained by resampler_prepare before
// any output exists.  None of them holds more than one line of the old or
// the new width, so memory does not grow with either height or with the
// ratio of the sizes.
struct Resampler {
    PixelKind kind = PixelKind::rgb24;
    const KindSteps* steps = nullptr;
    uint32_t bpp = 3;
    uint32_t old_width = 0, old_height = 0, new_width = 0, new_height = 0;

    std::vector<uint8_t> horizontal_map;   // max(old, new width) + 1 entries
    std::vector<uint8_t> vertical_map;     // max(old, new height) + 1 entries
    std::vector<uint8_t> input_line;       // one source line
    std::vector<uint8_t> output_line;      // one output line
    // True colour, height growing: the source line a group runs toward, and
    // the group's line being made between the two.
    std::vector<uint8_t> next_line;
    std::vector<uint8_t> between_line;
    // True colour, width growing and height not: one sum per channel and
    // output pixel (channel-major rows of new width).
    std::vector<uint32_t> sum_rows;
    // True colour, both shrinking (or the width equal): a group of up to
    // SMALL_GROUP source lines is held whole (block_lines lines); a larger
    // one is summed a line at a time, each output pixel's channel sums over
    // the group's lines so far (pixel-major, 4 per pixel).
    std::vector<uint8_t> line_block;
    uint32_t block_lines = 0;
    std::vector<uint64_t> box_sums;
    // True colour, width growing: the taps of every output position;
    // shrinking or equal: the first source pixel of each output pixel's
    // group, and the source width after the last.
    std::vector<GrowTap> grow_taps;
    std::vector<uint32_t> group_starts;
};

// Obtains every working buffer, builds both step maps and chooses the steps
// of the kind.  Sizes at least 1.  no_memory when memory runs out (nothing
// is kept then).
ScaleFailure resampler_prepare(Resampler& r, PixelKind kind, uint32_t old_width, uint32_t old_height,
                               uint32_t new_width, uint32_t new_height);

// Resamples the whole picture: every source line is read once, in order, and
// exactly new-height lines are written.  write_error at the first failed
// write.
ScaleFailure resample_picture(Resampler& r, const ScanLineIo& io);

// The horizontal pass of one true-colour line (old width pixels in, new
// width pixels out).
void horizontal_pass(const Resampler& r, const uint8_t* in, uint8_t* out);
