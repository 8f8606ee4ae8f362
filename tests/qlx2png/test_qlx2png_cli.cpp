// qlx2png end to end: every pixel kind, map entry size and corner to a PNG
// that pngcheck accepts and PIL decodes to the exact pixels, the fields as
// chunks PIL reads, the way back through png2qlx with every field, the
// postage stamp, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/picture_reader.h"
#include "tests/support/peers.h"
#include "tests/support/picture_checks.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;
using fixture::Image;

namespace {

struct Kind {
    const char* name;
    uint8_t type;   // uncompressed type; packed cases add 8
    uint8_t depth;
    uint8_t entry_size;   // colour map entry bits (mapped only)
    uint8_t attribute_bits;
    int alpha_attributes = -1;   // the extension area's value; -1: the fixture's
};

// Whether a picture's attribute bits are alpha: declared, and the extension
// area does not say they hold none (0 no alpha, 1 and 2 undefined).
bool alpha_kept(const Image& img) {
    if ((img.header.image_descriptor & 0x0F) == 0) return false;
    return !(img.trailer && img.trailer->extension && img.trailer->extension->alpha_attributes <= 2);
}

// The pixels PIL should see, as R,G,B,A a pixel, top row first: computed
// here from the stored bytes, independently of the converter.
Bytes expected_rgba(const Image& img, const Bytes& stored) {
    const auto& h = img.header;
    const uint32_t bpp = (h.pixel_depth + 7u) / 8u, w = h.width, ht = h.height;
    const bool top = (h.image_descriptor & 0x20) != 0, right = (h.image_descriptor & 0x10) != 0;
    const bool alpha = alpha_kept(img);
    auto widen = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
    Bytes out;
    for (uint32_t y = 0; y < ht; ++y) {
        const uint32_t sy = top ? y : ht - 1 - y;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = right ? w - 1 - x : x;
            const uint8_t* p = stored.data() + (size_t(sy) * w + sx) * bpp;
            uint8_t r = 0, g = 0, b = 0, a = 255;
            if ((h.image_type & 7) == 1) {
                const int i = int(p[0]) - h.color_map_origin;
                const uint32_t eb = (h.color_map_entry_size + 7u) / 8u;
                if (i >= 0 && i < h.color_map_length) {
                    const uint8_t* e = img.color_map.data() + size_t(i) * eb;
                    if (eb == 2) {
                        const uint32_t v = e[0] | e[1] << 8;
                        r = widen((v >> 10) & 31), g = widen((v >> 5) & 31), b = widen(v & 31);
                    } else {
                        b = e[0], g = e[1], r = e[2];
                        if (eb == 4) a = e[3];
                    }
                }
            } else if ((h.image_type & 7) == 3) {
                r = g = b = p[0];
            } else if (bpp == 2) {
                const uint32_t v = p[0] | p[1] << 8;
                r = widen((v >> 10) & 31), g = widen((v >> 5) & 31), b = widen(v & 31);
                if (alpha) a = (v & 0x8000) ? 255 : 0;
            } else {
                b = p[0], g = p[1], r = p[2];
                if (bpp == 4 && alpha) a = p[3];
            }
            out.insert(out.end(), {r, g, b, a});
        }
    }
    return out;
}

// Where two pixel dumps first differ (in pixels), or "same".
std::string first_difference(const std::string& got, const std::string& want) {
    if (got == want) return "same";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "differ at pixel " + std::to_string(i / 8) + ": got " + got.substr(i / 8 * 8, 16) + " want " +
           want.substr(i / 8 * 8, 16) + " (sizes " + std::to_string(got.size()) + ", " + std::to_string(want.size()) +
           ")";
}

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) s += {digits[c >> 4], digits[c & 15]};
    return s;
}

using picture_checks::pil_rgba;

// The fields of a QLX file as the library serializes them, and its rows.
struct Read {
    Bytes fields;
    Bytes rows;
    PictureInfo info;
};
Read read_qlx(const std::string& path) {
    PictureReader reader;
    Read r;
    if (picture_open(reader, path) != Status::ok) return r;
    r.info = reader.info;
    Bytes row(reader.info.row_bytes);
    for (uint32_t y = 0; y < reader.info.height; ++y) {
        if (picture_read_row(reader, row.data()) != Status::ok) return Read{};
        r.rows.insert(r.rows.end(), row.begin(), row.end());
    }
    // where the tables lie follows from the image data's length, which a
    // different packing changes; what they hold is compared
    reader.fields.ext.color_correction_offset = reader.fields.ext.postage_stamp_offset = 0;
    reader.fields.ext.scan_line_offset = 0;
    fields_to_bytes(reader.fields, r.fields);
    return r;
}

