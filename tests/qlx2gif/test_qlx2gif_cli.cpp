// qlx2gif end to end: every kind of input picture, the screen size, the
// messages and exit status of every failure, and the files it writes as
// giflib and PIL read them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qlx2gif/color_reduction.h"
#include "tests/qlx2gif/gif_test_support.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/unfinished_outputs.h"

using namespace giftest;
using fixture::Image;

namespace {

// Compared byte for byte with standard output in UsageWithFewerThanTwoNames, so a change of
// wording, spacing or line end in the program must be made here too.
const std::string USAGE =
    "USAGE:  qlx2gif /d filename.qlx outfile.gif swidth sheight\n"
    "Filename.qlx is the name of the 8 bit (Morva I, II, XI or IX) or 16 bit (Morva II or X)\n"
    "Outfile.gif is the filename for the converted new GIF image\n"
    "Swidth is the new optional screen width\n"
    "Sheight is the new optional screen height\n"
    "The 16 bit morva files are converted to 8 bit images before converting to GIF.\n"
    "/d  Dither grabfile.gif (16 bit morva files only)\n";

// One message serves rejected types and depths, pictures with no columns or rows, and a file too
// short to hold a header.
const std::string NOT_SUPPORTED = "This is not an 8 or 16 bit Morva file\n";

// Tests pass relative names such as in.qlx and then look for the results in the scratch directory,
// so dir.path has to be the folder the program runs in.
testrun::Result qlx2gif(const testrun::ScratchDir& dir, const std::vector<std::string>& args) {
    return testrun::run("qlx2gif", args, "", dir.path, 120);
}

// A picture from its stored lines (line_bytes each): raw, or packed with
// packets that run on from line to line.
Image picture(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, const Bytes& stored,
              uint8_t descriptor = 0) {
    Image img;
    img.header.image_type = type;
    img.header.pixel_depth = depth;
    img.header.width = width;
    img.header.height = height;
    img.header.image_descriptor = descriptor;
    // Rounds bits up to whole bytes, so depths 15 and 16 both give 2 and depths 1 and 8 both give
    // 1.
    const uint32_t bpp = (depth + 7u) / 8u;
    const uint32_t units = depth == 1 ? (width + 7u) / 8u : width;   // pixel values a line
    // Types from 9 up are packed, the rest stored as they are. A 1-bit picture is packed by the
    // byte, eight pixels to a unit: 21 pixels make (21 + 7) / 8 = 3 units a line, not 21.
    img.image_data = type >= 9 ? fixture::rle_encode(stored, units, height, depth == 1 ? 1 : bpp, false) : stored;
    return img;
}

// The stored lines first to first + rows - 1 in display order (top first).
Bytes display_order(const Bytes& stored, uint32_t line_bytes, uint32_t rows, bool top_down, uint32_t first = 0) {
    Bytes out(size_t(line_bytes) * rows);
    for (uint32_t j = 0; j < rows; ++j) {
        const uint32_t r = top_down ? j : rows - 1 - j;
        std::copy_n(stored.begin() + long(size_t(first + j) * line_bytes), line_bytes,
                    out.begin() + long(size_t(r) * line_bytes));
    }
    return out;
}

// Rows of `width` pixels of bpp bytes, each turned end for end: what a
// picture stored right to left shows.
Bytes left_first(const Bytes& rows, uint32_t width, uint32_t bpp) {
    // Pixels change places but the bytes inside a pixel keep their order: with width 3 and bpp 2,
    // the first output pixel is copied from bytes 4 and 5 of the row. The input must hold whole
    // rows, and the width must not be 0 unless there are no rows.
    Bytes out(rows.size());
    const size_t line = size_t(width) * bpp;
    for (size_t y = 0; y * line < rows.size(); ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::copy_n(rows.begin() + long(y * line + size_t(width - 1 - x) * bpp), bpp,
                        out.begin() + long(y * line + size_t(x) * bpp));
    return out;
}

// n must be at least 2, because the step divides by n - 1. The last entry is white when n - 1
// divides 255: n = 256 steps by 1, and n = 2 gives just 0 and 255.
Bytes grey_ramp(uint32_t n) {
    Bytes t;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t v = uint8_t(i * (255 / (n - 1)));
        t.insert(t.end(), {v, v, v});
    }
    return t;
}

// A 24-bit colour map of n entries (stored blue, green, red) and its table.
void color_map_24(Image& img, uint32_t origin, uint32_t n, Bytes& table) {
    // Sets up the header, the stored map and the expected table together, so they cannot drift
    // apart. The table must already be large enough for the entries written; callers pass 768
    // bytes and cut it down afterwards where the GIF should hold fewer colours.
    img.header.color_map_type = 1;
    img.header.color_map_origin = uint16_t(origin);
    img.header.color_map_length = uint16_t(n);
    img.header.color_map_entry_size = 24;
    img.color_map.clear();
    for (uint32_t i = 0; i < n; ++i) {
        // The three channels run differently and wrap at 256, so swapped channels or a shifted
        // entry show up. Entry 100 is red 301 - 256 = 45, green 155 and blue 1100 - 1024 = 76.
        const uint8_t r = uint8_t(i * 3 + 1), g = uint8_t(255 - i), b = uint8_t(i * 11);
        img.color_map.insert(img.color_map.end(), {b, g, r});
        // Entry i of the map describes colour origin + i. Entries that land past 255 are still
        // stored in the picture, but have no place in the expected table.
        if (origin + i < 256) {
            table[3 * (origin + i)] = r;
            table[3 * (origin + i) + 1] = g;
            table[3 * (origin + i) + 2] = b;
        }
    }
}

// One input picture with the GIF expected from it. The number of table entries must be a power of
// two, since the test derives the flag bits and the code size from it.
struct EightBitCase {
    std::string name;
    Image img;
    Bytes table;       // the colour table the GIF must hold
    Bytes indices;     // display order
    uint32_t height;   // rows of the GIF
};

// Makes googletest print the case name in failure messages rather than the raw contents of the
// structure.
void PrintTo(const EightBitCase& c, std::ostream* os) { *os << c.name; }

// Builds each picture along with its expected table and indices, worked out here without calling
// the program. The blocks are independent, so one can be added or dropped without touching the
// others, as long as the names stay unique.
std::vector<EightBitCase> eight_bit_cases() {
    std::vector<EightBitCase> cases;
    const uint16_t w = 37, h = 23;
    const Bytes px = fixture::photo_pixels(w, h, 1, 3);
    // every corner of the first stored pixel
    const std::pair<uint8_t, const char*> corners[] = {
        {0x00, "BottomLeft"}, {0x10, "BottomRight"}, {0x20, "TopLeft"}, {0x30, "TopRight"}};
    for (uint8_t type : std::initializer_list<uint8_t>{1, 9}) {
        for (const auto& [descriptor, corner] : corners) {
            // Descriptor bit 0x20 means the first stored line is the top one, and bit 0x10 means
            // each line is stored from right to left. The two are undone separately: first the
            // line order, then the pixels within each line.
            const bool top = (descriptor & 0x20) != 0;
            EightBitCase c;
            c.name = std::string(type == 1 ? "Mapped" : "MappedRle") + corner;
            c.img = picture(type, 8, w, h, px, descriptor);
            c.table.assign(768, 0);
            color_map_24(c.img, 0, 256, c.table);
            c.indices = display_order(px, w, h, top);
            if (descriptor & 0x10) c.indices = left_first(c.indices, w, 1);
            c.height = h;
            cases.push_back(c);
        }
    }
    for (uint8_t type : std::initializer_list<uint8_t>{3, 11}) {
        EightBitCase c;
        c.name = type == 3 ? "Grey" : "GreyRle";
        c.img = picture(type, 8, w, h, px, 0x20);
        c.table = grey_ramp(256);
        // The descriptor is 0x20, top line first and left to right, so the stored bytes are
        // already the indices in display order.
        c.indices = px;
        c.height = h;
        cases.push_back(c);
    }
    {
        // 1-bit grey: 21 pixels in 3 bytes a line, the top bit first.
        const uint16_t bw = 21, bh = 9;
        // The width passed here is 3 bytes, not 21 pixels, because each byte holds eight pixels.
        const Bytes bits = fixture::photo_pixels(3, bh, 1, 5);
        for (uint8_t type : std::initializer_list<uint8_t>{3, 11}) {
            for (const uint8_t descriptor : std::initializer_list<uint8_t>{0x00, 0x10}) {
                EightBitCase c;
                c.name = std::string(type == 3 ? "OneBit" : "OneBitRle") + (descriptor ? "RightFirst" : "");
                c.img = picture(type, 1, bw, bh, bits, descriptor);
                c.table = grey_ramp(2);
                const Bytes rows = display_order(bits, 3, bh, false);
                // Unpacks bits into one index per pixel. Pixel 10 comes from byte 10 / 8 = 1,
                // shifted right by 7 - 10 % 8 = 5. Reversing a line has to wait until after this
                // step: turning the packed bytes round would bring the unused bits into view.
                for (uint32_t y = 0; y < bh; ++y)
                    for (uint32_t x = 0; x < bw; ++x) c.indices.push_back((rows[y * 3 + x / 8] >> (7 - x % 8)) & 1);
                // the three unused bits of a line stay out of the picture
                if (descriptor) c.indices = left_first(c.indices, bw, 1);
                c.height = bh;
                cases.push_back(c);
            }
        }
    }
    {
        // 16 entries: a 16-entry table and code size 4; pixels from 16 on
        // are shown as entry 15.
        EightBitCase c;
        c.name = "SixteenEntries";
        c.img = picture(1, 8, w, h, px, 0x20);
        Bytes table(768, 0);
        color_map_24(c.img, 0, 16, table);
        // 16 entries of 3 bytes make 48, and the length of this table is also what tells the test
        // to expect 4 bits.
        c.table.assign(table.begin(), table.begin() + 48);
        for (uint8_t v : px) c.indices.push_back(std::min<uint8_t>(v, 15));
        c.height = h;
        cases.push_back(c);
    }
    {
        // Origin 5, 3 entries: entries 0 to 4 black, an 8-entry table.
        EightBitCase c;
        c.name = "MapOrigin";
        Bytes small(size_t(w) * h);
        // Gives values 0 to 8, one more than the 8 colours of the table (origin 5 plus 3 entries),
        // so value 8 checks that an index past the end is shown as the last entry, 7.
        for (size_t i = 0; i < small.size(); ++i) small[i] = uint8_t(px[i] % 9);
        c.img = picture(9, 8, w, h, small, 0x20);
        Bytes table(768, 0);
        color_map_24(c.img, 5, 3, table);
        c.table.assign(table.begin(), table.begin() + 24);
        for (uint8_t v : small) c.indices.push_back(std::min<uint8_t>(v, 7));
        c.height = h;
        cases.push_back(c);
    }
    {
        // A map reaching past entry 255 is held to 256 entries.
        EightBitCase c;
        c.name = "MapPast255";
        c.img = picture(1, 8, w, h, px, 0x20);
        c.table.assign(768, 0);
        // Map entries 0 to 55 fill colours 200 to 255, the other 244 are stored but unused, and
        // colours 0 to 199 stay black. The table has 256 entries, so the pixels need no clamping.
        color_map_24(c.img, 200, 300, c.table);
        c.indices = px;
        c.height = h;
        cases.push_back(c);
    }
    {
        // A colour-mapped picture with an empty map still gets a 2-entry table.
        EightBitCase c;
        c.name = "EmptyMap";
        c.img = picture(1, 8, w, h, px, 0x20);
        c.img.header.color_map_type = 1;
        c.img.header.color_map_entry_size = 24;
        // Two black entries of 3 bytes. Pixels above 1 are shown as entry 1, and since a GIF code
        // size cannot be below 2, this case also covers a code size larger than the table's single
        // bit.
        c.table.assign(6, 0);
        for (uint8_t v : px) c.indices.push_back(std::min<uint8_t>(v, 1));
        c.height = h;
        cases.push_back(c);
    }
    {
        // 16-bit entries (15 read alike): blue bits 0-4, green 5-9, red 10-14.
        for (uint8_t size : std::initializer_list<uint8_t>{16, 15}) {
            EightBitCase c;
            c.name = "Map" + std::to_string(size) + "Bit";
            c.img = picture(1, 8, w, h, px, 0x20);
            c.img.header.color_map_type = 1;
            c.img.header.color_map_length = 256;
            c.img.header.color_map_entry_size = size;
            c.table.assign(768, 0);
            for (uint32_t i = 0; i < 256; ++i) {
                // Entry 1 is 131 + 1024 = 1155, which splits into red 1, green 4, blue 3 and is
                // expected as 8, 32, 24. From entry 32 on some values have the top bit set, which
                // must not affect the colour. Entry 0 is set to white, as the formula would give
                // black.
                const uint16_t v = i == 0 ? 0x7FFF : uint16_t(i * 131 + (i << 10));
                fixture::put_u16(c.img.color_map, v);
                c.table[3 * i] = uint8_t(((v >> 10) & 31) * 8);
                c.table[3 * i + 1] = uint8_t(((v >> 5) & 31) * 8);
                c.table[3 * i + 2] = uint8_t((v & 31) * 8);
            }
            // Pins down the scaling of five-bit channels: the largest value, 31, becomes 31 * 8 =
            // 248 and is not stretched to 255.
            EXPECT_EQ(Bytes(c.table.begin(), c.table.begin() + 3), (Bytes{248, 248, 248}));
            c.indices = px;
            c.height = h;
            cases.push_back(c);
        }
    }
    {
        // 32-bit entries: blue, green, red, attribute.
        EightBitCase c;
        c.name = "Map32Bit";
        c.img = picture(9, 8, w, h, px, 0x20);
        c.img.header.color_map_type = 1;
        c.img.header.color_map_length = 256;
        c.img.header.color_map_entry_size = 32;
        c.table.assign(768, 0);
        for (uint32_t i = 0; i < 256; ++i) {
            // The constant fourth byte must not reach the table. Entry 100 is stored as 100, 50,
            // 155, 0x77 and expected as red 155, green 50, blue 100.
            c.img.color_map.insert(c.img.color_map.end(), {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0x77});
            c.table[3 * i] = uint8_t(255 - i);
            c.table[3 * i + 1] = uint8_t(i / 2);
            c.table[3 * i + 2] = uint8_t(i);
        }
        c.indices = px;
        c.height = h;
        cases.push_back(c);
    }
    {
        // Entries wider than 32 bits are not read: the table stays black,
        // and the pixels are still found behind the map's bytes.
        EightBitCase c;
        c.name = "MapEntriesTooWide";
        c.img = picture(1, 8, w, h, px, 0x20);
        c.img.header.color_map_type = 1;
        c.img.header.color_map_length = 4;
        c.img.header.color_map_entry_size = 40;
        // Four entries of 40 bits take 5 bytes each, 20 in all. If the program skipped a different
        // number of bytes, the pixels behind the map would be shifted.
        c.img.color_map.assign(20, 0x99);
        // The map length still decides the table size: 4 entries, 12 bytes, all black, with pixels
        // above 3 shown as entry 3.
        c.table.assign(12, 0);
        for (uint8_t v : px) c.indices.push_back(std::min<uint8_t>(v, 3));
        c.height = h;
        cases.push_back(c);
    }
    {
        // A grey picture with map bytes but map type 0, and an image ID: the
        // pixels follow the map bytes; the palette is the grey ramp.
        EightBitCase c;
        c.name = "GreyWithMapBytesAndId";
        c.img = picture(11, 8, w, h, px, 0x20);
        c.img.header.color_map_length = 10;
        c.img.header.color_map_entry_size = 24;
        // 10 entries of 24 bits make these 30 bytes. Neither they nor the 200 bytes of the ID may
        // turn up as pixels or as colours.
        c.img.color_map.assign(30, 0xEE);
        c.img.id.assign(200, 'i');
        c.table = grey_ramp(256);
        c.indices = px;
        c.height = h;
        cases.push_back(c);
    }
    {
        // 486 lines: three dropped at the start, three never read at the end.
        const Bytes tall = fixture::photo_pixels(5, 486, 1, 8);
        for (bool top : {false, true}) {
            for (uint8_t type : std::initializer_list<uint8_t>{3, 11}) {
                EightBitCase c;
                c.name = std::string("Trim486") + (type == 3 ? "Raw" : "Rle") + (top ? "TopFirst" : "BottomFirst");
                c.img = picture(type, 8, 5, 486, tall, top ? 0x20 : 0);
                c.table = grey_ramp(256);
                c.indices = display_order(tall, 5, 480, top, 3);
                c.height = 480;
                cases.push_back(c);
            }
        }
        // Heights 481 to 490 are covered at both ends: (height - 480) / 2 lines, rounded down, go
        // from the start, which is 0 for 481 and 5 for 490. A height of 480 has nothing to drop,
        // and 491 is kept whole.
        const struct {
            uint16_t height;
            uint32_t dropped, kept;
        } trims[] = {{481, 0, 480}, {490, 5, 480}, {491, 0, 491}, {480, 0, 480}};
        for (const auto& t : trims) {
            // The height doubles as the seed for the pixels.
            const Bytes lines = fixture::photo_pixels(4, t.height, 1, t.height);
            EightBitCase c;
            c.name = "Trim" + std::to_string(t.height);
            c.img = picture(9, 8, 4, t.height, lines);
            c.table.assign(768, 0);
            color_map_24(c.img, 0, 256, c.table);
            c.indices = display_order(lines, 4, t.kept, false, t.dropped);
            c.height = t.kept;
            cases.push_back(c);
        }
    }
    return cases;
}

class EightBit : public testing::TestWithParam<EightBitCase> {};

// Converts each picture with and without the switch against the same expectations, because
// dithering must make no difference to pictures that need no colour reduction. The second pass
// also overwrites the GIF of the first.
TEST_P(EightBit, DecodesToTheExpectedIndices) {
    const EightBitCase& c = GetParam();
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(c.img));
    for (bool dither : {false, true}) {
        std::vector<std::string> args = {"in.qlx", "out.gif"};
        if (dither) args.insert(args.begin(), "/d");
        const testrun::Result r = qlx2gif(dir, args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        // The exact list also shows that no temporary file is left behind.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.qlx", "out.gif"}));
        const Gif g = expect_gif_file(dir.file("out.gif"), c.indices, c.table);
        EXPECT_EQ(g.width, c.img.header.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.screen_width, c.img.header.width);
        EXPECT_EQ(g.screen_height, c.height);
        // Counting trailing zero bits gives the base-2 logarithm for a power of two: 768 / 3 = 256
        // entries give 8, 48 / 3 = 16 give 4, and 6 / 3 = 2 give 1.
        const uint32_t bits = uint32_t(__builtin_ctz(uint32_t(c.table.size() / 3)));
        // In the GIF screen descriptor 0x80 announces a global colour table, 0x50 fills the colour
        // resolution field, and the low three bits hold the table size as bits - 1. A 16-entry
        // table gives 0xD3 and a 256-entry table 0xD7.
        EXPECT_EQ(g.screen_flags, 0x80 | 0x50 | (bits - 1));
        // Bit 0x80 is clear, so the image has no colour table of its own and uses the global one.
        EXPECT_EQ(g.image_flags, bits - 1);
        // GIF does not allow a minimum code size below 2, so a two-colour picture still uses 2.
        EXPECT_EQ(g.code_size, std::max<uint32_t>(bits, 2));
    }
}

// googletest wants these names to be unique and made of letters, digits and underscores, which
// limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(Pictures, EightBit, testing::ValuesIn(eight_bit_cases()),
                         [](const auto& p) { return p.param.name; });

