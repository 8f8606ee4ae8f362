// The resampling engine: step maps, the horizontal passes and the two
// vertical steps, over caller-supplied line input and output.
#include "scaleqlx/resample.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "lib/format.h"

// The steps of true-colour resampling that depend on the pixel kind, and
// the walk over the picture's lines.
struct KindSteps {
    ScaleFailure (*picture)(Resampler& r, const ScanLineIo& io);
    // The horizontal pass of a growing width.
    void (*grow)(const Resampler& r, const uint8_t* in, uint8_t* out);
    // The boxes of a small group of lines held whole (see box_bytes).
    void (*box)(const Resampler& r, const uint8_t* block, size_t stride, uint32_t rows, uint32_t extent, uint8_t* out);
    // A larger group: one line added to the box sums, then their averages.
    void (*box_add)(Resampler& r, const uint8_t* line);
    void (*box_sums_to_line)(const Resampler& r, uint32_t rows, uint8_t* out);
    // Row k of a group of g between two source lines, of a growing height.
    void (*interpolate_row)(const Resampler& r, const uint8_t* p, const uint8_t* n, uint8_t* out, uint32_t k,
                            uint32_t g, uint32_t pixels);
    // A growing width and a height that does not: the lines' channel sums.
    void (*add_to_sums)(Resampler& r, const uint8_t* line);
    void (*sums_to_line)(const Resampler& r, uint32_t count, uint8_t* out);
};

namespace {

// trunc((k / G) * N + (1 - k / G) * P) with the two weights given; the
// channel values are small non-negative integers, so the conversion
// truncates toward zero.
inline uint32_t interpolate(double next_weight, double prev_weight, uint32_t prev, uint32_t next) {
    return uint32_t(next_weight * double(next) + prev_weight * double(prev));
}

// A computed 16-bit pixel: three 5-bit channels, the attribute bit clear.
inline uint32_t assemble16(uint32_t c0, uint32_t c1, uint32_t c2) { return (c2 << 10) | (c1 << 5) | c0; }

uint32_t channel_count(PixelKind kind) { return kind == PixelKind::rgba32 ? 4 : kind == PixelKind::mapped ? 1 : 3; }

// The position after `from` where the map's next mark is, or size.
uint32_t next_mark(const std::vector<uint8_t>& map, uint32_t from, uint32_t size) {
    uint32_t j = from + 1;
    while (j < size && !map[j]) ++j;
    return j;
}

// ---- horizontal pass, width growing ----

template <uint32_t S>
void grow_bytes(const Resampler& r, const uint8_t* in, uint8_t* out) {
    const GrowTap* tap = r.grow_taps.data();
    for (uint32_t x = 0; x < r.new_width; ++x, ++tap, out += S) {
        const uint8_t* p = in + size_t(tap->prev) * S;
        const uint8_t* n = in + size_t(tap->next) * S;
        // A copy has the weights 0 and 1, which give the previous pixel exactly.
        for (uint32_t c = 0; c < S; ++c) out[c] = uint8_t(interpolate(tap->next_weight, tap->prev_weight, p[c], n[c]));
    }
}

void grow_words(const Resampler& r, const uint8_t* in, uint8_t* out) {
    const GrowTap* tap = r.grow_taps.data();
    for (uint32_t x = 0; x < r.new_width; ++x, ++tap, out += 2) {
        const uint8_t* pp = in + size_t(tap->prev) * 2;
        if (tap->copy) {   // the whole word, attribute bit included
            out[0] = pp[0];
            out[1] = pp[1];
            continue;
        }
        const uint32_t p = get_le16(pp);
        const uint32_t n = get_le16(in + size_t(tap->next) * 2);
        const double w = tap->next_weight, wp = tap->prev_weight;
        put_le16(out, assemble16(interpolate(w, wp, p & 31, n & 31), interpolate(w, wp, (p >> 5) & 31, (n >> 5) & 31),
                                 interpolate(w, wp, (p >> 10) & 31, (n >> 10) & 31)));
    }
}

// ---- box averages: each output pixel's group of source pixels ----

// The boxes of `rows` lines of a block (stride bytes apart) whose pixels
// from `extent` on are all zeros: those pixels add nothing, so they are not
// summed, and the output pixels whose groups start there are zeros.  Few
// enough lines that a box sum fits 32 bits (SMALL_GROUP).
template <uint32_t S>
void box_bytes(const Resampler& r, const uint8_t* block, size_t stride, uint32_t rows, uint32_t extent, uint8_t* out) {
    uint32_t j = 0;
    for (; j < r.new_width && r.group_starts[j] < extent; ++j, out += S) {
        const uint32_t a = r.group_starts[j], b = r.group_starts[j + 1];
        const uint32_t end = std::min(b, extent);
        uint32_t sum[S] = {};
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* p = block + row * stride + size_t(a) * S;
            for (uint32_t x = a; x < end; ++x, p += S)
                for (uint32_t c = 0; c < S; ++c) sum[c] += p[c];
        }
        const uint32_t count = (b - a) * rows;
        for (uint32_t c = 0; c < S; ++c) out[c] = uint8_t(sum[c] / count);
    }
    std::memset(out, 0, size_t(r.new_width - j) * S);
}

