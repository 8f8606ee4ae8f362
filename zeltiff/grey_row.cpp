// Grey output rows: grey level, brightness, clamp, negative, gamma table.
#include "grey_row.h"

#include <cmath>

// Turns picture pixels into finished grey output bytes by table lookup. The gamma table is built
// first, build_grey_output folds it with the tone settings into two byte tables, and read_grey_row
// then fills one row per call from those. Rows must be read in order, because the pixel stream and
// the source carry the position, and any unfinished run-length packet, from one row to the next.
void build_gamma_table(float gamma, GammaTable& table) {
    const double c = 1.0 / 255.0;
    const double g = static_cast<double>(gamma);
    for (int i = 0; i < 256; ++i) {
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

// Two tables are needed because brightness enters only the first. check_picture already added it
// to the colour map entries, so adding it to from_value would count it twice for mapped pixels.
void build_grey_output(const ToneSettings& tone, const GammaTable& gamma, GreyOutput& out) {
    for (int i = 0; i < 256; ++i) {
        // With brightness 20, level 250 becomes 270 and is clamped to 255; a negative then turns
        // it into 0. Clamping before the inversion keeps s a valid index into gamma.
        int s = clamp_sample(i + tone.brightness);
        if (tone.negative) s = 255 - s;
        out.from_grey_level[i] = static_cast<uint8_t>(gamma[s]);
        int v = tone.negative ? 255 - i : i;
        out.from_value[i] = static_cast<uint8_t>(gamma[v]);
    }
}

// Must choose the same table for a kind as grey_run_in_buffer does, or pixels at a buffer boundary
// would differ in tone from their neighbours.
template <int Kind>
static inline uint8_t sample_of(const PixelStream& pixels, const GreyOutput& out) {
    if constexpr (Kind == KIND_GREY8 || Kind == KIND_MAPPED)
        return out.from_value[static_cast<uint8_t>(pixels.value)];
    else
        return out.from_grey_level[static_cast<uint8_t>(grey_level(pixels))];
}

// Pixels read one after another (uncompressed data or a raw packet) that lie
// wholly inside the input buffer, taken straight from it.  Returns how many
// were done; the stream holds the last one, as the single steps would leave it.
template <int Kind>
static uint32_t grey_run_in_buffer(PixelStream& pixels, PictureSource& in, const GreyMap& grey_map,
                                   const GreyOutput& out, uint8_t* row, uint32_t count) {
    constexpr uint32_t size = Kind == KIND_RGB32 ? 4 : Kind == KIND_RGB24 ? 3 : Kind == KIND_RGB16 ? 2 : 1;
    // Rounds down to whole pixels: 10 bytes left at 3 bytes each give 3 pixels, and the odd byte
    // is left for the caller's single-pixel read.
    size_t available = (in.end - in.next) / size;
    uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
    // Besides reporting that nothing fitted, this keeps n - 1 below from wrapping around.
    if (n == 0) return 0;
    const uint8_t* p = in.buffer.data() + in.next;
    for (uint32_t x = 0; x < n; ++x, p += size) {
        if constexpr (Kind == KIND_GREY8) {
            row[x] = out.from_value[p[0]];
        } else if constexpr (Kind == KIND_MAPPED) {
            row[x] = out.from_value[static_cast<uint8_t>(grey_map[p[0]])];
        } else if constexpr (Kind == KIND_RGB16) {
            // The top bit is masked off, leaving three 5-bit samples with blue lowest and red
            // highest.
            uint32_t w = (uint32_t{p[0]} | (uint32_t{p[1]} << 8)) & 0x7FFF;
            int grey = (59 * FIVE_TO_EIGHT[(w >> 5) & 31] + 30 * FIVE_TO_EIGHT[(w >> 10) & 31] +
                        11 * FIVE_TO_EIGHT[w & 31]) / 100;
            row[x] = out.from_grey_level[grey];
        } else {
            // The bytes lie in the order blue, green, red. The weights add up to 100, so the
            // result stays within 0 to 255; pure green gives 59 * 255 / 100 = 150.
            row[x] = out.from_grey_level[(59 * p[1] + 30 * p[2] + 11 * p[0]) / 100];
        }
    }
    // Stops one pixel short so that the read below takes the last pixel again through the stream,
    // leaving its value there and the source just past it.
    in.next += size_t{n - 1} * size;
    read_pixel_of<Kind>(pixels, in, grey_map);
    return n;
}

template <int Kind>
static void grey_row_of(PixelStream& pixels, PictureSource& in, const GreyMap& grey_map, const GreyOutput& out,
                        uint8_t* row, uint32_t width) {
    if (!pixels.run_length) {
        uint32_t x = 0;
        while (x < width) {
            uint32_t n = grey_run_in_buffer<Kind>(pixels, in, grey_map, out, row + x, width - x);
            x += n;
            if (n == 0 && x < width) {
                // a pixel across the buffer's end, or the end of the file
                read_pixel_of<Kind>(pixels, in, grey_map);
                row[x++] = sample_of<Kind>(pixels, out);
            }
        }
        return;
    }
    // Run-length data: whole stretches of the current packet at a time.
    uint32_t x = 0;
    // Packets may run across rows. With 10 pixels left in the packet and 4 left in the row, n is 4
    // and the other 6 wait in packet_remaining for the next call.
    while (x < width) {
        if (pixels.packet_remaining == 0) {
            next_pixel_of<Kind>(pixels, in, grey_map);   // a new packet header and its first pixel
            row[x++] = sample_of<Kind>(pixels, out);
            continue;
        }
        uint32_t n = pixels.packet_remaining < width - x ? pixels.packet_remaining : width - x;
        // A repeated packet has its value in the stream already, so one lookup serves the whole
        // stretch and no input is consumed.
        if (!pixels.fetch) {
            const uint8_t s = sample_of<Kind>(pixels, out);
            for (uint32_t i = 0; i < n; ++i) row[x + i] = s;
        } else {
            for (uint32_t done = 0; done < n;) {
                uint32_t k = grey_run_in_buffer<Kind>(pixels, in, grey_map, out, row + x + done, n - done);
                if (k == 0) {
                    read_pixel_of<Kind>(pixels, in, grey_map);
                    row[x + done] = sample_of<Kind>(pixels, out);
                    k = 1;
                }
                done += k;
            }
        }
        // The direct reads above leave the packet count alone, so the whole stretch is taken off
        // here at once.
        pixels.packet_remaining = static_cast<uint16_t>(pixels.packet_remaining - n);
        x += n;
    }
}

void read_grey_row(PixelStream& pixels, PictureSource& in, SampleKind kind, const GreyMap& grey_map,
                   const GreyOutput& out, uint8_t* row, uint32_t width) {
    // The kind is chosen once per row, which leaves no kind test in the pixel loops. An unknown
    // kind gives a row of zeros and consumes no input.
    switch (kind) {
        case KIND_GREY8: grey_row_of<KIND_GREY8>(pixels, in, grey_map, out, row, width); break;
        case KIND_RGB16: grey_row_of<KIND_RGB16>(pixels, in, grey_map, out, row, width); break;
        case KIND_RGB24: grey_row_of<KIND_RGB24>(pixels, in, grey_map, out, row, width); break;
        case KIND_RGB32: grey_row_of<KIND_RGB32>(pixels, in, grey_map, out, row, width); break;
        case KIND_MAPPED: grey_row_of<KIND_MAPPED>(pixels, in, grey_map, out, row, width); break;
        default:
            for (uint32_t x = 0; x < width; ++x) row[x] = 0;
            break;
    }
}