// What the colour reduction makes of 16-bit pixels held in memory, rows top
// first: the colour table and the indices.
void reduce_in_memory(const Bytes& top_first, uint32_t width, uint32_t height, bool dither, Bytes& table,
                      Bytes& indices) {
    // The expectations come from the colour reduction functions themselves, so the 16-bit tests
    // check the reading, ordering and writing around them, not the choice of colours. Results go
    // back through references because the ASSERT macros need a function returning void.
    auto cr = color_reduction_create();
    ASSERT_TRUE(cr);
    // The whole picture has to be counted before the table is made, and the table must exist
    // before a pixel can be given its index, hence the separate passes over the rows.
    for (uint32_t y = 0; y < height; ++y) count_colors(*cr, top_first.data() + size_t(y) * 2 * width, width);
    table.assign(768, 0);
    // The return value is the number of colours made. They start at REDUCED_FIRST, and the range
    // handed to dither_start ends just past the last of them.
    const uint32_t made = reduce_histogram(*cr, table.data());
    Dither d;
    ASSERT_EQ(dither_start(d, table.data(), width, REDUCED_FIRST, REDUCED_FIRST + made), GifFailure::ok);
    indices.assign(size_t(width) * height, 0);
    // One Dither object is carried through the whole picture, so the rows must be passed from the
    // top down without gaps. For a plain run it is set up but not passed on.
    for (uint32_t y = 0; y < height; ++y)
        row_to_indices(*cr, dither ? &d : nullptr, top_first.data() + size_t(y) * 2 * width,
                       indices.data() + size_t(y) * width, width, y);
}

