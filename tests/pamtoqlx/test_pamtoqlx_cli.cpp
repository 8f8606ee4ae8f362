// pamtoqlx end to end: netpbm pictures made by PIL, ImageMagick and netpbm
// itself, raw and plain, of every tuple and several maxvals, become QLX
// files with the pixels netpbm reads from them; the options' layouts;
// malformed inputs give one message, status 1 and no output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"
#include "tests/pamtoqlx/netpbm_test_support.h"

using fixture::Bytes;
using netpbmtest::sh_quote;

namespace {

// Runs the pamtoqlx program in a scratch directory and judges it from outside: by its exit status,
// its two output streams, the files it leaves and the picture read back from its QLX output. Each
// test owns one directory and walks a table of cases through it, so files of one row are still
// there for the next unless they are removed or overwritten. Expected pixels come either from
// netpbm's own 8-bit reading of the same input or from the bytes the test put in. Exact messages
// are compared, so rewording one in the program means changing the tables here.
testrun::Result pamtoqlx(const testrun::ScratchDir& dir, const std::vector<std::string>& args,
                         const std::string& input = "") {
    return testrun::run("pamtoqlx", args, input, dir.path, 60);
}

// Built from the iterator range, so zero bytes in a raster do not end the string.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Source pictures made by PIL: src.png (RGBA, every alpha level), src_rgb.png,
// src_la.png (grey and alpha), 67 x 45 so that PBM rows end inside a byte.
void make_sources(const testrun::ScratchDir& dir) {
    // The values wrap at 256: the last pixel, x = 66 and y = 44, has red 66 * 7 + 44 = 506, stored
    // as 250. A bitmap row of 67 pixels takes 9 bytes and uses only 3 bits of the last one.
    const std::string script =
        "from PIL import Image\n"
        "w, h = 67, 45\n"
        "im = Image.new('RGBA', (w, h))\n"
        "im.putdata([((x * 7 + y) % 256, (y * 11) % 256, (x * y) % 256, (x * 37 + y * 3) % 256)\n"
        "            for y in range(h) for x in range(w)])\n"
        "im.save('src.png')\n"
        "im.convert('RGB').save('src_rgb.png')\n"
        "Image.merge('LA', (im.convert('L'), im.getchannel('A'))).save('src_la.png')\n";
    dir.write("make.py", Bytes(script.begin(), script.end()));
    // Starts as a failure, so a status that was not filled in cannot pass the check below.
    int status = -1;
    peers::shell("cd " + sh_quote(dir.path) + " && " + sh_quote(peers::python_with_pil()) + " make.py 2>&1", &status);
    ASSERT_EQ(status, 0);
}

// What a QLX picture should hold for netpbm's reading of an input: L stays
// grey, RGB and RGBA stay, LA becomes L, L, L, A.
Bytes expected_pixels(const netpbmtest::Decoded& d) {
    // Modes other than LA are compared exactly as netpbm read them.
    if (d.mode != "LA") return d.pixels;
    Bytes out;
    // Takes the samples in pairs: grey 10 with alpha 200 becomes 10, 10, 10, 200. Testing i + 1
    // keeps the read of the alpha inside the vector and makes an empty picture give an empty
    // result.
    for (size_t i = 0; i + 1 < d.pixels.size(); i += 2)
        out.insert(out.end(), {d.pixels[i], d.pixels[i], d.pixels[i], d.pixels[i + 1]});
    return out;
}

}   // namespace

