// qlxtopam end to end: every QLX pixel kind, map entry size and corner as a
// PAM that pamfile accepts and netpbm's pamtopng turns into the exact
// pixels; files, standard input and pipelines; pictures it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"
#include "tests/pamtoqlx/netpbm_test_support.h"

using fixture::Bytes;
using netpbmtest::sh_quote;

namespace {

testrun::Result qlxtopam(const testrun::ScratchDir& dir, const std::vector<std::string>& args,
                         const std::string& input = "") {
    return testrun::run("qlxtopam", args, input, dir.path, 60);
}

// Repeats the top three bits at the bottom so that the full range is reached: 31 gives 248 | 7 =
// 255, 16 gives 128 | 4 = 132 and 0 stays 0.
uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

// A 5-5-5 word's colour, widened.
void put_555(Bytes& out, uint32_t w) {
    // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4, so 0x7C00 gives 255, 0, 0. Bit 15
    // is left to the caller.
    out.insert(out.end(), {widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31)});
}

struct Case {
    const char* name;
    fixture::Image image;
    const char* mode;            // what PIL sees: L, RGB, RGBA (without an extension area)
    int alpha_attributes = -1;   // the extension area's value; -1: the fixture's
};

// What PIL sees of a picture: true-colour attribute bits are alpha unless
// the extension area says they hold none (0, 1 or 2).
std::string mode_of(const Case& c, const fixture::Image& img) {
    // The low three bits give the kind with or without run-length packing, as 10 & 7 = 2.
    // Colour-mapped pictures keep their mode, because their alpha comes from the map entries and
    // not from attribute bits.
    const bool true_colour = (img.header.image_type & 7) == 2;
    if (true_colour && img.trailer && img.trailer->extension && img.trailer->extension->alpha_attributes <= 2)
        return "RGB";
    return c.mode;
}

// The pixels a picture shows, top-down, in the mode given.
Bytes expected(const fixture::Image& image, const std::string& mode) {
    const fixture::Header& h = image.header;
    const uint32_t bpp = (h.pixel_depth + 7u) / 8u;
    Bytes stored = image.image_data;
    if (h.image_type >= 9) {
        EXPECT_TRUE(fixture::rle_decode(image.image_data, h.width, h.height, bpp, stored));
    }
    const uint32_t entry = (h.color_map_entry_size + 7u) / 8u;
    const bool alpha = mode == "RGBA";
    std::vector<Bytes> rows(h.height);
    for (uint32_t s = 0; s < h.height; ++s) {
        Bytes line;
        for (uint32_t x = 0; x < h.width; ++x) {
            // With bit 0x10 lines are stored right to left, so in a line of 37 pixels the one
            // shown at x = 0 is stored at 36.
            const uint32_t i = (h.image_descriptor & 0x10) ? h.width - 1 - x : x;
            const uint8_t* p = &stored[(size_t(s) * h.width + i) * bpp];
            if ((h.image_type & 7) == 1) {
                // Signed arithmetic matters here: with the map starting at 40, a pixel value of 10
                // gives -30 and not a huge index. Values below or past the map keep the opaque
                // black set up next.
                const int index = p[0] - h.color_map_origin;
                Bytes rgba = {0, 0, 0, 255};
                if (index >= 0 && index < h.color_map_length) {
                    const uint8_t* e = &image.color_map[size_t(index) * entry];
                    // Two-byte entries are always opaque, whatever their top bit holds. Longer
                    // ones are stored blue, green, red and, with four bytes, alpha.
                    if (entry == 2) {
                        Bytes rgb;
                        put_555(rgb, e[0] | (e[1] << 8));
                        rgba = {rgb[0], rgb[1], rgb[2], 255};
                    } else {
                        rgba = {e[2], e[1], e[0], uint8_t(entry == 4 ? e[3] : 255)};
                    }
                }
                line.insert(line.end(), rgba.begin(), rgba.begin() + (alpha ? 4 : 3));
            } else if (bpp == 1) {
                line.push_back(p[0]);
            } else if (bpp == 2) {
                put_555(line, p[0] | (p[1] << 8));
                // The attribute bit is bit 15 of the word, the top bit of the second byte, and
                // becomes full or no alpha.
                if (alpha) line.push_back((p[1] & 0x80) ? 255 : 0);
            } else {
                line.insert(line.end(), {p[2], p[1], p[0]});
                if (alpha) line.push_back(p[3]);
            }
        }
        rows[(h.image_descriptor & 0x20) ? s : h.height - 1 - s] = line;
    }
    Bytes all;
    for (const Bytes& r : rows) all.insert(all.end(), r.begin(), r.end());
    return all;
}