struct SixteenBitCase {
    const char* name;
    uint8_t type, depth, descriptor;
    uint16_t width, height;
    uint32_t seed;
};

void PrintTo(const SixteenBitCase& c, std::ostream* os) { *os << c.name; }

// Between them these cover raw and packed data, both depths and all four starting corners. The
// two-column and one-pixel pictures leave dithering next to no neighbours.
const SixteenBitCase SIXTEEN_BIT[] = {
    {"RawBottomFirst", 2, 16, 0x01, 61, 37, 1},  {"RawTopFirst15", 2, 15, 0x20, 64, 30, 2},
    {"RleBottomFirst", 10, 16, 0x01, 45, 33, 3}, {"RleTopFirst15", 10, 15, 0x20, 50, 20, 4},
    {"NarrowColumn", 10, 16, 0x20, 2, 40, 5},    {"OnePixel", 2, 16, 0x00, 1, 1, 6},
    {"RawTopRight", 2, 16, 0x30, 61, 37, 7},     {"RleBottomRight15", 10, 15, 0x10, 45, 33, 8},
};

class SixteenBit : public testing::TestWithParam<SixteenBitCase> {};

TEST_P(SixteenBit, ReducedAndDitheredAsInMemory) {
    const SixteenBitCase& c = GetParam();
    Bytes stored = fixture::photo_pixels(c.width, c.height, 2, c.seed);
    // Offsets 1, 7, 13 and so on are the second bytes of pixels 0, 3, 6, so every third pixel has
    // its top bit set.
    for (size_t i = 1; i < stored.size(); i += 6) stored[i] |= 0x80;   // attribute bits do not count
    const bool top = (c.descriptor & 0x20) != 0;
    const Image img = picture(c.type, c.depth, c.width, c.height, stored, c.descriptor);
    Bytes top_first = display_order(stored, 2u * c.width, c.height, top);
    // dithering runs over the pixels in display order, leftmost first
    if (c.descriptor & 0x10) top_first = left_first(top_first, c.width, 2);
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(img));
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "plain");
        Bytes table, indices;
        reduce_in_memory(top_first, c.width, c.height, dither, table, indices);
        std::vector<std::string> args = {"in.qlx", "out.gif"};
        // Upper case here and lower case in the 8-bit tests, so both spellings of the switch are
        // exercised.
        if (dither) args.insert(args.begin(), "/D");
        const testrun::Result r = qlx2gif(dir, args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        const Gif g = expect_gif_file(dir.file("out.gif"), indices, table);
        EXPECT_EQ(g.code_size, 8u);
        EXPECT_EQ(g.screen_flags, 0xD7);
        // The first 16 entries, 48 bytes, are the fixed palette, whatever the picture holds.
        EXPECT_EQ(Bytes(g.color_table.begin(), g.color_table.begin() + 48),
                  Bytes(&FIXED_PALETTE[0][0], &FIXED_PALETTE[0][0] + 48));
        // Pixels must use the reduced colours and never the fixed ones. ASSERT stops at the first
        // bad pixel rather than reporting thousands.
        for (uint8_t i : g.pixels) ASSERT_GE(i, 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, SixteenBit, testing::ValuesIn(SIXTEEN_BIT),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Qlx2gif, ScreenSizeAndPosition) {
    // The logical screen holds the image at its origin: at least left + width
    // by top + height, whatever size was given.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        uint16_t x_origin, y_origin;
        uint32_t screen_width, screen_height;
        uint32_t left, top;
    };
    // The image is 30 by 20 at 7, 5, so the smallest screen is 37 by 25. A size that is missing,
    // zero, negative or without digits discards both values, even a good 640, whereas a size that
    // is merely too small is raised by itself: 100 by 10 becomes 100 by 25. At the far edge the
    // image is moved back so that it ends at 65535: 65535 - 30 = 65505 and 65535 - 20 = 65515.
    const Case cases[] = {
        {"both given", {"in.qlx", "out.gif", "80", "60"}, 7, 5, 80, 60, 7, 5},
        {"with the switch", {"/d", "in.qlx", "out.gif", " +90", "70x"}, 7, 5, 90, 70, 7, 5},
        {"a zero height", {"in.qlx", "out.gif", "640", "0"}, 7, 5, 37, 25, 7, 5},
        {"only the width", {"in.qlx", "out.gif", "800"}, 7, 5, 37, 25, 7, 5},
        {"no digits", {"in.qlx", "out.gif", "wide", "50"}, 7, 5, 37, 25, 7, 5},
        {"negative", {"in.qlx", "out.gif", "-5", "50"}, 7, 5, 37, 25, 7, 5},
        {"held to 16 bits", {"in.qlx", "out.gif", "99999", "65535"}, 7, 5, 65535, 65535, 7, 5},
        {"smaller than the image", {"in.qlx", "out.gif", "10", "10"}, 7, 5, 37, 25, 7, 5},
        {"one side smaller", {"in.qlx", "out.gif", "100", "10"}, 7, 5, 100, 25, 7, 5},
        {"no origin", {"in.qlx", "out.gif"}, 0, 0, 30, 20, 0, 0},
        {"origin only across", {"in.qlx", "out.gif"}, 12, 0, 42, 20, 12, 0},
        {"origin at the far edge", {"in.qlx", "out.gif"}, 65535, 65535, 65535, 65535, 65505, 65515},
    };
    const Bytes px = fixture::photo_pixels(30, 20, 1, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image img = picture(3, 8, 30, 20, px, 0x20);
        img.header.x_origin = c.x_origin;
        img.header.y_origin = c.y_origin;
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(img));
        const testrun::Result r = qlx2gif(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        const Bytes file = dir.read("out.gif");
        // Parsed directly because the cases with a 65535 by 65535 screen skip the fuller check at
        // the end of the loop.
        const Gif g = parse_gif(file);
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.screen_width, c.screen_width);
        EXPECT_EQ(g.screen_height, c.screen_height);
        EXPECT_EQ(g.left, c.left);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(g.pixels, px);
        // giflib refuses an image that is not confined to its screen
        if (c.screen_width < 1000) expect_gif_file(dir.file("out.gif"), px, grey_ramp(256));
    }
}