TEST(PamToQlx, PicturesOfOtherEncodersKeepTheirPixels) {
    REQUIRE_PEER_PIL();
    for (const char* tool : {"convert", "pngtopam", "pamdepth", "pamtopng", "pnmtoplainpnm", "ppmtopgm"})
        REQUIRE_PEER_TOOL(tool);
    testrun::ScratchDir dir;
    make_sources(dir);
    // Ends in "-c ", so each row adds its script in double quotes and keeps to single quotes
    // inside it.
    const std::string py = sh_quote(peers::python_with_pil()) + " -c ";
    const struct {
        const char* name;
        std::string make;   // writes in.pnm from the sources
        // Type 2 is colour and 3 is grey. Grey with alpha is expected as type 2 with 32 bits,
        // because its grey is repeated in three channels, and bitmaps are expected as 8-bit grey.
        uint8_t type, depth, attribute_bits;
        // True for the rows whose maxval is above 255, where a message about the samples is
        // expected. Maxvals of 1 and 15 are scaled up to 8 bits without one.
        bool reduced;
    } cases[] = {
        {"PIL P6", py + "\"from PIL import Image; Image.open('src_rgb.png').save('in.pnm', 'PPM')\"", 2, 24, 0, false},
        {"PIL P5", py + "\"from PIL import Image; Image.open('src.png').convert('L').save('in.pnm', 'PPM')\"", 3, 8, 0,
         false},
        {"PIL P4", py + "\"from PIL import Image; Image.open('src.png').convert('1').save('in.pnm', 'PPM')\"", 3, 8, 0,
         false},
        {"ImageMagick plain PPM", "convert src_rgb.png -compress none ppm:in.pnm", 2, 24, 0, false},
        {"ImageMagick 16-bit PGM", "convert src_rgb.png -colorspace gray -depth 16 pgm:in.pnm", 3, 8, 0, true},
        {"ImageMagick 16-bit PPM", "convert src_rgb.png -depth 16 ppm:in.pnm", 2, 24, 0, true},
        {"ImageMagick PAM RGB_ALPHA", "convert src.png pam:in.pnm", 2, 32, 8, false},
        {"ImageMagick plain PBM", "convert src_rgb.png -monochrome -compress none pbm:in.pnm", 3, 8, 0, false},
        {"netpbm plain PGM", "pngtopam src_rgb.png | ppmtopgm | pnmtoplainpnm > in.pnm", 3, 8, 0, false},
        {"netpbm plain PPM maxval 15", "pngtopam src_rgb.png | pamdepth 15 | pnmtoplainpnm > in.pnm", 2, 24, 0, false},
        {"netpbm PAM GRAYSCALE_ALPHA", "pngtopam -alphapam src_la.png > in.pnm", 2, 32, 8, false},
        {"netpbm PAM RGB_ALPHA maxval 1000", "pngtopam -alphapam src.png | pamdepth 1000 > in.pnm", 2, 32, 8, true},
        {"netpbm PGM maxval 1", "pngtopam src_rgb.png | ppmtopgm | pamdepth 1 > in.pnm", 3, 8, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        // The old in.pnm goes first, so a command that writes nothing cannot pass with the
        // previous row's picture. The parentheses send the error output of the whole pipeline into
        // the text shown on failure.
        const std::string made =
            peers::shell("cd " + sh_quote(dir.path) + " && rm -f in.pnm && (" + c.make + ") 2>&1", &status);
        ASSERT_EQ(status, 0) << made;
        // netpbm's own reading of the input, in 8 bits
        peers::shell("cd " + sh_quote(dir.path) + " && pamdepth 255 in.pnm > ref.pam 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        const netpbmtest::Decoded ref = netpbmtest::pam_decode(dir.file("ref.pam"));
        ASSERT_FALSE(ref.mode.empty());

        const Bytes input = dir.read("in.pnm");
        // With no arguments the picture goes in on standard input and the QLX file comes out on
        // standard output.
        const testrun::Result r = pamtoqlx(dir, {}, text(input));
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.reduced) {
            // A search from the end limited to position 0 matches only a prefix; the rest of the
            // message is left open.
            EXPECT_EQ(r.err.rfind("pamtoqlx: standard input: samples of maxval ", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        netpbmtest::QlxPicture q;
        ASSERT_TRUE(netpbmtest::read_qlx(Bytes(r.out.begin(), r.out.end()), q));
        EXPECT_EQ(q.image_type, c.type);
        EXPECT_EQ(q.pixel_depth, c.depth);
        // The low four bits of the descriptor count the attribute bits of a pixel: 8 with alpha, 0
        // without.
        EXPECT_EQ(q.descriptor & 0x0F, c.attribute_bits);
        EXPECT_EQ(q.width, ref.width);
        EXPECT_EQ(q.height, ref.height);
        // Compared as a truth value, so a failure prints the mode and not thousands of bytes.
        EXPECT_TRUE(q.pixels == expected_pixels(ref)) << ref.mode;
    }
}

TEST(PamToQlx, OptionsChooseTheLayout) {
    testrun::ScratchDir dir;
    // 130 x 130: big enough for a postage stamp; alpha for the extension's alpha type
    std::string pam = "P7\nWIDTH 130\nHEIGHT 130\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const Bytes pixels = fixture::photo_pixels(130, 130, 4, 3);
    pam += text(pixels);
    dir.write("in.pam", Bytes(pam.begin(), pam.end()));
    const struct {
        std::vector<std::string> args;
        uint8_t type;
        // The stamp value is looked at only in rows with a footer.
        bool top_down, footer, stamp;
    } cases[] = {
        {{}, 2, true, true, true},
        {{"-rle"}, 10, true, true, true},
        {{"--bottomup", "-rle"}, 10, false, true, true},
        {{"-noextend"}, 2, true, false, false},
        {{"-nostamp", "-bottomup"}, 2, false, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every row writes the same out.qlx over the last one, which keeps the file count below at
        // two.
        args.insert(args.end(), {"-o", "out.qlx", "in.pam"});
        SCOPED_TRACE(testing::PrintToString(args));
        const testrun::Result r = pamtoqlx(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.files.size(), 2u);   // in.pam and out.qlx, no temporary left
        netpbmtest::QlxPicture q;
        ASSERT_TRUE(netpbmtest::read_qlx(dir.read("out.qlx"), q));
        EXPECT_EQ(q.image_type, c.type);
        EXPECT_EQ(bool(q.descriptor & 0x20), c.top_down);
        // Eight attribute bits, and the 0x10 bit clear.
        EXPECT_EQ(q.descriptor & 0x1F, 8);
        EXPECT_EQ(q.footer, c.footer);
        // The same bytes are expected for every layout, so bottom-up and run-length files must
        // read back in the input's row order.
        EXPECT_EQ(q.pixels, pixels);
        if (!c.footer) continue;
        // Must stop the test on a wrong size, since the checks below read at fixed offsets up to
        // 494, the last byte.
        ASSERT_EQ(q.extension.size(), 495u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q.extension[426])), "pamtoqlx");
        EXPECT_EQ(q.extension[494], 3);   // useful alpha data
        // The 32-bit value at 486 is zero when the file has no postage stamp.
        EXPECT_EQ(fixture::get_u32(q.extension, 486) != 0, c.stamp);
    }
}

TEST(PamToQlx, MalformedInputsLeaveNoOutput) {
    testrun::ScratchDir dir;
    // A row takes 300 * 3 = 900 bytes and 200 rows are present, hence "200 of 300" in the expected
    // message.
    std::string truncated = "P6\n300 300\n255\n" + std::string(300 * 3 * 200, 'x');
    const struct {
        const char* name;
        std::string input;
        // Only the part after the file name; the program's prefix and the line end are added in
        // the comparison.
        const char* message;
    } cases[] = {
        {"empty", "", "it is not a netpbm file: it is empty"},
        {"bad magic", "GIF89a", "it is not a netpbm file: it does not start with a magic number P1 to P7"},
        {"maxval 0", "P5 1 1 0\n\x01", "its maxval is 0 (it must be 1 to 65535)"},
        {"too wide for QLX", "P6 70000 1 255\n",
         "its size 70000 x 1 is larger than the 65535 pixels a side that are read"},
        {"PAM without DEPTH", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n", "its PAM header has no DEPTH line"},
        {"truncated raster", truncated, "its raster ends after 200 of 300 rows"},
        // bytes of the input inside the text: escaped, otherwise as they are
        // (no capital lowered, no period dropped)
        {"unknown PAM line", "P7\nWIDTH 1\nColour \x1b.\nENDHDR\n",
         "its PAM header has the unknown line 'Colour \\x1b.'"},
        {"plain raster byte", "P2 1 1 9\n.\n", "its plain raster has '.' where a number must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in.pnm", Bytes(c.input.begin(), c.input.end()));
        // named input and output: the output is never made
        testrun::Result r = pamtoqlx(dir, {"-o", "out.qlx", "in.pnm"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("pamtoqlx: in.pnm: ") + c.message + "\n");
        EXPECT_EQ(r.files.size(), 1u);   // in.pnm alone
        // standard output appended to a file: cut back to what it held
        int status = -1;
        // The shell opens out.qlx for appending with four bytes already in it, and those four must
        // be all that is left after the failure.
        peers::shell("cd " + sh_quote(dir.path) + " && echo old > out.qlx && " +
                         sh_quote(testrun::program_path("pamtoqlx")) + " < in.pnm >> out.qlx 2>/dev/null",
                     &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(text(dir.read("out.qlx")), "old\n");
        // Without this the next row would find two files where it expects in.pnm alone.
        std::remove(dir.file("out.qlx").c_str());
    }
}

TEST(PamToQlx, CommandLine) {
    testrun::ScratchDir dir;
    // One pixel of value 7; with maxval 255 it reaches the output unscaled.
    const std::string one = "P5 1 1 255\n\x07";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;   // exact, or the start of it when the test says so
        bool usage;        // the usage text after the message, on the error output
    } cases[] = {
        {"unknown option", {"-big"}, one, 1, "pamtoqlx: unknown option -big\n", true},
        {"-o without a name", {"-o"}, one, 1, "pamtoqlx: -o needs the name of the output file\n", true},
        {"two files", {"a", "b"}, one, 1, "pamtoqlx: only one input file can be given\n", true},
        {"missing file", {"nothere.pgm"}, one, 1, "pamtoqlx: nothere.pgm: No such file or directory\n", false},
        {"a folder", {"."}, one, 1, "pamtoqlx: .: it is a folder\n", false},
        {"control characters escaped",
         {"bad\x1bname"},
         one,
         1,
         "pamtoqlx: bad\\x1bname: No such file or directory\n",
         false},
        {"two pictures in the stream",
         {"-"},
         one + one,
         0,
         "pamtoqlx: standard input: the stream holds more pictures; only the first is converted\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testrun::Result r = pamtoqlx(dir, c.args, c.input);
        EXPECT_EQ(r.status, c.status);
        if (c.usage) {
            // The usage text must follow the message directly, and standard output must stay
            // empty.
            EXPECT_EQ(r.err.rfind(c.err + "Usage: pamtoqlx", 0), 0u) << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        // The stream of two pictures succeeds with a warning, and its output must hold the single
        // pixel of the first.
        if (c.status == 0) {
            netpbmtest::QlxPicture q;
            ASSERT_TRUE(netpbmtest::read_qlx(Bytes(r.out.begin(), r.out.end()), q));
            EXPECT_EQ(q.pixels, Bytes{7});
        }
    }
    const testrun::Result help = pamtoqlx(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pamtoqlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] [file]\n", 0), 0u);
    const testrun::Result version = pamtoqlx(dir, {"--version"});
    // QLX_VERSION is a string literal, joined with its neighbours when the test is compiled.
    EXPECT_EQ(version.out, "pamtoqlx version " QLX_VERSION "\n");
}