void box_words(const Resampler& r, const uint8_t* block, size_t stride, uint32_t rows, uint32_t extent, uint8_t* out) {
    uint32_t j = 0;
    for (; j < r.new_width && r.group_starts[j] < extent; ++j, out += 2) {
        const uint32_t a = r.group_starts[j], b = r.group_starts[j + 1];
        const uint32_t end = std::min(b, extent);
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* p = block + row * stride + size_t(a) * 2;
            for (uint32_t x = a; x < end; ++x, p += 2) {
                const uint32_t v = get_le16(p);
                s0 += v & 31;
                s1 += (v >> 5) & 31;
                s2 += (v >> 10) & 31;
            }
        }
        const uint32_t count = (b - a) * rows;
        put_le16(out, assemble16(s0 / count, s1 / count, s2 / count));
    }
    std::memset(out, 0, size_t(r.new_width - j) * 2);
}

// Larger groups are taken in one line at a time: each line adds its pixels
// to the box sums, and the averages come out once the group's last line is
// in.  One line's sum over a group fits 32 bits; the sums over many lines
// are 64-bit, so no box is too large for them.
template <uint32_t S>
void box_add_bytes(Resampler& r, const uint8_t* line) {
    uint64_t* sums = r.box_sums.data();
    for (uint32_t j = 0; j < r.new_width; ++j, sums += 4) {
        const uint32_t a = r.group_starts[j], b = r.group_starts[j + 1];
        uint32_t sum[S] = {};
        const uint8_t* p = line + size_t(a) * S;
        for (uint32_t x = a; x < b; ++x, p += S)
            for (uint32_t c = 0; c < S; ++c) sum[c] += p[c];
        for (uint32_t c = 0; c < S; ++c) sums[c] += sum[c];
    }
}

void box_add_words(Resampler& r, const uint8_t* line) {
    uint64_t* sums = r.box_sums.data();
    for (uint32_t j = 0; j < r.new_width; ++j, sums += 4) {
        const uint32_t a = r.group_starts[j], b = r.group_starts[j + 1];
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        const uint8_t* p = line + size_t(a) * 2;
        for (uint32_t x = a; x < b; ++x, p += 2) {
            const uint32_t v = get_le16(p);
            s0 += v & 31;
            s1 += (v >> 5) & 31;
            s2 += (v >> 10) & 31;
        }
        sums[0] += s0;
        sums[1] += s1;
        sums[2] += s2;
    }
}

// A box average; the count never passes 32 bits, and neither does the sum
// of any but the largest boxes, where the slower 64-bit division is needed.
inline uint32_t box_average(uint64_t sum, uint32_t count) {
    return sum <= UINT32_MAX ? uint32_t(sum) / count : uint32_t(sum / count);
}

// The averages of the box sums of a group of rows lines.
template <uint32_t S>
void box_sums_to_bytes(const Resampler& r, uint32_t rows, uint8_t* out) {
    const uint64_t* sums = r.box_sums.data();
    for (uint32_t j = 0; j < r.new_width; ++j, sums += 4, out += S) {
        const uint32_t count = (r.group_starts[j + 1] - r.group_starts[j]) * rows;
        for (uint32_t c = 0; c < S; ++c) out[c] = uint8_t(box_average(sums[c], count));
    }
}

void box_sums_to_words(const Resampler& r, uint32_t rows, uint8_t* out) {
    const uint64_t* sums = r.box_sums.data();
    for (uint32_t j = 0; j < r.new_width; ++j, sums += 4, out += 2) {
        const uint32_t count = (r.group_starts[j + 1] - r.group_starts[j]) * rows;
        put_le16(out,
                 assemble16(box_average(sums[0], count), box_average(sums[1], count), box_average(sums[2], count)));
    }
}

