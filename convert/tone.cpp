// Tone adjustment: gamma table and grey output rows.
#include "convert/tone.h"

#include <cmath>
#include <cstring>

// Turns picture pixels into grey output bytes through tables built beforehand, so that no pixel
// needs brightness, negative or gamma worked out again. The gamma table must be built first, since
// build_grey_output folds it with the tone settings and the grey map into the three tables of
// GreyOutput. Rows then come either from raw pixels in memory or straight from the reader through
// GreySink. Both ways choose the pixel kind once per row and share grey_sample, which keeps their
// bytes equal.
void build_gamma_table(float gamma, GammaTable& table) {
    const double c = 1.0 / 255.0;
    const double g = static_cast<double>(gamma);
    for (int i = 0; i < 256; ++i) {
        // The result is cut, not rounded: gamma 2 turns 128 into 64.25 and stores 64. Gamma 0
        // gives 255 throughout, as pow(0, 0) is 1.
        double v = std::pow(i * c, g) * 255.0;
        // NaN and negatives give 0, the pole of a negative gamma gives 255
        if (!(v > 0.0))
            table[i] = 0;
        else if (v >= 255.0)
            table[i] = 255;
        else
            table[i] = static_cast<uint16_t>(v);
    }
}

void build_grey_output(const ToneSettings& tone, const GammaTable& gamma, const GreyMap& grey_map, GreyOutput& out) {
    for (int i = 0; i < 256; ++i) {
        // Brightness is added and clamped before the negative is taken, so it darkens a negative.
        // With brightness 100, level 200 becomes 255 and then 0.
        int s = clamp_sample(i + tone.brightness);
        if (tone.negative) s = 255 - s;
        out.from_grey_level[i] = static_cast<uint8_t>(gamma[s]);
        // Grey values take no brightness here.
        int v = tone.negative ? 255 - i : i;
        out.from_value[i] = static_cast<uint8_t>(gamma[v]);
    }
    // Needs from_value complete, because the map may point at any entry: if it sends 10 to 200,
    // from_index[10] is from_value[200].
    for (int i = 0; i < 256; ++i) out.from_index[i] = out.from_value[static_cast<uint8_t>(grey_map[i])];
}

namespace {

// The output byte of one pixel of a kind known at compile time.
template <PixelKind Kind>
inline uint8_t grey_sample(const uint8_t* q, const GreyOutput& out) {
    if constexpr (Kind == PixelKind::grey) {
        return out.from_value[q[0]];
    } else if constexpr (Kind == PixelKind::mapped) {
        return out.from_index[q[0]];
    } else if constexpr (Kind == PixelKind::rgb555) {
        const Rgb555 w = split_rgb555(get_le16(q));
        return out
            .from_grey_level[(59 * widen5_print(w.green) + 30 * widen5_print(w.red) + 11 * widen5_print(w.blue)) / 100];
    } else {
        return out.from_grey_level[(59 * q[1] + 30 * q[2] + 11 * q[0]) / 100];
    }
}

template <PixelKind Kind>
inline constexpr uint32_t kind_size = pixel_kind_bytes(Kind);

template <PixelKind Kind>
void convert_pixels(const uint8_t* p, const GreyOutput& out, uint8_t* row, uint32_t count) {
    // The offset is computed in size_t so that a wide row cannot overflow 32 bits. One-byte kinds
    // may have p equal to row, as each byte is read before it is replaced.
    for (uint32_t x = 0; x < count; ++x) row[x] = grey_sample<Kind>(p + size_t(kind_size<Kind>) * x, out);
}

// Stretches of pixels straight into output bytes: a run is weighed once.
template <PixelKind Kind>
struct GreySink {
    // The next output byte; run and raw both move it on by the pixels they wrote.
    uint8_t* at;
    const GreyOutput& out;
    void run(const uint8_t* value, uint32_t count) {
        std::memset(at, grey_sample<Kind>(value, out), count);
        at += count;
    }
    // one-byte pixels are read straight into the row and turned into output in place
    uint8_t* raw_destination() { return kind_size<Kind> == 1 ? at : nullptr; }
    void raw(const uint8_t* values, uint32_t count) {
        convert_pixels<Kind>(values, out, at, count);
        at += count;
    }
};

template <PixelKind Kind>
void read_grey_row_of(PixelRows& rows, const GreyOutput& out, uint8_t* row) {
    // A fresh sink for each row, starting at its first byte.
    GreySink<Kind> sink{row, out};
    read_spans(rows.reader, rows.width, sink);
}

}   // namespace

namespace {

// The output bytes of the next row in the order the pixels are stored.
void read_stored_grey_row(PixelRows& rows, PixelKind kind, const GreyOutput& out, uint8_t* row) {
    switch (kind) {
        case PixelKind::grey:
            read_grey_row_of<PixelKind::grey>(rows, out, row);
            break;
        case PixelKind::rgb555:
            read_grey_row_of<PixelKind::rgb555>(rows, out, row);
            break;
        case PixelKind::rgb24:
            read_grey_row_of<PixelKind::rgb24>(rows, out, row);
            break;
        case PixelKind::rgba32:
            read_grey_row_of<PixelKind::rgba32>(rows, out, row);
            break;
        case PixelKind::mapped:
            read_grey_row_of<PixelKind::mapped>(rows, out, row);
            break;
        default:
            // Other kinds give a row of zeros without reading anything from the stream.
            std::memset(row, 0, rows.width);
            break;
    }
}

}   // namespace

// Keeps the order of the pixels given; mirroring happens only in read_grey_row.
void grey_row(PixelKind kind, const uint8_t* pixels, const GreyOutput& out, uint8_t* row, uint32_t width) {
    switch (kind) {
        case PixelKind::grey:
            convert_pixels<PixelKind::grey>(pixels, out, row, width);
            break;
        case PixelKind::rgb555:
            convert_pixels<PixelKind::rgb555>(pixels, out, row, width);
            break;
        case PixelKind::rgb24:
            convert_pixels<PixelKind::rgb24>(pixels, out, row, width);
            break;
        case PixelKind::rgba32:
            convert_pixels<PixelKind::rgba32>(pixels, out, row, width);
            break;
        case PixelKind::mapped:
            convert_pixels<PixelKind::mapped>(pixels, out, row, width);
            break;
        default:
            std::memset(row, 0, width);
            break;
    }
}

void read_grey_row(PixelRows& rows, PixelKind kind, const GreyOutput& out, uint8_t* row) {
    read_stored_grey_row(rows, kind, out, row);
    // one output byte per pixel: turning the row round afterwards is the cheapest
    if (rows.mirrored) mirror_line(row, rows.width, 1);
}