Image picture_of(const Kind& k, bool packed, uint8_t corner, uint16_t width, uint16_t height, Bytes& stored) {
    Image img;
    auto& h = img.header;
    h.image_type = uint8_t(k.type + (packed ? 8 : 0));
    h.pixel_depth = k.depth;
    h.width = width;
    h.height = height;
    h.image_descriptor = uint8_t(k.attribute_bits | corner << 4);
    h.x_origin = 17;
    h.y_origin = 33;
    const uint32_t bpp = (k.depth + 7u) / 8u;
    stored = fixture::photo_pixels(width, height, bpp, 7);
    if (k.type == 1) {
        // a map of 200 entries from index 20: indices outside it read black
        h.color_map_type = 1;
        h.color_map_origin = 20;
        h.color_map_length = 200;
        h.color_map_entry_size = k.entry_size;
        img.color_map = fixture::photo_pixels(200, 1, (k.entry_size + 7u) / 8u, 3);
    }
    img.trailer = fixture::full_trailer(img);   // again below, once the pixels are there
    if (k.alpha_attributes >= 0) img.trailer->extension->alpha_attributes = uint8_t(k.alpha_attributes);
    // without alpha, the fourth byte (and the 5-5-5 word's top bit) carries
    // nothing and does not come back
    if (bpp == 4 && !alpha_kept(img))
        for (size_t i = 3; i < stored.size(); i += 4) stored[i] = 0;
    if (bpp == 2 && !alpha_kept(img))
        for (size_t i = 1; i < stored.size(); i += 2) stored[i] &= 0x7F;
    img.image_data = packed ? fixture::rle_encode(stored, width, height, bpp, true) : stored;
    img.id = {'P', 'i', 'c', ' ', 'o', 'n', 'e'};
    img.trailer = fixture::full_trailer(img);
    if (k.alpha_attributes >= 0) img.trailer->extension->alpha_attributes = uint8_t(k.alpha_attributes);
    return img;
}

const Kind KINDS[] = {
    {"mapped_map15", 1, 8, 15, 0},
    {"mapped_map16", 1, 8, 16, 0},
    {"mapped_map24", 1, 8, 24, 0},
    {"mapped_map32", 1, 8, 32, 0},
    {"grey8", 3, 8, 0, 0},
    {"rgb555", 2, 15, 0, 0},
    {"rgb555_attr", 2, 16, 0, 1},
    {"rgb24", 2, 24, 0, 0},
    {"rgba32", 2, 32, 0, 8},
    {"rgbx32", 2, 32, 0, 0},
    {"rgb555_attr_alpha", 2, 16, 0, 1, 3},
    {"rgba32_ignore", 2, 32, 0, 8, 1},
    {"rgba32_retain", 2, 32, 0, 8, 2},
    {"rgba32_premultiplied", 2, 32, 0, 8, 4},
};

}   // namespace

// Every kind in every corner, raw and packed: PIL sees the exact pixels,
// pngcheck accepts the file (dates before 1995 included), and png2qlx gives
// back the same rows and every field (header, ID, map, trailer, stamp) of
// the original.
TEST(Qlx2png, EveryKindAndCornerRoundTrips) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    for (const Kind& k : KINDS) {
        for (uint8_t corner = 0; corner < 4; ++corner) {
            for (bool packed : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + " corner " + std::to_string(corner) + (packed ? " packed" : ""));
                Bytes stored;
                Image img = picture_of(k, packed, corner, 150, 130, stored);
                // a date before 1995 has no tIME (pngcheck refuses it), only Creation Time
                if (corner == 1) img.trailer->extension->date_time[2] = uint16_t(1980 + 2 * (&k - KINDS));
                dir.write("in.qlx", fixture::build(img));
                const auto forth = testrun::run("qlx2png", {"in.qlx"}, "", dir.path);
                ASSERT_EQ(forth.status, 0) << forth.err;
                ASSERT_TRUE(dir.exists("in.png"));
                int status = 0;
                const std::string check = peers::shell("pngcheck -q '" + dir.file("in.png") + "' 2>&1", &status);
                EXPECT_EQ(status, 0) << check;
                EXPECT_EQ(first_difference(pil_rgba(dir.file("in.png")), hex(expected_rgba(img, stored))), "same");
                const auto back = testrun::run("png2qlx", {"-o", "back.qlx", "in.png"}, "", dir.path);
                ASSERT_EQ(back.status, 0) << back.err;
                const Read a = read_qlx(dir.file("in.qlx")), b = read_qlx(dir.file("back.qlx"));
                ASSERT_FALSE(a.fields.empty());
                EXPECT_EQ(a.rows, b.rows);
                EXPECT_EQ(a.fields, b.fields)
                    << "first difference at byte "
                    << std::distance(
                           a.fields.begin(),
                           std::mismatch(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end()).first);
            }
        }
    }
}

