// Helpers of the qlx2gif tests: an independent GIF reader and LZW decoder
// that also reports every code and its width, pictures held in memory as
// pixel sources, and the checks of written files with giflib and PIL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qlx2gif/gif_file.h"
#include "qlx2gif/gif_sub_blocks.h"
#include "qlx2gif/lzw_encoder.h"
#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace giftest {

using Bytes = std::vector<uint8_t>;

// One GIF file taken apart.
struct Gif {
    bool ok = false;
    std::string error;
    std::string signature;
    uint32_t screen_width = 0, screen_height = 0;
    uint8_t screen_flags = 0, background = 0, aspect = 0;
    Bytes color_table;   // 3 * 2^bits bytes
    uint32_t left = 0, top = 0, width = 0, height = 0;
    uint8_t image_flags = 0;
    uint32_t code_size = 0;
    std::vector<uint32_t> sub_blocks;   // the data sub-blocks' counts, terminator not included
    std::vector<uint32_t> codes;        // every LZW code read, end code included
    std::vector<uint32_t> widths;       // the width each was read at
    Bytes pixels;                       // width * height indices
    size_t raster_offset = 0;           // where the code-size byte is
    size_t size = 0;                    // bytes up to and including the trailer
};

inline uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }

// Decodes codes out of the concatenated sub-block data the way a GIF
// decoder does; false on a code that cannot occur.
inline bool lzw_decode(const Bytes& data, uint32_t code_size, Gif& g, std::string& error) {
    const uint32_t clear = 1u << code_size, end = clear + 1;
    std::vector<Bytes> table;
    uint32_t width = code_size + 1;
    auto reset = [&] {
        table.assign(clear + 2, Bytes{});
        for (uint32_t i = 0; i < clear; ++i) table[i] = Bytes{uint8_t(i)};
        width = code_size + 1;
    };
    reset();
    uint64_t bit = 0;
    int64_t prev = -1;
    for (;;) {
        if (bit + width > uint64_t(data.size()) * 8) {
            error = "raster data ends without an end code";
            return false;
        }
        uint32_t code = 0;
        for (uint32_t k = 0; k < width; ++k, ++bit)
            if (data[bit >> 3] & (1u << (bit & 7))) code |= 1u << k;
        g.codes.push_back(code);
        g.widths.push_back(width);
        if (code == clear) {
            reset();
            prev = -1;
            continue;
        }
        if (code == end) return true;
        Bytes entry;
        if (code < table.size() && (code < clear || !table[code].empty())) {
            entry = table[code];
        } else if (code == table.size() && prev >= 0) {
            entry = table[size_t(prev)];
            entry.push_back(table[size_t(prev)][0]);
        } else {
            error = "code " + std::to_string(code) + " not in the table";
            return false;
        }
        if (prev >= 0 && table.size() < 4096) {
            Bytes added = table[size_t(prev)];
            added.push_back(entry[0]);
            table.push_back(added);
        }
        if (prev < 0 && code >= clear) {
            error = "first code after a clear is not a pixel";
            return false;
        }
        g.pixels.insert(g.pixels.end(), entry.begin(), entry.end());
        prev = code;
        if (table.size() == (1u << width) && width < 12) ++width;
    }
}

// The codes a greedy LZW encoder writes for `indices`: the longest string
// held at each step, strings kept until code 4095 and a clear after the
// next code, and the end code.  A plain map stands for the table.
inline std::vector<uint32_t> greedy_lzw_codes(const Bytes& indices, uint32_t code_size) {
    const uint32_t clear = 1u << code_size;
    std::vector<uint32_t> codes = {clear};
    if (indices.empty()) {
        codes.push_back(clear + 1);
        return codes;
    }
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = clear + 2;
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const auto held = table.find({prefix, indices[i]});
        if (held != table.end()) {
            prefix = held->second;
            continue;
        }
        codes.push_back(prefix);
        if (next <= 4095) {
            table[{prefix, indices[i]}] = next++;
        } else {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
        prefix = indices[i];
    }
    codes.push_back(prefix);
    codes.push_back(clear + 1);
    return codes;
}