TEST(Qlx2gif, DitherSwitchIsASlashDWithNoFurtherSlash) {
    const Bytes px = fixture::photo_pixels(8, 3, 1, 2);
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(picture(3, 8, 8, 3, px, 0x20)));
    // a full name that begins with /d, through the /dev folder
    const std::string slash_d_name = "/dev/.." + dir.file("in.qlx");
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    // A first argument is the switch if it starts with /d in either case and holds no other slash,
    // so /Dither counts as one. The name through /dev has more slashes and is taken as the input,
    // both in first place and after a real switch.
    const Case cases[] = {
        {{slash_d_name, "a.gif"}, "a.gif"},       {{slash_d_name, "b.gif", "40", "30"}, "b.gif"},
        {{"/d", slash_d_name, "c.gif"}, "c.gif"}, {{"/Dither", "in.qlx", "d.gif"}, "d.gif"},
        {{"/d", "in.qlx", "e.gif"}, "e.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const testrun::Result r = qlx2gif(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        ASSERT_TRUE(dir.exists(c.output));
        expect_gif_file(dir.file(c.output), px, grey_ramp(256));
    }
    // the screen size stays with the names
    EXPECT_EQ(parse_gif(dir.read("b.gif")).screen_width, 40u);
}

// The switch is not counted as a name, so /d with one file is still too few. The text goes to
// standard output with status 1, and standard error stays empty.
TEST(Qlx2gif, UsageWithFewerThanTwoNames) {
    const std::vector<std::vector<std::string>> cases = {{}, {"in.qlx"}, {"/d", "in.qlx"}, {"/DITHER", "x"}};
    testrun::ScratchDir dir;
    for (const auto& args : cases) {
        const testrun::Result r = qlx2gif(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, USAGE);
        EXPECT_EQ(r.err, "");
    }
    // in.qlx was never created, yet the usage text appeared, so the names are counted before the
    // input is opened.
    EXPECT_TRUE(dir.list().empty());
}

