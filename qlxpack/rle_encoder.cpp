// Run-length encoder of one scan line: literal and run packets of 1 to 128 pixels.
#include "rle_encoder.h"

#include <algorithm>
#include <cstring>

#include "rle_packets.h"

namespace {

// The key with the pixel width fixed at compile time, so that the scans of
// the common widths compile to straight loads.
template <uint32_t BPP>
inline uint32_t key_of(const uint8_t* p) {
    uint32_t key = 0;
    if constexpr (BPP > 0)   // pixels of no bytes (depth 0) are all alike
        for (uint32_t i = 0; i < BPP; ++i) key = key * 256u + p[i];
    return key;
}

template <uint32_t BPP>
uint32_t literal_pixels(const uint8_t* pixels, uint32_t n) {
    if (n <= 1) return n;
    uint32_t key = key_of<BPP>(pixels);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t next = key_of<BPP>(pixels + (i + 1) * BPP);
        if (next == key) return i;
        key = next;
    }
    return n;
}

template <uint32_t BPP>
uint32_t repeat_pixels(const uint8_t* pixels, uint32_t n) {
    if (n == 0) return 0;
    const uint32_t first = key_of<BPP>(pixels);
    uint32_t count = 1;
    while (count < n && key_of<BPP>(pixels + count * BPP) == first) ++count;
    return count;
}

template <uint32_t BPP>
uint32_t encode_pixels(const uint8_t* pixels, uint8_t* out, uint32_t count) {
    uint32_t written = 0;
    uint32_t at = 0;
    while (at < count) {
        const uint8_t* p = pixels + size_t(at) * BPP;
        const uint32_t left = count - at;
        // Looking one pixel beyond a packet's worth decides the packet just as
        // the whole rest of the line would, without walking the whole line.
        const uint32_t literal = std::min(literal_pixels<BPP>(p, std::min(left, RLE_MAX_PACKET + 1)), RLE_MAX_PACKET);
        if (literal > 0) {
            out[written++] = uint8_t(literal - 1);
            if constexpr (BPP > 0) std::memcpy(out + written, p, size_t(literal) * BPP);
            written += literal * BPP;
            at += literal;
        } else {
            // The current pixel equals the next: a run of at least two.
            const uint32_t repeat = repeat_pixels<BPP>(p, std::min(left, RLE_MAX_PACKET));
            out[written++] = uint8_t(RLE_RUN_BIT | (repeat - 1));
            if constexpr (BPP > 0) std::memcpy(out + written, p, BPP);
            written += BPP;
            at += repeat;
        }
    }
    return written;
}

}  // namespace

uint32_t pixel_key(const uint8_t* pixel, uint32_t bytes_per_pixel) {
    uint32_t key = 0;
    for (uint32_t i = 0; i < bytes_per_pixel; ++i) key = key * 256u + pixel[i];
    return key;
}

uint32_t count_literal_pixels(const uint8_t* pixels, uint32_t bytes_per_pixel, uint32_t n) {
    switch (bytes_per_pixel) {
        case 0: return literal_pixels<0>(pixels, n);
        case 1: return literal_pixels<1>(pixels, n);
        case 2: return literal_pixels<2>(pixels, n);
        case 3: return literal_pixels<3>(pixels, n);
        case 4: return literal_pixels<4>(pixels, n);
        default: return 0;
    }
}

uint32_t count_repeat_pixels(const uint8_t* pixels, uint32_t bytes_per_pixel, uint32_t n) {
    switch (bytes_per_pixel) {
        case 0: return repeat_pixels<0>(pixels, n);
        case 1: return repeat_pixels<1>(pixels, n);
        case 2: return repeat_pixels<2>(pixels, n);
        case 3: return repeat_pixels<3>(pixels, n);
        case 4: return repeat_pixels<4>(pixels, n);
        default: return 0;
    }
}

uint32_t rle_encode_pixels(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 0: return encode_pixels<0>(pixels, out, count);
        case 1: return encode_pixels<1>(pixels, out, count);
        case 2: return encode_pixels<2>(pixels, out, count);
        case 3: return encode_pixels<3>(pixels, out, count);
        case 4: return encode_pixels<4>(pixels, out, count);
        default: return 0;   // the caller refuses wider pixels
    }
}