inline Gif parse_gif(const Bytes& b) {
    Gif g;
    auto fail = [&](const std::string& e) {
        g.ok = false;
        g.error = e;
        return g;
    };
    if (b.size() < 13) return fail("shorter than a logical screen");
    g.signature.assign(b.begin(), b.begin() + 6);
    g.screen_width = le16(b, 6);
    g.screen_height = le16(b, 8);
    g.screen_flags = b[10];
    g.background = b[11];
    g.aspect = b[12];
    size_t at = 13;
    if (g.screen_flags & 0x80) {
        const size_t n = 3u << ((g.screen_flags & 7) + 1);
        if (b.size() < at + n) return fail("colour table cut short");
        g.color_table.assign(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
    }
    if (b.size() < at + 11 || b[at] != 0x2C) return fail("no image descriptor");
    g.left = le16(b, at + 1);
    g.top = le16(b, at + 3);
    g.width = le16(b, at + 5);
    g.height = le16(b, at + 7);
    g.image_flags = b[at + 9];
    at += 10;
    g.raster_offset = at;
    g.code_size = b[at++];
    Bytes data;
    for (;;) {
        if (at >= b.size()) return fail("sub-blocks cut short");
        const uint32_t n = b[at++];
        if (n == 0) break;
        if (at + n > b.size()) return fail("sub-block cut short");
        g.sub_blocks.push_back(n);
        data.insert(data.end(), b.begin() + long(at), b.begin() + long(at + n));
        at += n;
    }
    if (at >= b.size() || b[at] != 0x3B) return fail("no trailer after the raster data");
    g.size = at + 1;
    std::string error;
    if (g.code_size < 2 || g.code_size > 8) return fail("code size out of range");
    if (!lzw_decode(data, g.code_size, g, error)) return fail(error);
    g.ok = true;
    return g;
}

// A picture in memory as a pixel source: rows of indices (or packed 1-bit rows).
struct MemoryPicture {
    uint32_t width = 0, height = 0;
    bool one_bit = false;
    Bytes rows;   // height rows of width indices, or (width + 7) / 8 bytes for one_bit
    Bytes buffer;
    GifPixelSource source;

    MemoryPicture(uint32_t w, uint32_t h, bool packed, Bytes pixel_rows)
        : width(w), height(h), one_bit(packed), rows(std::move(pixel_rows)) {}

    uint32_t row_bytes() const { return one_bit ? (width + 7) / 8 : width; }
    static void load(void* context, uint32_t row, uint8_t* indices) {
        auto* p = static_cast<MemoryPicture*>(context);
        const uint32_t n = p->row_bytes();
        for (uint32_t i = 0; i < n; ++i) indices[i] = p->rows[size_t(row) * n + i];
    }
    GifPixelSource& start() {
        buffer.assign(width + 1, 0);
        source = GifPixelSource{};
        source.width = width;
        source.height = height;
        source.one_bit = one_bit;
        source.indices = buffer.data();
        source.load = &MemoryPicture::load;
        source.context = this;
        return source;
    }
    // The indices in display order.
    Bytes indices() const {
        if (!one_bit) return rows;
        Bytes out;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) out.push_back((rows[y * row_bytes() + x / 8] >> (7 - x % 8)) & 1);
        return out;
    }
};

// Pseudo-random bytes below limit, deterministic for a seed.
inline Bytes random_indices(size_t n, uint32_t limit, uint32_t seed) {
    Bytes out(n);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& v : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = uint8_t(s % limit);
    }
    return out;
}

// Runs f with an output stream over a fresh temporary file; returns its bytes.
template <typename Fn>
Bytes written_by(Fn&& f) {
    FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    f(out);
    std::fflush(out);
    Bytes b(size_t(std::ftell(out)));
    std::rewind(out);
    if (!b.empty() && std::fread(b.data(), 1, b.size(), out) != b.size()) b.clear();
    std::fclose(out);
    return b;
}

// What a viewer shows: the logical screen filled with the background index
// and the image placed at its position (clipped to the screen).
inline Bytes canvas_of(const Gif& g) {
    Bytes c(size_t(g.screen_width) * g.screen_height, g.background);
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x) {
            const uint32_t cx = g.left + x, cy = g.top + y;
            if (cx < g.screen_width && cy < g.screen_height && y * g.width + x < g.pixels.size())
                c[size_t(cy) * g.screen_width + cx] = g.pixels[size_t(y) * g.width + x];
        }
    return c;
}

inline std::string hex_prefix(const Bytes& b, size_t n = 24) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size() && i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x ", b[i]);
        s += buf;
    }
    return s;
}