TEST(Qlx2gif, FailuresPrintOneMessageAndLeaveNoOutput) {
    struct Case {
        const char* what;
        Bytes file;   // in.qlx (empty: none)
        std::vector<std::string> args;
        std::string message;
    };
    // A valid picture, used where the output name is what has to fail.
    const Bytes grey = fixture::build(picture(3, 8, 4, 4, Bytes(16, 9), 0x20));
    // Pixels are generated to fit the depth, so these pictures are rejected for their header
    // values and not for lacking data. A width or height of 0 gives no pixels.
    auto built = [](uint8_t type, uint8_t depth, uint16_t w = 6, uint16_t h = 5) {
        return fixture::build(picture(type, depth, w, h, fixture::photo_pixels(w, h, (depth + 7) / 8, 1)));
    };
    // Without the switch the messages show the name in upper case; after the switch the input name
    // appears as typed. Writing the input as ./in.qlx makes the two names differ as text, so the
    // program has to notice that they are the same file.
    const Case cases[] = {
        {"missing input", {}, {"in.qlx", "out.gif"}, "Can not open IN.QLX\n"},
        {"missing input after the switch", {}, {"/d", "in.qlx", "out.gif"}, "Can not open in.qlx\n"},
        {"input is a folder", {}, {".", "out.gif"}, "Can not open .\n"},
        {"24-bit", built(2, 24), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"32-bit packed", built(10, 32), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"8-bit true colour", built(2, 8), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"no image data", built(0, 8), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"obsolete compressed type", built(32, 8), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"4-bit grey", built(3, 4), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"16-bit colour-mapped", built(1, 16), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"16-bit without pixels", built(2, 16, 0, 5), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"8-bit without pixels", built(1, 8, 0, 5), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"1-bit without rows", built(11, 1, 9, 0), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"16-bit without rows", built(10, 15, 5, 0), {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"shorter than a header", Bytes{3, 0, 1}, {"in.qlx", "out.gif"}, NOT_SUPPORTED},
        {"no such folder", grey, {"in.qlx", "nowhere/out.gif"}, "Unable to create NOWHERE/OUT.GIF\n"},
        {"output is the input", grey, {"in.qlx", "./in.qlx"}, "Unable to create ./IN.QLX\n"},
        {"output is a folder", grey, {"in.qlx", "sub"}, "Unable to create SUB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        mkdir(dir.file("sub").c_str(), 0755);
        if (!c.file.empty()) dir.write("in.qlx", c.file);
        // An older output must survive each of these failures, including those found before any
        // output is started.
        dir.write("out.gif", {'o', 'l', 'd'});
        const testrun::Result r = qlx2gif(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, "");
        // The folder sub exists in every case but is not expected here, as the listing holds files
        // only. The names are given in sorted order.
        std::vector<std::string> expected = {"out.gif"};
        if (!c.file.empty()) expected.insert(expected.begin(), "in.qlx");
        EXPECT_EQ(dir.list(), expected);
        EXPECT_EQ(dir.read("out.gif"), (Bytes{'o', 'l', 'd'}));
        // Matters most when the output names the input: the picture must not have been emptied or
        // overwritten.
        if (!c.file.empty()) {
            EXPECT_EQ(dir.read("in.qlx"), c.file);
        }
    }
}

// Upper case belongs to the messages alone: files are opened and created with the letters as
// given.
TEST(Qlx2gif, NamesAreUsedAsTyped) {
    const Bytes px = fixture::photo_pixels(8, 3, 1, 2);
    testrun::ScratchDir dir;
    dir.write("Pic.qlx", fixture::build(picture(3, 8, 8, 3, px, 0x20)));
    const testrun::Result r = qlx2gif(dir, {"Pic.qlx", "Out.Gif"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"Out.Gif", "Pic.qlx"}));
    // An older file of that name is replaced, keeping its permission bits.
    chmod(dir.file("Out.Gif").c_str(), 0640);
    dir.write("Out.Gif", {'x'});
    // Set again after the write, so the bits do not depend on how dir.write makes the file.
    chmod(dir.file("Out.Gif").c_str(), 0640);
    ASSERT_EQ(qlx2gif(dir, {"Pic.qlx", "Out.Gif"}).status, 0);
    expect_gif_file(dir.file("Out.Gif"), px, grey_ramp(256));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("Out.Gif").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Qlx2gif, TruncatedDataStillGivesADecodableFile) {
    // Missing pixels read as 0; a packet header cut off ends nothing early.
    const Bytes px = fixture::photo_pixels(40, 30, 1, 6);
    for (uint8_t type : std::initializer_list<uint8_t>{1, 9}) {
        SCOPED_TRACE(int(type));
        Image img = picture(type, 8, 40, 30, px, 0x20);
        Bytes table(768, 0);
        color_map_24(img, 0, 256, table);
        Bytes file = fixture::build(img);
        // Cuts off as many bytes as half the image data. The raw picture has 1200 bytes, so at
        // least 600, or 15 rows, remain; the check below looks at 10 rows, which leaves room for
        // packets that do not divide evenly.
        const size_t keep = file.size() - img.image_data.size() / 2;
        file.resize(keep);
        testrun::ScratchDir dir;
        dir.write("in.qlx", file);
        const testrun::Result r = qlx2gif(dir, {"in.qlx", "out.gif"});
        EXPECT_EQ(r.status, 0) << r.out;
        const Gif g = parse_gif(dir.read("out.gif"));
        ASSERT_TRUE(g.ok) << g.error;
        // Must stop the test on failure, since the comparison that follows reads 400 pixels from
        // g.pixels without a bound.
        ASSERT_EQ(g.pixels.size(), px.size());
        // The rows before the cut are intact.
        EXPECT_TRUE(std::equal(px.begin(), px.begin() + 40 * 10, g.pixels.begin()));
        // The pixels passed in are the ones just parsed, so this checks that the other readers
        // agree with parse_gif and that the colour table is intact.
        expect_gif_file(dir.file("out.gif"), g.pixels, table);
    }
}

TEST(Qlx2gif, SizeLimitIsAWriteError) {
    // Random indices barely compress, so the 90000 pixels give a GIF well above the file size
    // limit set below.
    Bytes noise = random_indices(300 * 300, 256, 4);
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(picture(3, 8, 300, 300, noise, 0x20)));
    dir.write("out.gif", {'o', 'l', 'd'});
    // The shell takes the program path as $0 and the file names as $@. With exec the program
    // replaces the shell, so it runs under the limit and the status is its own. POSIX counts
    // ulimit -f in 512-byte units, which makes 40 of them 20480 bytes.
    const testrun::Result r = testrun::run(
        "/bin/sh", {"-c", "ulimit -f 40; exec \"$0\" \"$@\"", testrun::program_path("qlx2gif"), "in.qlx", "out.gif"},
        "", dir.path);
    // Going over the limit raises SIGXFSZ, which by default ends the process, so status 1 with a
    // message means the program outlived it and saw the write fail.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "WRITE ERROR:  Disk full\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.qlx", "out.gif"}));
    EXPECT_EQ(dir.read("out.gif"), (Bytes{'o', 'l', 'd'}));
}

