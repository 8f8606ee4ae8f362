// Helpers of the libqlx tests: pictures built by the fixture with the rows
// a reader must give, handles that free themselves, and a written file
// taken apart by the tests' own fixture reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "include/qlx/qlx.h"
#include "tests/support/qlx_fixture.h"

namespace capitest {

using fixture::Bytes;

struct ReaderFree {
    void operator()(qlx_reader* r) const { qlx_reader_free(r); }
};
struct WriterFree {
    void operator()(qlx_writer* w) const { qlx_writer_free(w); }
};
using Reader = std::unique_ptr<qlx_reader, ReaderFree>;
using Writer = std::unique_ptr<qlx_writer, WriterFree>;

inline Reader new_reader() {
    qlx_reader* r = nullptr;
    EXPECT_EQ(qlx_reader_new(&r), QLX_OK);
    return Reader(r);
}

inline uint32_t bpp_of(uint32_t depth) { return (depth + 7) / 8; }
inline bool rle_type(uint32_t type) { return type >= 9 && type <= 11; }

// A stored pixel in the row layout of its kind: B,G,R[,A] become R,G,B[,A].
inline void stored_to_own(uint32_t bpp, const uint8_t* s, uint8_t* o) {
    std::memcpy(o, s, bpp);
    if (bpp >= 3) {
        o[0] = s[2];
        o[2] = s[0];
    }
}

// The stored pixels of a fixture image in storage order (run-length data
// decoded by the fixture's own decoder).
inline Bytes stored_pixels(const fixture::Image& img) {
    const fixture::Header& h = img.header;
    const uint32_t bpp = bpp_of(h.pixel_depth);
    if (!rle_type(h.image_type)) return img.image_data;
    Bytes px;
    EXPECT_TRUE(fixture::rle_decode(img.image_data, h.width, h.height, bpp, px));
    return px;
}

// Rows top-down, left to right, in the picture's own layout.
inline Bytes own_rows(const fixture::Header& h, const Bytes& stored) {
    const uint32_t bpp = bpp_of(h.pixel_depth), w = h.width, hh = h.height;
    const bool top_down = (h.image_descriptor & 0x20) != 0, rtl = (h.image_descriptor & 0x10) != 0;
    Bytes rows(size_t(w) * hh * bpp);
    for (uint32_t y = 0; y < hh; ++y) {
        const uint32_t sy = top_down ? y : hh - 1 - y;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = rtl ? w - 1 - x : x;
            stored_to_own(bpp, stored.data() + (size_t(sy) * w + sx) * bpp, rows.data() + (size_t(y) * w + x) * bpp);
        }
    }
    return rows;
}

// A file taken apart as the fixture knows the layout: header, ID, map,
// stored pixels, and (format 2.0) the footer's offsets.
struct Parsed {
    fixture::Header header;
    Bytes id, color_map, stored;
    bool format_2 = false;
    uint32_t extension = 0, developer = 0;
    size_t data_offset = 0, data_end = 0;
};

inline Parsed parse(const Bytes& b) {
    Parsed p;
    EXPECT_GE(b.size(), 18u);
    if (b.size() < 18) return p;
    fixture::Header& h = p.header;
    h.id_length = b[0];
    h.color_map_type = b[1];
    h.image_type = b[2];
    h.color_map_origin = fixture::get_u16(b, 3);
    h.color_map_length = fixture::get_u16(b, 5);
    h.color_map_entry_size = b[7];
    h.x_origin = fixture::get_u16(b, 8);
    h.y_origin = fixture::get_u16(b, 10);
    h.width = fixture::get_u16(b, 12);
    h.height = fixture::get_u16(b, 14);
    h.pixel_depth = b[16];
    h.image_descriptor = b[17];
    size_t at = 18;
    p.id.assign(b.begin() + long(at), b.begin() + long(at + h.id_length));
    at += h.id_length;
    const size_t map = size_t(h.color_map_length) * bpp_of(h.color_map_entry_size);
    p.color_map.assign(b.begin() + long(at), b.begin() + long(at + map));
    at += map;
    p.data_offset = at;
    if (b.size() >= 26 && std::memcmp(b.data() + b.size() - 18, "KESTRALUME-XFILE.\0", 18) == 0) {
        p.format_2 = true;
        p.extension = fixture::get_u32(b, b.size() - 26);
        p.developer = fixture::get_u32(b, b.size() - 22);
    }
    const uint32_t bpp = bpp_of(h.pixel_depth);
    const size_t raw = size_t(h.width) * h.height * bpp;
    if (rle_type(h.image_type)) {
        const Bytes rest(b.begin() + long(at), b.end());
        EXPECT_TRUE(fixture::rle_decode(rest, h.width, h.height, bpp, p.stored));
    } else if (at + raw <= b.size()) {
        p.stored.assign(b.begin() + long(at), b.begin() + long(at + raw));
        p.data_end = at + raw;
    }
    return p;
}

inline std::string text_at(const Bytes& b, size_t at, size_t width) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), width);
    return s.substr(0, s.find('\0'));
}

}   // namespace capitest
