// Tone adjustment: gamma table and grey output rows.
#include "tone.h"

#include <cmath>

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

void build_grey_output(const ToneSettings& tone, const GammaTable& gamma, GreyOutput& out) {
    for (int i = 0; i < 256; ++i) {
        int s = clamp_sample(i + tone.brightness);
        if (tone.negative) s = 255 - s;
        out.from_grey_level[i] = static_cast<uint8_t>(gamma[s]);
        int v = tone.negative ? 255 - i : i;
        out.from_value[i] = static_cast<uint8_t>(gamma[v]);
    }
}

template <int Kind>
static void grey_row_of(const uint8_t* p, const GreyMap& grey_map, const GreyOutput& out, uint8_t* row,
                        uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        if constexpr (Kind == KIND_GREY8) {
            row[x] = out.from_value[p[x]];
        } else if constexpr (Kind == KIND_MAPPED) {
            row[x] = out.from_value[static_cast<uint8_t>(grey_map[p[x]])];
        } else if constexpr (Kind == KIND_RGB16) {
            const uint8_t* q = p + 2 * size_t(x);
            const uint32_t w = (uint32_t{q[0]} | (uint32_t{q[1]} << 8)) & 0x7FFF;
            const int grey = (59 * FIVE_TO_EIGHT[(w >> 5) & 31] + 30 * FIVE_TO_EIGHT[(w >> 10) & 31] +
                              11 * FIVE_TO_EIGHT[w & 31]) /
                             100;
            row[x] = out.from_grey_level[grey];
        } else {
            constexpr size_t size = Kind == KIND_RGB32 ? 4 : 3;
            const uint8_t* q = p + size * x;
            row[x] = out.from_grey_level[(59 * q[1] + 30 * q[2] + 11 * q[0]) / 100];
        }
    }
}

void grey_row(SampleKind kind, const uint8_t* pixels, const GreyMap& grey_map, const GreyOutput& out, uint8_t* row,
              uint32_t width) {
    switch (kind) {
        case KIND_GREY8: grey_row_of<KIND_GREY8>(pixels, grey_map, out, row, width); break;
        case KIND_RGB16: grey_row_of<KIND_RGB16>(pixels, grey_map, out, row, width); break;
        case KIND_RGB24: grey_row_of<KIND_RGB24>(pixels, grey_map, out, row, width); break;
        case KIND_RGB32: grey_row_of<KIND_RGB32>(pixels, grey_map, out, row, width); break;
        case KIND_MAPPED: grey_row_of<KIND_MAPPED>(pixels, grey_map, out, row, width); break;
        default:
            for (uint32_t x = 0; x < width; ++x) row[x] = 0;
            break;
    }
}