fixture::Image with_descriptor(fixture::Image img, uint8_t descriptor) {
    // The stored bytes are not rearranged, so the same data shows a mirrored picture under another
    // corner. expected() reads the corner from this same field.
    img.header.image_descriptor = descriptor;
    return img;
}

// A colour-mapped picture with a map of `length` entries of `entry_size`
// bits from `origin`; indices below the origin read black.
fixture::Image mapped(uint8_t type, uint8_t entry_size, uint16_t origin, uint16_t length, uint8_t descriptor) {
    fixture::Image img = fixture::make_image(type, 8, 37, 23, 5);
    fixture::Header& h = img.header;
    h.color_map_entry_size = entry_size;
    h.color_map_origin = origin;
    h.color_map_length = length;
    h.image_descriptor = descriptor;
    img.color_map.clear();
    // Entries differ so that a wrong index shows up as a wrong colour. Values wrap at 256: entry
    // 100 has blue 300 - 256 = 44, green 155 and red 700 - 512 = 188. The 16-bit words are masked
    // to leave bit 15 clear.
    for (uint32_t k = 0; k < length; ++k) {
        if (entry_size <= 16) {
            fixture::put_u16(img.color_map, (k * 1103u) & 0x7FFF);
        } else {
            img.color_map.insert(img.color_map.end(), {uint8_t(k * 3), uint8_t(255 - k), uint8_t(k * 7)});
            if (entry_size == 32) img.color_map.push_back(uint8_t(k * 5));
        }
    }
    return img;
}

// Modes are those without an extension area; mode_of adjusts them for format 2.0. The low four
// descriptor bits decide on alpha: 32-bit pixels with 0x08 are RGBA, with 0x00 RGB. The map of 250
// entries from 3 ends at 252, so indices 0 to 2 and 253 to 255 read black.
std::vector<Case> cases() {
    return {
        {"grey, top left", with_descriptor(fixture::make_image(3, 8, 37, 23), 0x20), "L"},
        {"grey run-length, bottom left", with_descriptor(fixture::make_image(11, 8, 37, 23), 0x00), "L"},
        {"24-bit, bottom right", with_descriptor(fixture::make_image(2, 24, 37, 23), 0x10), "RGB"},
        {"24-bit run-length, top right", with_descriptor(fixture::make_image(10, 24, 37, 23), 0x30), "RGB"},
        {"5-5-5 with attribute bit", with_descriptor(fixture::make_image(2, 16, 37, 23), 0x01), "RGBA"},
        {"5-5-5 with useful alpha", with_descriptor(fixture::make_image(10, 16, 37, 23), 0x21), "RGBA", 3},
        {"15-bit run-length", with_descriptor(fixture::make_image(10, 15, 37, 23), 0x20), "RGB"},
        {"32-bit with alpha", with_descriptor(fixture::make_image(2, 32, 37, 23), 0x08), "RGBA"},
        {"32-bit run-length with alpha, top", with_descriptor(fixture::make_image(10, 32, 37, 23), 0x28), "RGBA"},
        {"32-bit without attribute bits", with_descriptor(fixture::make_image(2, 32, 37, 23), 0x00), "RGB"},
        {"32-bit, alpha undefined", with_descriptor(fixture::make_image(2, 32, 37, 23), 0x08), "RGBA", 1},
        {"32-bit, alpha undefined but kept", with_descriptor(fixture::make_image(2, 32, 37, 23), 0x08), "RGBA", 2},
        {"32-bit pre-multiplied", with_descriptor(fixture::make_image(10, 32, 37, 23), 0x08), "RGBA", 4},
        {"mapped 24-bit entries", mapped(1, 24, 0, 256, 0x00), "RGB"},
        {"mapped 16-bit entries from 40, run-length", mapped(9, 16, 40, 216, 0x20), "RGB"},
        {"mapped 15-bit entries, right to left", mapped(1, 15, 0, 256, 0x10), "RGB"},
        {"mapped 32-bit entries with alpha", mapped(9, 32, 3, 250, 0x30), "RGBA"},
    };
}

}   // namespace