// ---- vertical interpolation: row k of a group of G steps from p to n ----

// The first `pixels` pixels of the row.
void interpolate_words(const Resampler&, const uint8_t* p, const uint8_t* n, uint8_t* out, uint32_t k, uint32_t g,
                       uint32_t pixels) {
    const double w = double(k) / double(g);
    const double wp = 1.0 - w;
    for (uint32_t x = 0; x < pixels; ++x, p += 2, n += 2, out += 2) {
        const uint32_t a = get_le16(p), b = get_le16(n);
        put_le16(out, assemble16(interpolate(w, wp, a & 31, b & 31), interpolate(w, wp, (a >> 5) & 31, (b >> 5) & 31),
                                 interpolate(w, wp, (a >> 10) & 31, (b >> 10) & 31)));
    }
}

// Every byte is one channel, so the row is interpolated byte by byte.
void interpolate_bytes(const Resampler& r, const uint8_t* p, const uint8_t* n, uint8_t* out, uint32_t k, uint32_t g,
                       uint32_t pixels) {
    const double w = double(k) / double(g);
    const double wp = 1.0 - w;
    const size_t bytes = size_t(pixels) * r.bpp;
    for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(interpolate(w, wp, p[i], n[i]));
}

// Adds the channels of one horizontally resampled line into the sum rows.
void add_words_to_sums(Resampler& r, const uint8_t* line) {
    uint32_t* s = r.sum_rows.data();
    const uint32_t w = r.new_width;
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = get_le16(line + size_t(x) * 2);
        s[x] += v & 31;
        s[w + x] += (v >> 5) & 31;
        s[2 * size_t(w) + x] += (v >> 10) & 31;
    }
}

template <uint32_t S>
void add_bytes_to_sums(Resampler& r, const uint8_t* line) {
    uint32_t* s = r.sum_rows.data();
    const uint32_t w = r.new_width;
    for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < S; ++c) s[size_t(c) * w + x] += line[size_t(x) * S + c];
}

// The averages of the sum rows over count lines.
void sums_to_words(const Resampler& r, uint32_t count, uint8_t* out) {
    const uint32_t* s = r.sum_rows.data();
    const uint32_t w = r.new_width;
    for (uint32_t x = 0; x < w; ++x)
        put_le16(out + size_t(x) * 2, assemble16(s[x] / count, s[w + x] / count, s[2 * size_t(w) + x] / count));
}

template <uint32_t S>
void sums_to_bytes(const Resampler& r, uint32_t count, uint8_t* out) {
    const uint32_t* s = r.sum_rows.data();
    const uint32_t w = r.new_width;
    for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < S; ++c) out[size_t(x) * S + c] = uint8_t(s[size_t(c) * w + x] / count);
}

// ---- the vertical steps ----

bool source_ended(const ScanLineIo& io) { return io.source_ended != nullptr && io.source_ended(io.context); }

// The next source line into line, or zeros once the source has ended.
// *zeros tells that line holds zeros for that reason; such a line is not
// cleared again.
void next_source_line(const Resampler& r, const ScanLineIo& io, uint8_t* line, bool* zeros) {
    if (*zeros) return;
    if (source_ended(io)) {
        std::memset(line, 0, size_t(r.old_width) * r.bpp);
        *zeros = true;
        return;
    }
    io.read_line(io.context, line);
}

// Makes out the line of zeros that zeros in give, once.
void zero_output(const Resampler& r, uint8_t* out, bool* out_zeros) {
    if (*out_zeros) return;
    std::memset(out, 0, size_t(r.new_width) * r.bpp);
    *out_zeros = true;
}

ScaleFailure nearest_picture(Resampler& r, const ScanLineIo& io) {
    uint8_t* in = r.input_line.data();
    uint8_t* out = r.output_line.data();
    const uint8_t* hmap = r.horizontal_map.data();
    bool out_zeros = false;
    if (r.new_height > r.old_height) {
        // An unmarked row repeats the previous output line.
        for (uint32_t row = 0; row < r.new_height; ++row) {
            if (r.vertical_map[row]) {
                if (source_ended(io)) {
                    zero_output(r, out, &out_zeros);
                } else {
                    io.read_line(io.context, in);
                    map_line_nearest(hmap, out, in, r.old_width, r.new_width);
                }
            }
            if (io.write_line(io.context, out) < 1) return ScaleFailure::write_error;
        }
        return ScaleFailure::ok;
    }
    // An unmarked source row is read and dropped.
    for (uint32_t row = 0; row < r.old_height; ++row) {
        if (source_ended(io)) {
            if (!r.vertical_map[row]) continue;
            zero_output(r, out, &out_zeros);
        } else {
            io.read_line(io.context, in);
            if (!r.vertical_map[row]) continue;
            map_line_nearest(hmap, out, in, r.old_width, r.new_width);
        }
        if (io.write_line(io.context, out) < 1) return ScaleFailure::write_error;
    }
    return ScaleFailure::ok;
}

