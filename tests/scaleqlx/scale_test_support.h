// Helpers of the scaleqlx end-to-end tests: reading back the files it
// writes, the pixels the engine makes of a picture, and running the program.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "scaleqlx/resample.h"
#include "tests/support/run_program.h"

namespace scaletest {

using Bytes = std::vector<uint8_t>;

// Takes scaled files apart and gives the tests something to compare them with. parse() splits a
// file into header, map and data and unpacks the pixels; engine() pushes raw pixels through the
// real Resampler in memory, with EngineIo as the context behind its read and write callbacks, so a
// file the program wrote can be checked against the engine's own output. scale() runs the program
// itself. Depths are rounded up to whole bytes, 15 bits to 2.
inline uint32_t bpp_of(uint8_t depth) { return (depth + 7u) / 8u; }

// A QLX file taken apart by offsets.
struct Parsed {
    fixture::Header h;
    Bytes id, color_map, data, pixels;
    // Stays false when parse() gives up early, so it has to be checked before the pixels are used.
    bool pixels_ok = false;
};

inline Parsed parse(const Bytes& file) {
    Parsed p;
    if (file.size() < 18) return p;
    p.h.id_length = file[0];
    p.h.color_map_type = file[1];
    p.h.image_type = file[2];
    p.h.color_map_origin = fixture::get_u16(file, 3);
    p.h.color_map_length = fixture::get_u16(file, 5);
    p.h.color_map_entry_size = file[7];
    p.h.x_origin = fixture::get_u16(file, 8);
    p.h.y_origin = fixture::get_u16(file, 10);
    p.h.width = fixture::get_u16(file, 12);
    p.h.height = fixture::get_u16(file, 14);
    p.h.pixel_depth = file[16];
    p.h.image_descriptor = file[17];
    size_t at = 18;
    const size_t map_bytes = size_t(p.h.color_map_length) * ((p.h.color_map_entry_size + 7u) / 8u);
    // Checked before the ranges below are cut out; a file too short for its id and map comes back
    // with the header fields alone.
    if (at + p.h.id_length + map_bytes > file.size()) return p;
    p.id.assign(file.begin() + at, file.begin() + at + p.h.id_length);
    at += p.h.id_length;
    p.color_map.assign(file.begin() + at, file.begin() + at + map_bytes);
    at += map_bytes;
    // Runs to the end of the file, so anything after the pixels counts as data too and makes the
    // raw size test below fail: 10 x 10 at 24 bits must be exactly 300 bytes.
    p.data.assign(file.begin() + at, file.end());
    const uint32_t bpp = bpp_of(p.h.pixel_depth);
    if (p.h.image_type >= 9) {
        p.pixels_ok = fixture::rle_decode(p.data, p.h.width, p.h.height, bpp, p.pixels);
    } else {
        p.pixels = p.data;
        p.pixels_ok = p.data.size() == size_t(p.h.width) * p.h.height * bpp;
    }
    return p;
}

// The raw pixels of a fixture picture.
inline Bytes pixels_of(const fixture::Image& img) {
    const auto& h = img.header;
    if (h.image_type < 9) return img.image_data;
    Bytes px;
    EXPECT_TRUE(fixture::rle_decode(img.image_data, h.width, h.height, bpp_of(h.pixel_depth), px));
    return px;
}

inline PixelKind kind_of(uint8_t depth) {
    switch (bpp_of(depth)) {
        case 1:
            return PixelKind::mapped;
        case 2:
            return PixelKind::rgb555;
        case 3:
            return PixelKind::rgb24;
        default:
            return PixelKind::rgba32;
    }
}

// What the resampling engine makes of raw pixels, as one block.
struct EngineIo {
    const Bytes* in = nullptr;
    // Line lengths are in bytes and are set by engine() before the run, because the callbacks are
    // handed no length.
    size_t at = 0, line_in = 0, line_out = 0;
    Bytes out;
};
inline void engine_read(void* c, uint8_t* line) {
    auto& e = *static_cast<EngineIo*>(c);
    std::memcpy(line, e.in->data() + e.at, e.line_in);
    // No bound is checked here: the pixels must hold as many lines as the engine was prepared for.
    e.at += e.line_in;
}
inline int32_t engine_write(void* c, const uint8_t* line) {
    auto& e = *static_cast<EngineIo*>(c);
    e.out.insert(e.out.end(), line, line + e.line_out);
    return int32_t(e.line_out);
}
inline Bytes engine(uint8_t depth, const Bytes& pixels, uint32_t ow, uint32_t oh, uint32_t nw, uint32_t nh) {
    Resampler r;
    const PixelKind kind = kind_of(depth);
    EXPECT_EQ(resampler_prepare(r, kind, ow, oh, nw, nh), ScaleFailure::ok);
    EngineIo e;
    e.in = &pixels;
    e.line_in = size_t(ow) * pixel_kind_bytes(kind);
    e.line_out = size_t(nw) * pixel_kind_bytes(kind);
    EXPECT_EQ(resample_picture(r, ScanLineIo{&e, engine_read, engine_write}), ScaleFailure::ok);
    return e.out;
}

inline testrun::Result scale(const testrun::ScratchDir& dir, const std::vector<std::string>& args,
                             const std::string& keys = "") {
    return testrun::run("scaleqlx", args, keys, dir.path);
}

// Only the named files are in the folder (no temporary left behind).
inline void expect_files(const testrun::Result& r, std::vector<std::string> names) {
    std::vector<std::string> have;
    for (const auto& [name, data] : r.files) have.push_back(name);
    // Only names is sorted; have keeps the order of r.files, so the comparison counts on that
    // running by name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(have, names);
}

}   // namespace scaletest