// The fields as PNG chunks, read back by PIL; tIME and bKGD as pngcheck
// shows them.
TEST(Qlx2png, FieldsBecomeStandardChunks) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    Bytes stored;
    Image img = picture_of(KINDS[7], false, 2, 140, 140, stored);
    auto& e = *img.trailer->extension;
    e.author_comments[0] = "first line";
    e.author_comments[1] = "second line";
    e.author_comments[2] = e.author_comments[3] = "";
    e.software_id = "Painter";
    e.software_version = 310;
    e.version_letter = 'c';
    e.job_time[0] = 2, e.job_time[1] = 5, e.job_time[2] = 9;
    e.date_time[0] = 7, e.date_time[1] = 14, e.date_time[2] = 2003, e.date_time[3] = 13, e.date_time[4] = 45,
    e.date_time[5] = 30;
    e.key_color = 0xFF102030;
    e.aspect_numerator = 4, e.aspect_denominator = 3;   // pixels 4 wide for 3 high
    e.gamma_numerator = 22, e.gamma_denominator = 10;
    dir.write("pic.qlx", fixture::build(img));
    ASSERT_EQ(testrun::run("qlx2png", {"pic.qlx"}, "", dir.path).status, 0);
    const std::string info = peers::shell(
        peers::python_with_pil() +
        " -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]).info; "
        "print(repr([i.get(k) for k in ('Title', 'Author', 'Comment', 'Software', 'Job', 'Job Time', 'gamma', "
        "'dpi', 'aspect')]))\" '" +
        dir.file("pic.png") + "'");
    EXPECT_EQ(info, "['Pic one', '" + e.author_name + "', 'first line\\nsecond line', 'Painter 3.10c', '" + e.job_name +
                        "', '2:05:09', 0.45455, None, (3, 4)]\n");
    const std::string chunks = peers::shell("pngcheck -v '" + dir.file("pic.png") + "'");
    EXPECT_NE(chunks.find("14 Jul 2003 13:45:30 UTC"), std::string::npos) << chunks;
    EXPECT_NE(chunks.find("red = 0x0010, green = 0x0020, blue = 0x0030"), std::string::npos) << chunks;
    EXPECT_NE(chunks.find("qlXT"), std::string::npos);
    EXPECT_NE(chunks.find("unsafe-to-copy"), std::string::npos);
}

// -stamp writes the stored stamp, upright; a file without one is refused.
TEST(Qlx2png, StampAndItsAbsence) {
    REQUIRE_PEER_PIL();
    testrun::ScratchDir dir;
    Bytes stored;
    Image img = picture_of(KINDS[7], false, 0, 140, 140, stored);   // bottom-up
    dir.write("pic.qlx", fixture::build(img));
    const auto r = testrun::run("qlx2png", {"-stamp", "-o", "stamp.png", "pic.qlx"}, "", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    Image stamp_image;
    stamp_image.header = img.header;
    stamp_image.header.width = stamp_image.header.height = 64;
    EXPECT_EQ(
        first_difference(pil_rgba(dir.file("stamp.png")), hex(expected_rgba(stamp_image, img.trailer->stamp->pixels))),
        "same");

    img.trailer->stamp.reset();
    dir.write("bare.qlx", fixture::build(img));
    const auto none = testrun::run("qlx2png", {"-stamp", "bare.qlx"}, "", dir.path);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("bare.qlx"), std::string::npos);
    EXPECT_NE(none.err.find("no postage stamp"), std::string::npos);
    EXPECT_FALSE(dir.exists("bare.png"));
}