// The horizontal pass of a line whose pixels from `extent` on are zeros.
void horizontal_pass_upto(const Resampler& r, const uint8_t* in, uint32_t extent, uint8_t* out) {
    if (r.new_width > r.old_width)
        r.steps->grow(r, in, out);
    else
        r.steps->box(r, in, 0, 1, extent, out);
}

// Pixels of a line up to its last one that is not all zeros.
uint32_t zero_tail_start(const Resampler& r, const uint8_t* line) {
    size_t i = size_t(r.old_width) * r.bpp;
    while (i > 0 && line[i - 1] == 0) --i;
    return uint32_t((i + r.bpp - 1) / r.bpp);
}

// Each group of output lines runs from the current source line toward the
// next; its lines are made one at a time between the two.  When the width
// does not grow, only the pixels up to the two lines' zero tails are made
// and averaged (a line that ends in zeros, such as the one where the data
// ended, costs what its data holds); a growing width takes every pixel.
ScaleFailure grow_height(Resampler& r, const ScanLineIo& io) {
    uint8_t* current = r.input_line.data();
    uint8_t* next_source = r.next_line.data();
    uint8_t* between = r.between_line.data();
    uint8_t* out = r.output_line.data();
    const bool boxes = r.new_width <= r.old_width;
    auto extent_of = [&](const uint8_t* line, bool zeros) {
        return zeros ? 0 : boxes ? zero_tail_start(r, line) : r.old_width;
    };
    bool current_zeros = false, next_zeros = false, out_zeros = false;
    next_source_line(r, io, current, &current_zeros);
    uint32_t current_extent = extent_of(current, current_zeros), next_extent = 0;
    uint32_t at = 0;
    while (at < r.new_height) {
        const uint32_t next = next_mark(r.vertical_map, at, r.new_height);
        uint32_t g;
        const uint8_t* toward;
        uint32_t toward_extent;
        if (next < r.new_height) {
            g = next - at;
            next_source_line(r, io, next_source, &next_zeros);
            next_extent = extent_of(next_source, next_zeros);
            toward = next_source;
            toward_extent = next_extent;
        } else {
            // The last group runs from the last source line to itself.
            g = next - at - 1;
            toward = current;
            toward_extent = current_extent;
        }
        const uint32_t extent = std::max(current_extent, toward_extent);
        if (g > 0 && extent == 0) {
            // Between two lines of zeros every line is zeros.
            zero_output(r, out, &out_zeros);
            for (uint32_t k = 0; k < g; ++k)
                if (io.write_line(io.context, out) < 1) return ScaleFailure::write_error;
        } else {
            for (uint32_t k = 0; k < g; ++k) {
                if (k == 0) {
                    horizontal_pass_upto(r, current, current_extent, out);
                } else {
                    // Pixels from the extent on are never looked at.
                    r.steps->interpolate_row(r, current, toward, between, k, g, extent);
                    horizontal_pass_upto(r, between, extent, out);
                }
                out_zeros = false;
                if (io.write_line(io.context, out) < 1) return ScaleFailure::write_error;
            }
        }
        if (next < r.new_height) {
            std::swap(current, next_source);
            std::swap(current_zeros, next_zeros);
            current_extent = next_extent;
        }
        at = next;
    }
    // The last line produced once more completes the new height.
    return io.write_line(io.context, out) < 1 ? ScaleFailure::write_error : ScaleFailure::ok;
}