class Interrupted : public testing::TestWithParam<int> {};

TEST_P(Interrupted, RemovesTheUnfinishedOutput) {
    const int sig = GetParam();
    // A big dithered 16-bit picture takes long enough to catch mid-write.
    const uint16_t w = 2000, h = 1500;
    // Two bytes for each of 2000 * 1500 pixels, 6000000 bytes in all.
    Bytes noise = random_indices(size_t(w) * h * 2, 256, 9);
    testrun::ScratchDir dir;
    const Bytes input = fixture::build(picture(2, 16, w, h, noise));
    dir.write("in.qlx", input);
    dir.write("out.gif", {'o', 'l', 'd'});
    bool sent = false;
    // The signal waits until a file whose name starts with .out.gif. appears, the sign that
    // writing has begun. The flag keeps it to one signal, so the clean-up is not interrupted a
    // second time.
    const testrun::Result r = testrun::run("qlx2gif", {"/d", "in.qlx", "out.gif"}, "", dir.path, 120, [&](int pid) {
        if (!sent && outputtest::has_file_starting(dir, ".out.gif.")) {
            kill(pid, sig);
            sent = true;
        }
    });
    // Without this check, a run that finished too early would fail further down with a misleading
    // status.
    ASSERT_TRUE(sent) << "the run ended before its output appeared";
    // Follows the shell convention for a process ended by a signal: 129 for SIGHUP, 130 for SIGINT
    // and 143 for SIGTERM.
    EXPECT_EQ(r.status, 128 + sig);
    // The hidden unfinished file must be gone and the older output still in place, so out.gif may
    // be replaced only once the new file is complete.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.qlx", "out.gif"}));
    EXPECT_EQ(dir.read("out.gif"), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(dir.read("in.qlx") == input);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& p) {
    return std::string(p.param == SIGINT ? "Int" : p.param == SIGTERM ? "Term" : "Hup");
});