// giflib's gif2rgb paints the logical screen: every pixel must be the colour
// table's entry for the expected index.
inline void expect_gif2rgb_shows(const std::string& path, uint32_t screen_width, uint32_t screen_height,
                                 const Bytes& canvas, const Bytes& color_table) {
    const std::string out = path + ".rgb";
    int status = -1;
    const std::string log = peers::shell("gif2rgb -1 -o '" + out + "' '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "gif2rgb rejected " << path << ": " << log;
    const Bytes rgb = testrun::read_file(out);
    std::remove(out.c_str());
    ASSERT_EQ(rgb.size(), size_t(screen_width) * screen_height * 3) << "gif2rgb picture size";
    size_t wrong = 0, first_wrong = 0;
    for (size_t i = 0; i < canvas.size(); ++i) {
        const size_t e = size_t(canvas[i]) * 3;
        if (rgb[3 * i] != color_table[e] || rgb[3 * i + 1] != color_table[e + 1] ||
            rgb[3 * i + 2] != color_table[e + 2]) {
            if (wrong++ == 0) first_wrong = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "gif2rgb: first wrong pixel at " << first_wrong;
}

// PIL reads the file as a picture of the logical screen's size with exactly
// these indices and this colour table (as a palette picture, or as grey
// levels when the table is the ramp (i, i, i)).
inline void expect_pil_reads(const std::string& path, uint32_t screen_width, uint32_t screen_height,
                             const Bytes& canvas, const Bytes& color_table) {
    const std::string out = path + ".pil";
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "im.load()\n"
        "n = " +
        std::to_string(color_table.size()) +
        "\n"
        "# PIL shows a picture whose table is the grey ramp (i, i, i) as grey levels: its indices\n"
        "if im.mode == 'L':\n"
        "    pal = bytes(i // 3 for i in range(n))\n"
        "else:\n"
        "    assert im.mode == 'P', im.mode\n"
        "    pal = bytes(im.getpalette()[:n])\n"
        "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + pal + im.tobytes())\n";
    const std::string script_path = path + ".py";
    testrun::write_file(script_path, Bytes(script.begin(), script.end()));
    int status = -1;
    const std::string log = peers::shell(
        "'" + peers::python_with_pil() + "' '" + script_path + "' '" + path + "' '" + out + "' 2>&1", &status);
    std::remove(script_path.c_str());
    ASSERT_EQ(status, 0) << "PIL rejected " << path << ": " << log;
    const Bytes got = testrun::read_file(out);
    std::remove(out.c_str());
    const std::string size_line = std::to_string(screen_width) + " " + std::to_string(screen_height) + "\n";
    ASSERT_GE(got.size(), size_line.size());
    EXPECT_EQ(std::string(got.begin(), got.begin() + long(size_line.size())), size_line);
    ASSERT_EQ(got.size(), size_line.size() + color_table.size() + canvas.size());
    const Bytes pal(got.begin() + long(size_line.size()), got.begin() + long(size_line.size() + color_table.size()));
    EXPECT_EQ(pal, color_table) << "PIL colour table";
    const Bytes px(got.begin() + long(size_line.size() + color_table.size()), got.end());
    EXPECT_TRUE(px == canvas) << "PIL indices differ; first bytes " << hex_prefix(px);
}

// The file must parse with the reference reader, and giflib and PIL must show
// the expected indices with the expected colour table.
inline Gif expect_gif_file(const std::string& path, const Bytes& indices, const Bytes& color_table) {
    const Bytes file = testrun::read_file(path);
    Gif g = parse_gif(file);
    EXPECT_TRUE(g.ok) << g.error;
    if (!g.ok) return g;
    EXPECT_EQ(g.size, file.size()) << "bytes after the trailer";
    EXPECT_EQ(g.color_table, color_table);
    EXPECT_TRUE(g.pixels == indices) << "decoded indices differ; first bytes " << hex_prefix(g.pixels);
    const Bytes canvas = canvas_of(g);
    if (!peers::have_tool("gif2rgb") || !peers::have_python_pil()) {
        if (peers::peers_required()) ADD_FAILURE() << "required peer missing: gif2rgb or python3-pil";
        return g;
    }
    expect_gif2rgb_shows(path, g.screen_width, g.screen_height, canvas, color_table);
    expect_pil_reads(path, g.screen_width, g.screen_height, canvas, color_table);
    return g;
}

}   // namespace giftest