// Each group of source lines makes one output line: a small group is held
// whole, a larger one is taken in a line at a time and summed.  Lines after
// the end of the source add nothing and are not read.
ScaleFailure shrink_height(Resampler& r, const ScanLineIo& io) {
    uint8_t* line = r.input_line.data();
    uint8_t* out = r.output_line.data();
    const bool width_grows = r.new_width > r.old_width;
    bool out_zeros = false;
    uint32_t at = 0;
    while (at < r.old_height) {
        const uint32_t next = next_mark(r.vertical_map, at, r.old_height);
        const uint32_t g = next - at;
        if (source_ended(io)) {
            zero_output(r, out, &out_zeros);
        } else if (width_grows) {
            std::fill(r.sum_rows.begin(), r.sum_rows.end(), 0u);
            for (uint32_t k = 0; k < g && (k == 0 || !source_ended(io)); ++k) {
                io.read_line(io.context, line);
                horizontal_pass(r, line, out);
                r.steps->add_to_sums(r, out);
            }
            r.steps->sums_to_line(r, g, out);
            out_zeros = false;
        } else if (g <= r.block_lines) {
            // A small group is held whole and averaged in one pass.
            uint8_t* block = r.line_block.data();
            const size_t stride = size_t(r.old_width) * r.bpp;
            for (uint32_t k = 0; k < g; ++k) {
                if (k > 0 && source_ended(io))
                    std::memset(block + k * stride, 0, stride);
                else
                    io.read_line(io.context, block + k * stride);
            }
            r.steps->box(r, block, stride, g, r.old_width, out);
            out_zeros = false;
        } else {
            std::fill(r.box_sums.begin(), r.box_sums.end(), uint64_t(0));
            for (uint32_t k = 0; k < g && (k == 0 || !source_ended(io)); ++k) {
                io.read_line(io.context, line);
                r.steps->box_add(r, line);
            }
            r.steps->box_sums_to_line(r, g, out);
            out_zeros = false;
        }
        if (io.write_line(io.context, out) < 1) return ScaleFailure::write_error;
        at = next;
    }
    return ScaleFailure::ok;
}