// Inputs that are not pictures, and command lines that cannot be carried
// out: a message naming the file, status 1, no output; the other files of
// the line are still converted.
TEST(Qlx2png, FailuresLeaveNoOutput) {
    testrun::ScratchDir dir;
    Image none = fixture::image_with_data(0, 0, 0, 0, {});
    dir.write("empty.qlx", fixture::build(none));
    dir.write("obsolete.qlx", fixture::build(fixture::image_with_data(32, 8, 4, 4, Bytes(16, 1))));
    dir.write("short.qlx", {1, 2, 3});
    dir.write("good.qlx", fixture::build(fixture::make_image(2, 24, 20, 10)));
    const auto r =
        testrun::run("qlx2png", {"empty.qlx", "obsolete.qlx", "missing.qlx", "short.qlx", "good.qlx"}, "", dir.path);
    EXPECT_EQ(r.status, 1);
    const std::pair<const char*, const char*> messages[] = {
        {"empty.qlx", "image type 0 holds no readable picture"},
        {"obsolete.qlx", "image type 32 holds no readable picture"},
        {"missing.qlx", "No such file or directory"},
        {"short.qlx", "it is not a QLX file: it is shorter than the 18-byte header"},
    };
    for (const auto& [name, what] : messages)
        EXPECT_NE(r.err.find(std::string("qlx2png: ") + name + ": " + what + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.exists("good.png"));
    EXPECT_EQ(dir.list().size(), 5u);   // four inputs and good.png

    const auto two = testrun::run("qlx2png", {"-o", "x.png", "good.qlx", "good.qlx"}, "", dir.path);
    EXPECT_EQ(two.status, 1);
    EXPECT_FALSE(dir.exists("x.png"));
    const auto self = testrun::run("qlx2png", {"-o", "good.qlx", "good.qlx"}, "", dir.path);
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(dir.read("good.qlx"), fixture::build(fixture::make_image(2, 24, 20, 10)));
}

// Inputs whose names cut at the first dot are the same write one output:
// the first is kept and the later ones are refused, while the same input
// given twice is converted twice.
TEST(Qlx2png, InputsOfOneBaseNameDoNotReplaceEachOther) {
    testrun::ScratchDir dir;
    dir.write("a.1.qlx", fixture::build(fixture::make_image(2, 24, 20, 10)));
    dir.write("a.2.qlx", fixture::build(fixture::make_image(3, 8, 7, 5)));
    ASSERT_EQ(testrun::run("qlx2png", {"-o", "first.png", "a.1.qlx"}, "", dir.path).status, 0);

    const auto r = testrun::run("qlx2png", {"a.1.qlx", "a.2.qlx", "a.1.qlx"}, "", dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qlx2png: a.2.qlx: its output a.png was made from a.1.qlx in this run and is left as it is\n");
    EXPECT_EQ(dir.read("a.png"), dir.read("first.png"));

    const auto twice = testrun::run("qlx2png", {"a.2.qlx", "./a.2.qlx"}, "", dir.path);
    EXPECT_EQ(twice.status, 0) << twice.err;
}

// The four programs share one frame: the same command-line messages, file
// names escaped by the suite's one rule, a named output that is a device
// written directly and a link followed.
TEST(Qlx2png, SharedFrameMessagesAndOutputs) {
    testrun::ScratchDir dir;
    dir.write("good.qlx", fixture::build(fixture::make_image(2, 24, 20, 10)));
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"control character and backslash",
         {"bad\x1b\\name.qlx"},
         "qlx2png: bad\\x1b\\\\name.qlx: No such file or directory\n"},
        {"unknown option", {"-big", "good.qlx"}, "qlx2png: unknown option -big\n"},
        {"-o without a name", {"good.qlx", "-o"}, "qlx2png: -o needs the name of the output file\n"},
        {"no file", {}, "qlx2png: no file to convert\n"},
        {"a folder", {"."}, "qlx2png: .: it is a folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = testrun::run("qlx2png", c.args, "", dir.path);
        EXPECT_EQ(r.status, 1);
        // a wrong command line is followed by the usage text, on the same stream
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        const bool wrong_command_line = c.args.empty() || c.args[0] == "-big" || c.args.back() == "-o";
        EXPECT_EQ(r.err.size() > c.err.size(), wrong_command_line) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const auto device = testrun::run("qlx2png", {"-o", "null", "good.qlx"}, "", dir.path);
    EXPECT_EQ(device.status, 0) << device.err;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"good.qlx"});   // no temporary file beside the device
    ASSERT_EQ(symlink("target.png", dir.file("link.png").c_str()), 0);
    const auto linked = testrun::run("png2qlx", {"-o", "back.qlx", "link.png"}, "", dir.path);
    EXPECT_EQ(linked.status, 1);   // the link leads nowhere yet
    const auto through = testrun::run("qlx2png", {"-o", "link.png", "good.qlx"}, "", dir.path);
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_TRUE(dir.exists("target.png"));
    const auto back = testrun::run("png2qlx", {"-o", "back.qlx", "link.png"}, "", dir.path);
    EXPECT_EQ(back.status, 0) << back.err;
}