TEST(Qlx2gif, SamplePicturesConvert) {
    // The demo's pictures at their full size, through every decoder.
    for (uint8_t type : std::initializer_list<uint8_t>{1, 9, 3, 11}) {
        SCOPED_TRACE(int(type));
        const Image img = fixture::make_image(type, 8, 640, 480, 7);
        // Regenerates the pixels with the size and seed given to make_image, so the two calls have
        // to be changed together.
        const Bytes px = fixture::photo_pixels(640, 480, 1, 7);
        Bytes table = grey_ramp(256);
        if (type == 1 || type == 9) {
            // Repeats the colour map that make_image is expected to store for mapped types; entry
            // 100 is 100, 155 and 300 - 256 = 44. The grey types keep the ramp.
            for (uint32_t i = 0; i < 256; ++i) {
                table[3 * i] = uint8_t(i);
                table[3 * i + 1] = uint8_t(255 - i);
                table[3 * i + 2] = uint8_t((i * 3) & 0xFF);
            }
        }
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(img));
        ASSERT_EQ(qlx2gif(dir, {"in.qlx", "out.gif"}).status, 0);
        // At 480 lines nothing is trimmed, and the pictures are stored bottom line first, so just
        // the line order has to be turned round.
        expect_gif_file(dir.file("out.gif"), display_order(px, 640, 480, false), table);
    }
}

}   // namespace
