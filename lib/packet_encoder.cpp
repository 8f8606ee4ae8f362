// The two run-length packers of one scan line: literal and run packets of 1
// to 128 pixels that never cross the end of the line.
#include "lib/packet_encoder.h"

#include <algorithm>
#include <cstring>

#include "lib/format.h"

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

// Equality of each pixel with its successor, several pixels at a time:
// the xor of the eight bytes at a pixel and the eight bytes one pixel on has
// a zero byte wherever a byte equals the byte one pixel later, so pixel m of
// the group equals its successor when its BPP bytes of the xor are all zero.
// A group needs BPP + 8 bytes from its first pixel.
template <uint32_t BPP>
inline uint64_t neighbour_xor(const uint8_t* p) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + BPP, 8);
    return a ^ b;
}

template <uint32_t BPP>
inline bool equals_next(uint64_t x, uint32_t m) {
    constexpr uint64_t mask = BPP >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * BPP)) - 1;
    return ((x >> (8 * BPP * m)) & mask) == 0;
}

// Index of the first pixel i in [0, pairs) whose equality with pixel i + 1 is
// `want`; pairs when there is none.  The pixels 0 .. pairs are all readable.
template <uint32_t BPP, bool want>
uint32_t first_pair(const uint8_t* pixels, uint32_t pairs) {
    constexpr uint32_t group = 8 / BPP;
    uint32_t i = 0;
    // Whole groups while BPP + 8 bytes stay inside the pixels 0 .. pairs.
    while ((i + 1) * BPP + 8 <= (pairs + 1) * BPP) {
        const uint64_t x = neighbour_xor<BPP>(pixels + size_t(i) * BPP);
        for (uint32_t m = 0; m < group; ++m)
            if (equals_next<BPP>(x, m) == want) return i + m;
        i += group;
    }
    for (; i < pairs; ++i) {
        const bool same = key_of<BPP>(pixels + size_t(i) * BPP) == key_of<BPP>(pixels + size_t(i + 1) * BPP);
        if (same == want) return i;
    }
    return pairs;
}

template <uint32_t BPP>
uint32_t literal_pixels(const uint8_t* pixels, uint32_t n) {
    if (n <= 1) return n;
    if constexpr (BPP == 0) {
        return 0;   // pixels of no bytes: the first two are equal
    } else {
        const uint32_t i = first_pair<BPP, true>(pixels, n - 1);
        return i == n - 1 ? n : i;
    }
}

template <uint32_t BPP>
uint32_t repeat_pixels(const uint8_t* pixels, uint32_t n) {
    if (n == 0) return 0;
    if constexpr (BPP == 0) {
        return n;
    } else {
        // Every pixel equals the first exactly while each equals its predecessor.
        return first_pair<BPP, false>(pixels, n - 1) + 1;
    }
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

}   // namespace

uint32_t rle_encode_pixels(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 0:
            return encode_pixels<0>(pixels, out, count);
        case 1:
            return encode_pixels<1>(pixels, out, count);
        case 2:
            return encode_pixels<2>(pixels, out, count);
        case 3:
            return encode_pixels<3>(pixels, out, count);
        case 4:
            return encode_pixels<4>(pixels, out, count);
        default:
            return 0;   // the caller refuses wider pixels
    }
}

namespace {

template <uint32_t BPP>
inline bool same_pixel(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, BPP) == 0;
}

template <uint32_t BPP>
uint32_t encode_line(const uint8_t* pixels, uint8_t* out, uint32_t count) {
    uint32_t written = 0;
    uint32_t at = 0;
    // Whether pixel j exists and equals the pixel at p; a position past the
    // line's end differs from every pixel.
    auto equal_at = [&](uint32_t j, const uint8_t* p) {
        return j < count && same_pixel<BPP>(pixels + size_t(j) * BPP, p);
    };
    while (at < count) {
        const uint8_t* first = pixels + size_t(at) * BPP;
        ++at;
        uint32_t run = 0;
        if (equal_at(at + 1, first)) {
            while (run < RLE_MAX_PACKET - 1 && equal_at(at, first)) {
                ++run;
                ++at;
            }
        }
        if (run > 0) {
            out[written++] = uint8_t(RLE_RUN_BIT | run);
            std::memcpy(out + written, first, BPP);
            written += BPP;
            continue;
        }
        const uint32_t header_at = written++;
        std::memcpy(out + written, first, BPP);
        written += BPP;
        const uint8_t* last = first;
        uint32_t added = 0;
        while (added < RLE_MAX_PACKET - 1 && at < count) {
            const uint8_t* c = pixels + size_t(at) * BPP;
            if (same_pixel<BPP>(c, last) && equal_at(at + 1, last)) break;
            if (equal_at(at + 1, c) && equal_at(at + 2, c)) break;
            std::memcpy(out + written, c, BPP);
            written += BPP;
            last = c;
            ++at;
            ++added;
        }
        out[header_at] = uint8_t(added);
    }
    return written;
}

}   // namespace

uint32_t rle_encode_line(const uint8_t* pixels, uint8_t* out, uint32_t count, uint32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1:
            return encode_line<1>(pixels, out, count);
        case 2:
            return encode_line<2>(pixels, out, count);
        case 3:
            return encode_line<3>(pixels, out, count);
        case 4:
            return encode_line<4>(pixels, out, count);
        default:
            return 0;
    }
}