TEST(QlxToPam, EveryKindGivesItsExactPixels) {
    REQUIRE_PEER_PIL();
    REQUIRE_PEER_TOOL("pamtopng");
    REQUIRE_PEER_TOOL("pamfile");
    testrun::ScratchDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (bool format_2 : {false, true}) {
            fixture::Image img = c.image;
            if (format_2) {
                img.trailer = fixture::full_trailer(img);
                // Only the format 2.0 round can carry the value. With 1 or 2 the same picture is
                // RGBA without an extension area and RGB with one.
                if (c.alpha_attributes >= 0) img.trailer->extension->alpha_attributes = uint8_t(c.alpha_attributes);
            }
            dir.write("pic.qlx", fixture::build(img));
            const testrun::Result r = qlxtopam(dir, {"-o", "pic.pam", "pic.qlx"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            int status = -1;
            const std::string info = peers::shell("pamfile " + sh_quote(dir.file("pic.pam")) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << info;
            const netpbmtest::Decoded d = netpbmtest::pam_decode(dir.file("pic.pam"));
            const std::string mode = mode_of(c, img);
            EXPECT_EQ(d.mode, mode);
            EXPECT_EQ(d.width, c.image.header.width);
            EXPECT_EQ(d.height, c.image.header.height);
            // Pre-multiplied colours are expected as stored: expected() does not divide them by
            // alpha, and the program must not either.
            EXPECT_TRUE(d.pixels == expected(img, mode));
        }
    }
}

TEST(QlxToPam, StandardInputPipesAndFiles) {
    REQUIRE_PEER_PIL();
    for (const char* tool : {"pamscale", "pamtopng", "pamtopnm"}) REQUIRE_PEER_TOOL(tool);
    testrun::ScratchDir dir;
    // bottom-up run-length: from a pipe the reader must spool it
    const Case c = {"24-bit run-length bottom-up", with_descriptor(fixture::make_image(10, 24, 40, 30), 0x00), "RGB"};
    fixture::Image img = c.image;
    img.trailer = fixture::full_trailer(img);
    const Bytes qlx = fixture::build(img);
    dir.write("pic.qlx", qlx);
    const std::string program = sh_quote(testrun::program_path("qlxtopam"));
    const std::string cd = "cd " + sh_quote(dir.path) + " && ";
    int status = -1;
    // The same picture arrives through a pipe, as a redirected file and by name. Without -o the
    // PAM goes to standard output. The commands are joined by &&, so one failure shows in the
    // status.
    peers::shell(cd + "cat pic.qlx | " + program + " > piped.pam && " + program + " < pic.qlx > redirected.pam && " +
                     program + " pic.qlx > named.pam",
                 &status);
    ASSERT_EQ(status, 0);
    for (const char* name : {"piped.pam", "redirected.pam", "named.pam"}) {
        SCOPED_TRACE(name);
        const netpbmtest::Decoded d = netpbmtest::pam_decode(dir.file(name));
        EXPECT_EQ(d.mode, "RGB");
        EXPECT_TRUE(d.pixels == expected(c.image, "RGB"));
    }
    // a netpbm pipeline: halved, then PNG
    peers::shell(cd + program + " pic.qlx | pamscale 0.5 | pamtopng > half.png", &status);
    ASSERT_EQ(status, 0);
    const netpbmtest::Decoded half = netpbmtest::pil_decode(dir.file("half.png"));
    EXPECT_EQ(half.mode, "RGB");
    // Half of 40 x 30. The size is checked as well because a pipeline normally reports just the
    // status of its last command, here pamtopng.
    EXPECT_EQ(half.width, 20u);
    EXPECT_EQ(half.height, 15u);
    // pamtopnm makes the PPM of the same pixels
    const std::string ppm = peers::shell(cd + program + " pic.qlx | pamtopnm", &status);
    ASSERT_EQ(status, 0);
    const Bytes raster = expected(c.image, "RGB");
    // A P6 file is this text header followed by the bare RGB bytes, here 40 * 30 * 3 = 3600.
    EXPECT_EQ(ppm, "P6\n40 30\n255\n" + std::string(raster.begin(), raster.end()));
}

TEST(QlxToPam, PicturesItCannotReadLeaveNoOutput) {
    testrun::ScratchDir dir;
    fixture::Image short_raw = fixture::make_image(2, 24, 300, 300);
    short_raw.image_data.resize(300 * 3 * 200);   // two thirds of the rows: more than one buffer
    fixture::Image short_rle = fixture::make_image(10, 24, 300, 300);
    short_rle.image_data.resize(short_rle.image_data.size() / 2);
    fixture::Image no_data = fixture::make_image(2, 24, 10, 10);
    no_data.header.image_type = 0;
    fixture::Image odd_depth = fixture::make_image(2, 24, 10, 10);
    odd_depth.header.pixel_depth = 12;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0}},
        {"header cut short", {0, 0, 2, 0, 0}},
        {"raw data cut short", fixture::build(short_raw)},
        {"run-length data cut short", fixture::build(short_rle)},
        {"image type 0", fixture::build(no_data)},
        {"12-bit true colour", fixture::build(odd_depth)},
        {"0 pixels wide", fixture::build(fixture::make_image(2, 24, 0, 7))},
        {"0 pixels high, run-length, format 2.0", fixture::build([] {
             // The trailer is added after the picture is made, so a lambda called on the spot
             // builds the value inside the table.
             fixture::Image img = fixture::make_image(10, 32, 7, 0);
             img.trailer = fixture::full_trailer(img);
             return img;
         }())},
        {"0 x 0 colour-mapped", fixture::build(fixture::make_image(1, 8, 0, 0))},
    };
    const std::string program = sh_quote(testrun::program_path("qlxtopam"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("pic.qlx", c.file);
        const testrun::Result named = qlxtopam(dir, {"-o", "pic.pam", "pic.qlx"});
        EXPECT_EQ(named.status, 1);
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(named.err.rfind("qlxtopam: pic.qlx: ", 0), 0u) << named.err;
        EXPECT_EQ(std::count(named.err.begin(), named.err.end(), '\n'), 1) << named.err;
        // With -o, a failed run must not leave even part of pic.pam behind.
        EXPECT_EQ(named.files.size(), 1u);   // pic.qlx alone
        // refused as a PAM cannot hold it (no WIDTH 0 header)
        if (std::string(c.name).find("0 ") == 0) {
            EXPECT_EQ(named.err, "qlxtopam: pic.qlx: a picture without pixels cannot be a PAM\n");
        }
        // a redirected standard output is left as it was found
        int status = -1;
        // The shell creates out.pam empty before the program starts, so the file always exists. A
        // size of 0 shows that nothing was written before the picture was found unreadable.
        peers::shell("cd " + sh_quote(dir.path) + " && " + program + " pic.qlx > out.pam 2>/dev/null", &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(dir.read("out.pam").size(), 0u);
        // Without this, the next case would find two files in the folder and fail its count of
        // one.
        std::remove(dir.file("out.pam").c_str());
    }
    const testrun::Result missing = qlxtopam(dir, {"nothere.qlx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qlxtopam: nothere.qlx: No such file or directory\n");
    EXPECT_EQ(missing.out, "");
    // With no file name the message calls the source "standard input", and the text given is
    // shorter than a QLX header.
    const testrun::Result from_stdin = qlxtopam(dir, {}, "P6 1 1 255\n");
    EXPECT_EQ(from_stdin.status, 1);
    EXPECT_EQ(from_stdin.err.rfind("qlxtopam: standard input: ", 0), 0u) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, "");
}