template <typename T>
bool obtain(std::vector<T>& v, size_t n) {
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Largest group of source lines of a shrinking height.
uint32_t largest_group(const std::vector<uint8_t>& map, uint32_t size) {
    uint32_t largest = 0;
    for (uint32_t at = 0; at < size;) {
        const uint32_t next = next_mark(map, at, size);
        largest = std::max(largest, next - at);
        at = next;
    }
    return largest;
}

void build_grow_taps(Resampler& r) {
    const uint32_t last_position = r.new_width - 1;
    uint32_t source = 0;
    for (uint32_t at = 0; at < r.new_width; ++source) {
        const uint32_t next = next_mark(r.horizontal_map, at, r.new_width);
        const uint32_t n = next - at;
        const bool last = next >= r.new_width || source + 1 >= r.old_width;
        for (uint32_t k = 0; k < n; ++k) {
            GrowTap& t = r.grow_taps[at + k];
            t.prev = std::min(source, r.old_width - 1);
            t.next = last ? t.prev : source + 1;
            t.copy = k == 0 || (last && at + k == last_position);
            t.next_weight = t.copy ? 0.0 : double(k) / double(n);
            t.prev_weight = t.copy ? 1.0 : 1.0 - t.next_weight;
        }
        at = next;
    }
}

void build_group_starts(Resampler& r) {
    uint32_t j = 0;
    for (uint32_t x = 0; x < r.old_width && j < r.new_width; ++x)
        if (r.horizontal_map[x]) r.group_starts[j++] = x;
    r.group_starts[r.new_width] = r.old_width;
}

ScaleFailure true_colour_picture(Resampler& r, const ScanLineIo& io) {
    return r.new_height > r.old_height ? grow_height(r, io) : shrink_height(r, io);
}

// Grey levels: the scaler takes no grey pictures; their horizontal steps
// leave the line as it is and the vertical ones take each byte as one
// channel.
void keep_grown(const Resampler&, const uint8_t*, uint8_t*) {}
void keep_box(const Resampler&, const uint8_t*, size_t, uint32_t, uint32_t, uint8_t*) {}
void keep_box_add(Resampler&, const uint8_t*) {}
void keep_box_sums(const Resampler&, uint32_t, uint8_t*) {}

// The steps of each kind; palette indices are only copied, by the nearest
// neighbour walk.
constexpr KindSteps MAPPED_STEPS = {nearest_picture, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
constexpr KindSteps GREY_STEPS = {true_colour_picture,  keep_grown,      keep_box,
                                  keep_box_add,         keep_box_sums,   interpolate_bytes,
                                  add_bytes_to_sums<1>, sums_to_bytes<1>};
constexpr KindSteps RGB555_STEPS = {true_colour_picture, grow_words,        box_words,         box_add_words,
                                    box_sums_to_words,   interpolate_words, add_words_to_sums, sums_to_words};
constexpr KindSteps RGB24_STEPS = {true_colour_picture,  grow_bytes<3>,     box_bytes<3>,         box_add_bytes<3>,
                                   box_sums_to_bytes<3>, interpolate_bytes, add_bytes_to_sums<3>, sums_to_bytes<3>};
constexpr KindSteps RGBA32_STEPS = {true_colour_picture,  grow_bytes<4>,     box_bytes<4>,         box_add_bytes<4>,
                                    box_sums_to_bytes<4>, interpolate_bytes, add_bytes_to_sums<4>, sums_to_bytes<4>};

const KindSteps& steps_of(PixelKind kind) {
    switch (kind) {
        case PixelKind::mapped:
            return MAPPED_STEPS;
        case PixelKind::grey:
            return GREY_STEPS;
        case PixelKind::rgb555:
            return RGB555_STEPS;
        case PixelKind::rgb24:
            return RGB24_STEPS;
        case PixelKind::rgba32:
            return RGBA32_STEPS;
    }
    return MAPPED_STEPS;
}

}   // namespace

void build_step_map(uint8_t* map, uint32_t old_size, uint32_t new_size) {
    const uint32_t lo = std::min(old_size, new_size);
    const uint32_t hi = std::max(old_size, new_size);
    std::memset(map, 0, hi);
    if (lo == 0) return;
    const float ratio = float(hi) / float(lo);
    for (uint32_t i = 1; i < lo; ++i) {
        const uint32_t at = uint32_t(double(i) * double(ratio));
        if (at < hi) map[at] = 1;
    }
    map[0] = 1;
}

void map_line_nearest(const uint8_t* horizontal_map, uint8_t* out, const uint8_t* in, uint32_t old_width,
                      uint32_t new_width) {
    if (new_width > old_width) {
        uint32_t source = 0;
        for (uint32_t x = 0; x < new_width; ++x) {
            if (horizontal_map[x] && x > 0 && source + 1 < old_width) ++source;
            out[x] = in[source];
        }
        return;
    }
    uint32_t j = 0;
    for (uint32_t x = 0; x < old_width && j < new_width; ++x)
        if (horizontal_map[x]) out[j++] = in[x];
}

void horizontal_pass(const Resampler& r, const uint8_t* in, uint8_t* out) {
    horizontal_pass_upto(r, in, r.old_width, out);
}

ScaleFailure resampler_prepare(Resampler& r, PixelKind kind, uint32_t old_width, uint32_t old_height,
                               uint32_t new_width, uint32_t new_height) {
    r = Resampler{};
    r.kind = kind;
    r.steps = &steps_of(kind);
    r.bpp = pixel_kind_bytes(kind);
    r.old_width = old_width;
    r.old_height = old_height;
    r.new_width = new_width;
    r.new_height = new_height;
    const uint32_t wide = std::max(old_width, new_width);
    const uint32_t tall = std::max(old_height, new_height);
    const bool ok = [&] {
        if (!obtain(r.horizontal_map, size_t(wide) + 1) || !obtain(r.vertical_map, size_t(tall) + 1)) return false;
        build_step_map(r.horizontal_map.data(), old_width, new_width);
        build_step_map(r.vertical_map.data(), old_height, new_height);
        const size_t in_bytes = size_t(old_width) * r.bpp;
        if (!obtain(r.output_line, size_t(new_width) * r.bpp) || !obtain(r.input_line, in_bytes)) return false;
        if (kind == PixelKind::mapped) return true;

        const bool grows = new_height > old_height;
        if (grows && (!obtain(r.next_line, in_bytes) || !obtain(r.between_line, in_bytes))) return false;
        if (new_width > old_width) {
            if (!grows && !obtain(r.sum_rows, size_t(channel_count(kind)) * new_width)) return false;
            if (!obtain(r.grow_taps, new_width)) return false;
            build_grow_taps(r);
        } else {
            if (!grows) {
                r.block_lines = std::min(largest_group(r.vertical_map, old_height), SMALL_GROUP);
                if (!obtain(r.line_block, size_t(r.block_lines) * in_bytes)) return false;
                if (r.block_lines < largest_group(r.vertical_map, old_height) &&
                    !obtain(r.box_sums, size_t(4) * new_width))
                    return false;
            }
            if (!obtain(r.group_starts, size_t(new_width) + 1)) return false;
            build_group_starts(r);
        }
        return true;
    }();
    if (ok) return ScaleFailure::ok;
    r = Resampler{};
    return ScaleFailure::no_memory;
}

ScaleFailure resample_picture(Resampler& r, const ScanLineIo& io) { return r.steps->picture(r, io); }
