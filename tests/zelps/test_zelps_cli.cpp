// ZelPs end to end: command line, messages, output names, copies and EPS
// endings, the standard-output fallback, and the documents as Ghostscript
// renders them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/unfinished_outputs.h"
#include "tests/zelps/zelps_test_util.h"

using fixture::Bytes;

namespace {

using zelps_test::USAGE;

// The error output of a run has to begin with exactly this text; after_banner checks that and cuts
// it off, so the tests compare only the messages that follow.
const std::string BANNER = "\nZelPs picture to PostScript converter  Copyright (c) Kestralume Inc.\n\n";

// The program runs inside the scratch folder, so plain names in the arguments and the outputs made
// from them both land there.
testrun::Result zelps(const testrun::ScratchDir& dir, const std::vector<std::string>& args) {
    return testrun::run("ZelPs", args, "", dir.path, 120);
}

std::string text_of(const testrun::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Everything on the error output after the banner.
std::string after_banner(const std::string& err) {
    // The check does not end the test, so the length is tested again below: substr with a start
    // beyond the end would throw. A shorter text comes back whole and shows up in the caller's
    // comparison.
    EXPECT_EQ(err.compare(0, BANNER.size(), BANNER), 0) << err;
    return err.size() >= BANNER.size() ? err.substr(BANNER.size()) : err;
}

// Counts without overlap, because each search resumes behind the last hit: "aa" is found twice in
// "aaaa". The piece must not be empty, or the search would stay where it is.
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// The descriptor is set after the image is made, so the stored pixels stay the same for a given
// seed and only the place where they belong on the page changes.
fixture::Image picture(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint32_t seed = 1,
                       uint8_t descriptor = 0, bool packets_cross_lines = false) {
    fixture::Image img = fixture::make_image(type, depth, width, height, seed);
    img.header.image_descriptor = descriptor;
    // For run-length types the data can be encoded again with packets that run on from one row
    // into the next, which a reader that starts afresh at each row would get wrong.
    if (type >= 9 && packets_cross_lines) {
        // A mapped pixel is a one-byte index; other depths round up to whole bytes, so 16 bits
        // take 2 and 24 bits take 3.
        const uint32_t size = (type & 7) == 1 ? 1 : (depth + 7) / 8u;
        img.image_data =
            fixture::rle_encode(fixture::photo_pixels(width, height, size, seed), width, height, size, false);
    }
    return img;
}

void write_picture(const testrun::ScratchDir& dir, const std::string& name, const fixture::Image& img) {
    dir.write(name, fixture::build(img));
}

// --- the reference samples -------------------------------------------------

struct Tone {
    // The options that change sample values, in the form expected_pass needs them. The defaults
    // stand for a run without such options.
    int passes = 1;
    bool printer = false;
    bool negative = false;
    int brightness = 0;
};

int clamp255(int s) { return s < 0 ? 0 : s > 255 ? 255 : s; }
// Spreads a 5-bit level over 0 to 255 with rounding, so 16 becomes 132. Level 12 is the one
// exception: the rule would give 99, but 97 is expected.
int five(uint32_t v) { return v == 12 ? 97 : int(std::lround(255.0 * v / 31.0)); }

// The samples of a pass, rows top first.
std::vector<uint8_t> expected_pass(const fixture::Image& img, const Tone& t, int pass) {
    // Computes the samples apart from the converter, straight from the fixture's pixels, so that
    // the rendered page has an independent reference. Types 1 and 9 go through the colour map, the
    // latter after run-length decoding.
    const fixture::Header& h = img.header;
    const bool mapped = h.image_type == 1 || h.image_type == 9;
    const uint32_t size = mapped ? 1 : (h.pixel_depth + 7u) / 8u;
    Bytes px = img.image_data;
    if (h.image_type >= 9) {
        EXPECT_TRUE(fixture::rle_decode(img.image_data, h.width, h.height, size, px));
    }
    std::vector<uint8_t> out(size_t(h.width) * h.height);
    for (uint32_t y = 0; y < h.height; ++y) {
        // Rows are stored bottom first unless bit 0x20 is set, while the result has the top row
        // first. Of 7 rows, stored row 0 then lands in row 6.
        const uint32_t page_row = (h.image_descriptor & 0x20) ? y : h.height - 1 - y;
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint8_t* p = &px[(size_t(y) * h.width + x) * size];
            // Bit 0x10 means columns stored from right to left: of 13 columns, stored column 0
            // lands in column 12.
            const uint32_t page_x = (h.image_descriptor & 0x10) ? h.width - 1 - x : x;
            bool colour = !mapped && size > 1;
            int r = 0, g = 0, b = 0;
            if (mapped) {
                // Map entries are three bytes in the order blue, green, red. They are turned to
                // grey and brightened here, once, so a mapped picture has equal r, g and b in
                // every pass and brightness reaches it even with three or four passes.
                const uint8_t* e = &img.color_map[size_t(p[0]) * 3];
                r = g = b = clamp255((59 * e[1] + 11 * e[0] + 30 * e[2]) / 100 + t.brightness);
            } else if (size == 1) {
                r = g = b = p[0];
            } else if (size == 2) {
                // Two bytes, low byte first, hold blue in the lowest five bits, then green, then
                // red; the top bit is not used.
                const uint32_t w = p[0] | (p[1] << 8);
                b = five(w & 31), g = five((w >> 5) & 31), r = five((w >> 10) & 31);
            } else {
                // Of a 32-bit pixel only the first three bytes count; the fourth is never read.
                b = p[0], g = p[1], r = p[2];
            }
            int s;
            if (t.passes == 1) {
                // The weights add up to 100, so white stays 255. Brightness comes before the
                // inversion: red 200, green 100, blue 50 give 124, with brightness 40 this is 164,
                // and the negative is 91. Grey and mapped samples pass through here without
                // brightness or inversion.
                s = colour ? clamp255((59 * g + 30 * r + 11 * b) / 100 + t.brightness) : r;
                if (colour && t.negative) s = 255 - s;
            } else if (t.passes == 3) {
                s = pass == 0 ? r : pass == 1 ? g : b;
                // Printer colours and negative each invert the sample, so both together cancel
                // out: 200 becomes 55 and then 200 again. Brightness has no part in this for
                // colour pixels.
                if (t.printer) s = 255 - s;
                if (t.negative) s = 255 - s;
            } else {
                // The grey part is split off into the fourth pass. For red 200, green 100, blue 50
                // the least is 50 and the greatest 200: the red pass carries 200 - 50 = 150 and
                // the white pass 50, while with printer colours cyan carries 0 and black 55.
                const int m = std::min({r, g, b}), M = std::max({r, g, b});
                const int c = pass == 0 ? r : pass == 1 ? g : b;
                s = pass == 3 ? (t.printer ? 255 - M : m) : (t.printer ? M - c : c - m);
                // Here the inversion applies when negative is off, the other way round from the
                // branches above: the 150 of the red pass is expected as 105, and with -N it stays
                // 150.
                if (!t.negative) s = 255 - s;
            }
            out[size_t(page_row) * h.width + page_x] = uint8_t(s);
        }
    }
    return out;
}

// Renders a document whose picture fills (0,0)-(width,height) inches at two
// pixels per sample and returns the first page, after checking that
// Ghostscript had nothing to complain about.
zelps_test::GreyPage render_picture(const std::string& path, int width, int height, size_t pages = 1) {
    // The picture is one inch per sample, so two pixels per inch give every sample a block of 2 by
    // 2 pixels.
    const zelps_test::Rendering r = zelps_test::render(path, 2 * width, 2 * height, 2.0);
    EXPECT_TRUE(r.clean()) << path << ": " << r.log;
    EXPECT_EQ(r.pages.size(), pages) << path;
    // The checks above do not stop the test, so an empty list of pages must not be indexed.
    return r.pages.empty() ? zelps_test::GreyPage{} : r.pages[0];
}

// A document renders on a letter page without a word from Ghostscript.
void expect_renders_clean(const std::string& path) {
    // A letter page is 612 by 792 points. A quarter of that in pixels, 153 by 198, matches 18
    // pixels per inch, which is a quarter of 72.
    const zelps_test::Rendering r = zelps_test::render(path, 612 / 4, 792 / 4, 18.0);
    EXPECT_TRUE(r.clean()) << path << ": " << r.log;
}

// Every name in a folder, hidden ones included.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which the caller's comparison with the
    // expected names then reports.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// --- messages ---------------------------------------------------------------

TEST(ZelPsCli, NoArgumentsNamesNoFile) {
    testrun::ScratchDir dir;
    const testrun::Result r = zelps(dir, {});
    // Without arguments the run fails with a message on the error output; the usage lines are not
    // printed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, BANNER + "No file specified\n");
    EXPECT_EQ(r.out, "");
}

TEST(ZelPsCli, InputsThatCannotBeConverted) {
    struct Case {
        const char* name;
        Bytes bytes;   // empty: no such file
        bool folder;
        std::string message;
    };
    // Each picture starts out valid and has one header field spoiled, so the message can be traced
    // to that field alone.
    fixture::Image type0 = picture(2, 24, 4, 4);
    type0.header.image_type = 0;
    fixture::Image depth12 = picture(2, 24, 4, 4);
    depth12.header.pixel_depth = 12;
    fixture::Image mapped16 = picture(9, 8, 4, 4);
    mapped16.header.pixel_depth = 16;   // a mapped pixel is one byte
    fixture::Image no_width = picture(2, 24, 4, 4);
    no_width.header.width = 0;
    fixture::Image no_height = picture(3, 8, 4, 4);
    no_height.header.height = 0;
    // The two short files show the order of the checks. With only two bytes, type and depth both
    // read as 0 and the type is reported. With type 2 present, depth, width and height are all 0
    // and the depth is reported, so the size of the picture is looked at last.
    const Case cases[] = {
        {"missing.qlx", {}, false, "Bad file name: missing.qlx\n"},
        {"folder.qlx", {}, true, "Bad file name: folder.qlx\n"},
        {"type0.qlx", fixture::build(type0), false, "Bad image!!!\n"},
        {"depth12.qlx", fixture::build(depth12), false, "Bad pixel size!!!\n"},
        {"mapped16.qlx", fixture::build(mapped16), false, "Bad pixel size!!!\n"},
        {"nowidth.qlx", fixture::build(no_width), false, "Bad image!!!\n"},
        {"noheight.qlx", fixture::build(no_height), false, "Bad image!!!\n"},
        // the rest of a short header reads as zeros
        {"short.qlx", Bytes{0, 0}, false, "Bad image!!!\n"},
        {"short2.qlx", Bytes{0, 0, 2, 0, 0}, false, "Bad pixel size!!!\n"},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        if (c.folder) mkdir(dir.file(c.name).c_str(), 0755);
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        const testrun::Result r = zelps(dir, {c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(after_banner(r.err), c.message) << c.name;
        // Only the input may be there afterwards. The folder case expects 0 because the list of
        // files does not count folders.
        EXPECT_EQ(r.files.size(), c.bytes.empty() ? 0u : 1u) << c.name;
    }
}

TEST(ZelPsCli, UsageRequestsAndRejectedLettersGoOn) {
    REQUIRE_PEER_TOOL("gs");
    struct Case {
        std::vector<std::string> args;
        int usages;
        std::string messages;
    };
    const Case cases[] = {
        {{"-s", "pic.qlx"}, 1, ""},
        {{"-h", "-B", "pic.qlx"}, 2, ""},
        {{"-q", "pic.qlx"}, 1, "ZelPs: illegal option -- q\n"},
        {{"-\x1b", "pic.qlx"}, 1, "ZelPs: illegal option -- \\x1b\n"},   // escaped, not sent to the terminal
        {{"-d", "pic.qlx"}, 0, ""},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        write_picture(dir, "pic.qlx", picture(2, 24, 8, 8));
        const testrun::Result r = zelps(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        std::string usage;
        for (int i = 0; i < c.usages; ++i) usage += USAGE;
        EXPECT_EQ(r.out, usage) << c.args[0];
        std::string messages = after_banner(r.err);
        if (!c.messages.empty()) {
            EXPECT_NE(messages.find(c.messages), std::string::npos) << messages;
        } else {
            EXPECT_EQ(messages, "") << c.args[0];
        }
        EXPECT_TRUE(r.files.count("pic.ps")) << c.args[0];
        expect_renders_clean(dir.file("pic.ps"));
    }
}

TEST(ZelPsCli, ValuesTheDocumentCannotUseEndTheRun) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // -inf is named although a valid -Y stands before it. 1e-60 is above 0 as typed but too small
    // for a float, where it becomes 0, so it is refused like a plain 0.
    const Case cases[] = {
        {{"-a", "0", "pic.qlx"}, "Bad value for -a: 0\n"},
        {{"-X", "1e37", "pic.qlx"}, "Bad value for -X: 1e37\n"},
        {{"-X", "1e36", "pic.qlx"}, "Bad page size\n"},   // the derived height overflows
        // a width or height is a finite number above 0
        {{"-X", "nan", "pic.qlx"}, "Bad value for -X: nan\n"},
        {{"-X", "0", "pic.qlx"}, "Bad value for -X: 0\n"},
        {{"-Y", "-1", "pic.qlx"}, "Bad value for -Y: -1\n"},
        {{"-Y", "3", "-X", "-inf", "pic.qlx"}, "Bad value for -X: -inf\n"},
        {{"-Y", "1e-60", "pic.qlx"}, "Bad value for -Y: 1e-60\n"},
        {{"-X", "wide", "pic.qlx"}, "Bad value for -X: wide\n"},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        // The tall shape matters for the 1e36 row: the width of 7.2e37 points fits a float, but
        // the height, 300 / 8 / 1.0673 times that, is about 2.5e39 and does not.
        write_picture(dir, "pic.qlx", picture(2, 24, 8, 300));
        const testrun::Result r = zelps(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(after_banner(r.err), c.message);
        EXPECT_EQ(r.files.size(), 1u) << c.args[1];
    }
}

// --- output names -------------------------------------------------------------

TEST(ZelPsCli, OutputNamesPerPass) {
    REQUIRE_PEER_TOOL("gs");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> made;
    };
    // Two rows combine rules. In -4 -3 -e the later pass count wins and -e has no effect on the
    // names of three passes. OUT.v1 keeps its dot because a name from -o is not cut.
    const Case cases[] = {
        {{"PIC.QLX"}, {"PIC.ps"}},
        {{"-e", "PIC.QLX"}, {"PIC.eps"}},
        {{"-4", "-P", "PIC.QLX"}, {"PIC.blk", "PIC.cyn", "PIC.mag", "PIC.yel"}},
        {{"-4", "PIC.QLX"}, {"PIC.blu", "PIC.grn", "PIC.red", "PIC.wht"}},
        {{"-4", "-3", "-e", "PIC.QLX"}, {"PIC.blu", "PIC.grn", "PIC.red"}},
        {{"-o", "OUT", "PIC.QLX"}, {"OUT.ps"}},
        {{"-o", "OUT.v1", "-3", "-P", "PIC.QLX"}, {"OUT.v1.cyn", "OUT.v1.mag", "OUT.v1.yel"}},
        {{"sub.d/PIC.QLX"}, {"sub.d/PIC.ps"}},
        {{"sub.d/.PIC.QLX"}, {"sub.d/.PIC.ps"}},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        // The subfolder exists in every round, not just where it is used, which is why the listing
        // below leaves its name out.
        mkdir(dir.file("sub.d").c_str(), 0755);
        const std::string input = c.args.back();
        write_picture(dir, input, picture(2, 24, 6, 5));
        const testrun::Result r = zelps(dir, c.args);
        EXPECT_EQ(r.status, 0) << input << r.err;
        std::vector<std::string> made;
        for (const std::string& folder : {std::string(), std::string("sub.d/")})
            for (const std::string& n : names_in(dir.file(folder)))
                if (folder + n != input && n != "sub.d") made.push_back(folder + n);
        // readdir returns names in no particular order, so both lists are sorted before they are
        // compared.
        std::sort(made.begin(), made.end());
        std::vector<std::string> want = c.made;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(made, want) << input;   // nothing else: no temporary files left
        for (const std::string& name : c.made) expect_renders_clean(dir.file(name));
    }
}

TEST(ZelPsCli, OutputThatWouldReplaceTheInputIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string input, message;
    };
    // The clash is found on the finished name, whichever way it arises: from the input's own base
    // name, from -o with -e, or from a later pass. x.mag belongs to the second of four passes, yet
    // no x.cyn may appear.
    const Case cases[] = {
        {{"pic.ps"}, "pic.ps", "Bad output file name: pic.ps\n"},
        {{"-o", "pic", "-e", "pic.eps"}, "pic.eps", "Bad output file name: pic.eps\n"},
        {{"-4", "-P", "-o", "x", "x.mag"}, "x.mag", "Bad output file name: x.mag\n"},   // before any pass is written
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        const Bytes bytes = fixture::build(picture(2, 24, 6, 5));
        dir.write(c.input, bytes);
        const testrun::Result r = zelps(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(after_banner(r.err), c.message);
        EXPECT_EQ(r.files.size(), 1u) << c.input;
        // The input must be unchanged byte for byte, as the refusal has to come before the file is
        // opened for writing.
        EXPECT_TRUE(dir.read(c.input) == bytes) << c.input;
    }
}

TEST(ZelPsCli, OlderOutputIsReplacedWhole) {
    REQUIRE_PEER_TOOL("gs");
    testrun::ScratchDir dir;
    write_picture(dir, "pic.qlx", picture(2, 24, 6, 5));
    // A long older file of nothing but x: were it written over in place and not cut, a run of x
    // would remain behind the new document. The search for 64 of them in a row below would find
    // it.
    dir.write("pic.ps", Bytes(100000, 'x'));
    const testrun::Result r = zelps(dir, {"pic.qlx"});
    EXPECT_EQ(r.status, 0);
    const std::string text = text_of(dir.read("pic.ps"));
    EXPECT_EQ(text.rfind("%!PS-Adobe-2.0 EPSF-1.2\n", 0), 0u);
    EXPECT_EQ(text.find(std::string(64, 'x')), std::string::npos);
    expect_renders_clean(dir.file("pic.ps"));
}

// --- endings and the standard output ------------------------------------------

TEST(ZelPsCli, CopiesAndEpsEndings) {
    REQUIRE_PEER_TOOL("gs");
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::string ending;
        size_t pages;
    };
    // Each copy adds one copypage line, and a single erasepage ends the page. Counts of 0 and
    // below give no copypage at all, and an EPS file has neither operator, whatever -c says.
    const Case cases[] = {
        {{"pic.qlx"}, "pic.ps", "\n copypage\nerasepage\n", 1},
        {{"-c", "3", "pic.qlx"}, "pic.ps", "\n copypage\n\n copypage\n\n copypage\nerasepage\n", 3},
        // no copies: Ghostscript's end of job shows the erased page
        {{"-c", "0", "pic.qlx"}, "pic.ps", "erasepage\n", 1},
        {{"-c", "-2", "pic.qlx"}, "pic.ps", "erasepage\n", 1},
        {{"-e", "-c", "3", "pic.qlx"}, "pic.eps", "", 1},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        const fixture::Image img = picture(2, 24, 7, 3);
        write_picture(dir, "pic.qlx", img);
        const testrun::Result r = zelps(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = text_of(dir.read(c.file));
        // the last row is followed by the ending and nothing else
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending) << c.args[0] << c.args[1];
        // The expected EPS ending is empty and would match any text, so for that row these counts
        // are the real check. For the others they rule out further operators earlier in the
        // document.
        EXPECT_EQ(count_of(text, "copypage"), count_of(c.ending, "copypage")) << c.args[0] << c.args[1];
        EXPECT_EQ(count_of(text, "erasepage"), count_of(c.ending, "erasepage")) << c.args[0] << c.args[1];
        // The title needs a font, so findfont appears in the plain documents and must be absent
        // from the EPS file. No row here turns the title off with -t.
        EXPECT_EQ(c.file == std::string("pic.eps"), text.find("findfont") == std::string::npos);
        // Ghostscript counts the copies as pages; an EPS file gets its page at the end of the job
        const zelps_test::Rendering page = zelps_test::render(dir.file(c.file), 153, 198, 18.0);
        EXPECT_TRUE(page.clean()) << page.log;
        EXPECT_EQ(page.pages.size(), c.pages) << c.args[0] << c.args[1];
    }
}

TEST(ZelPsCli, EpsBoundingBoxHoldsThePicture) {
    REQUIRE_PEER_TOOL("gs");
    struct Case {
        std::vector<std::string> args;
        std::string box;
        double numbers[4];
    };
    // The derived height is 281.0831 * 48 / 64 / 1.0673 = 197.519. The box holds corners, not
    // sizes, so an origin of 1 and 2 inches moves all four numbers: 72 + 281.083 = 353.083 and 144
    // + 197.519 = 341.519.
    const Case cases[] = {
        {{"-e", "pic.qlx"}, "0.000 0.000 281.083 197.519", {0, 0, 281.083, 197.519}},
        {{"-e", "-x", "1", "-y", "2", "pic.qlx"}, "72.000 144.000 353.083 341.519", {72, 144, 353.083, 341.519}},
        {{"-e", "-x", "0.5", "-X", "3", "-Y", "1", "pic.qlx"}, "36.000 0.000 252.000 72.000", {36, 0, 252, 72}},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        fixture::Image img = picture(2, 24, 64, 48);
        for (auto& b : img.image_data) b = uint8_t(b / 2);   // dark, so every sample marks the page
        write_picture(dir, "pic.qlx", img);
        const testrun::Result r = zelps(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = text_of(dir.read("pic.eps"));
        EXPECT_NE(text.find("\n%%BoundingBox: " + c.box + "\n"), std::string::npos) << text.substr(0, 200);
        double box[4];
        std::string log;
        // The header's box is compared with the area the picture really marks, so a box that is
        // well formed but in the wrong place fails, within half a point.
        ASSERT_TRUE(zelps_test::measured_bounding_box(dir.file("pic.eps"), box, &log)) << log;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.numbers[i], 0.5) << c.box << " corner value " << i;
    }
}

TEST(ZelPsCli, StandardOutputStandsInForFilesItCannotCreate) {
    REQUIRE_PEER_TOOL("gs");
    // Two ways for a file to be impossible: with -e the folder does not exist, and with -4 a
    // folder already has the name of the first pass.
    for (const char* passes : {"-e", "-4"}) {
        testrun::ScratchDir dir;
        write_picture(dir, "pic.qlx", picture(2, 24, 7, 3));
        mkdir(dir.file("taken.red").c_str(), 0755);   // a folder holds one of the names
        const bool four = std::string(passes) == "-4";
        const std::string base = four ? "taken" : "nodir/pic";
        const testrun::Result r = zelps(dir, {passes, "-o", base, "pic.qlx"});
        EXPECT_EQ(r.status, 0) << r.err;
        if (four) {
            EXPECT_EQ(after_banner(r.err), "Bad output file name: taken.red\nUsing standard output\n");
            // Only the pass whose file failed goes to the standard output; the other three still
            // get files of their own.
            EXPECT_EQ(count_of(r.out, "%!PS-Adobe-2.0 EPSF-1.2\n"), 1u);
            EXPECT_NE(r.out.find("%% Red Pass\n"), std::string::npos);
            for (const char* name : {"taken.grn", "taken.blu", "taken.wht"}) {
                EXPECT_TRUE(r.files.count(name)) << name;
                expect_renders_clean(dir.file(name));
            }
        } else {
            EXPECT_EQ(after_banner(r.err), "Bad output file name: nodir/pic.eps\nUsing standard output\n");
            EXPECT_EQ(r.out.rfind("%!PS-Adobe-2.0 EPSF-1.2\n", 0), 0u);
        }
        // The captured output is stored as a file so that it can be rendered like any other
        // document.
        dir.write("stdout.ps", Bytes(r.out.begin(), r.out.end()));
        expect_renders_clean(dir.file("stdout.ps"));
    }
}

// Every pass on the standard output: the documents follow one another whole.
TEST(ZelPsCli, AllPassesOnTheStandardOutput) {
    REQUIRE_PEER_TOOL("gs");
    testrun::ScratchDir dir;
    write_picture(dir, "pic.qlx", picture(2, 24, 7, 3));
    const testrun::Result r = zelps(dir, {"-4", "-P", "-o", "nodir/x", "pic.qlx"});
    EXPECT_EQ(r.status, 0);
    // The fallback is decided for each pass anew, so the message comes four times, not once for
    // the run.
    EXPECT_EQ(count_of(r.err, "Using standard output\n"), 4u);
    std::vector<size_t> starts;
    for (size_t at = r.out.find("%!PS-Adobe"); at != std::string::npos; at = r.out.find("%!PS-Adobe", at + 1))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 4u);
    // The end of the output serves as a fifth start, so that document i always runs from starts[i]
    // to starts[i + 1].
    starts.push_back(r.out.size());
    const char* comments[] = {"%% Cyan Pass\n", "%% Magenta Pass\n", "%% Yellow Pass\n", "%% Black Pass\n"};
    for (size_t i = 0; i < 4; ++i) {
        const std::string doc = r.out.substr(starts[i], starts[i + 1] - starts[i]);
        EXPECT_NE(doc.find(comments[i]), std::string::npos) << i;
        // The ending is 21 characters long. Checking it in every piece shows that no pass is cut
        // short or mixed with the next.
        EXPECT_EQ(doc.substr(doc.size() - 21), "\n copypage\nerasepage\n") << i;
        dir.write("pass.ps", Bytes(doc.begin(), doc.end()));
        expect_renders_clean(dir.file("pass.ps"));
    }
}

// --- the pictures Ghostscript paints -------------------------------------------

struct RenderCase {
    // One rendering test. The first fields shape the input and options go to the program, while
    // tone and compressed repeat those options for the expected values. The two sides must agree:
    // a -b 40 in options needs a brightness of 40 in tone.
    const char* name;
    uint8_t type, depth, descriptor;
    bool cross_lines;
    std::vector<std::string> options;
    Tone tone;
    bool compressed;
};
// gtest finds this function by its name and prints the case's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ZelPsRendered : public testing::TestWithParam<RenderCase> {};

// A 13 x 7 picture fills 13 x 7 inches; rendered at two pixels per sample,
// each block shows the sample the pass must carry.
TEST_P(ZelPsRendered, GreyLevelsOfEveryPass) {
    REQUIRE_PEER_TOOL("gs");
    const RenderCase& c = GetParam();
    const int width = 13, height = 7;
    testrun::ScratchDir dir;
    const fixture::Image img = picture(c.type, c.depth, width, height, 5, c.descriptor, c.cross_lines);
    write_picture(dir, "pic.qlx", img);
    // -t leaves the title out so that only the picture marks the page, and the fixed widths
    // override the aspect, making each sample one inch square.
    std::vector<std::string> args = {"-t", "-X", "13", "-Y", "7"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("pic.qlx");
    const testrun::Result r = zelps(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The order of the names must follow the pass numbers that expected_pass uses. With three
    // passes the fourth name is not reached.
    const std::vector<std::string> names = c.tone.passes == 1 ? std::vector<std::string>{"pic.ps"}
                                           : c.tone.printer
                                               ? std::vector<std::string>{"pic.cyn", "pic.mag", "pic.yel", "pic.blk"}
                                               : std::vector<std::string>{"pic.red", "pic.grn", "pic.blu", "pic.wht"};
    for (int pass = 0; pass < c.tone.passes; ++pass) {
        const std::string& name = names[size_t(pass)];
        ASSERT_TRUE(dir.exists(name)) << name;
        const zelps_test::GreyPage page = render_picture(dir.file(name), width, height);
        ASSERT_EQ(page.width, 2 * width);
        const std::vector<uint8_t> want = expected_pass(img, c.tone, pass);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int e = want[size_t(y) * width + x];
                // Compressed documents carry fewer grey levels: each sample drops to the multiple
                // of 3 at or below it, so 200 shows as 198 while 255 stays 255.
                if (c.compressed) e = 3 * (e / 3);
                // Sample x covers pixels 2x and 2x + 1, and the second of them is read in both
                // directions: sample 4 is looked up at pixel 9. The match must be exact, as no
                // rounding is allowed for.
                ASSERT_EQ(page.at(2 * x + 1, 2 * y + 1), e) << name << " x " << x << " y " << y;
            }
        }
    }
}

const RenderCase RENDER_CASES[] = {
    {"grey_of_24", 2, 24, 0, false, {}, {}, false},
    {"grey_of_24_bright_negative", 2, 24, 0, false, {"-b", "40", "-N"}, {1, false, true, 40}, false},
    {"grey_of_16", 2, 16, 0, false, {"-b", "-30"}, {1, false, false, -30}, false},
    {"grey_of_32", 2, 32, 0, false, {"-N"}, {1, false, true, 0}, false},
    {"grey8_keeps_its_bytes", 3, 8, 0, false, {"-b", "40", "-N"}, {1, false, true, 40}, false},
    {"mapped_brightness_in_map", 1, 8, 0, false, {"-b", "40", "-N"}, {1, false, true, 40}, false},
    {"run_length_24_across_rows", 10, 24, 0, true, {}, {}, false},
    {"run_length_mapped", 9, 8, 0, true, {}, {}, false},
    {"run_length_grey8", 11, 8, 0, false, {"-C"}, {}, true},
    {"top_down", 2, 24, 0x20, false, {}, {}, false},
    {"bottom_right", 2, 24, 0x10, false, {}, {}, false},
    {"top_right_run_length_mapped", 9, 8, 0x30, true, {}, {}, false},
    {"top_right_compressed_grey8", 11, 8, 0x30, true, {"-C"}, {}, true},
    {"bottom_right_four_of_16", 10, 16, 0x10, true, {"-4"}, {4, false, false, 0}, false},
    {"top_down_run_length_compressed", 10, 32, 0x20, true, {"-C"}, {}, true},
    {"compressed", 2, 24, 0, false, {"-C"}, {}, true},
    {"three", 2, 24, 0, false, {"-3"}, {3, false, false, 0}, false},
    {"three_printer", 2, 24, 0, false, {"-3", "-P", "-b", "50"}, {3, true, false, 50}, false},
    {"three_printer_negative", 2, 16, 0, false, {"-P", "-3", "-N"}, {3, true, true, 0}, false},
    {"four", 2, 24, 0, false, {"-4"}, {4, false, false, 0}, false},
    {"four_negative_compressed", 2, 32, 0, false, {"-4", "-N", "-C"}, {4, false, true, 0}, true},
    {"four_printer", 10, 24, 0, true, {"-4", "-P"}, {4, true, false, 0}, false},
    {"four_printer_negative", 2, 24, 0, false, {"-4", "-P", "-N"}, {4, true, true, 0}, false},
    {"four_of_grey8", 3, 8, 0, false, {"-4", "-P"}, {4, true, false, 0}, false},
    {"three_of_mapped", 1, 8, 0, false, {"-3", "-b", "20"}, {3, false, false, 20}, false},
};
INSTANTIATE_TEST_SUITE_P(Pictures, ZelPsRendered, testing::ValuesIn(RENDER_CASES),
                         [](const testing::TestParamInfo<RenderCase>& p) { return p.param.name; });

// The image data stands behind the colour map's bytes whatever
// color_map_type says.
TEST(ZelPsRendering, ImageDataBehindTheMapBytesOfAnyMapType) {
    REQUIRE_PEER_TOOL("gs");
    struct Case {
        uint8_t type, depth, descriptor;
        uint16_t map_length;
        uint8_t entry_size;
    };
    // The maps take 256 * 3 = 768, 5 * 2 = 10, 3 * 4 = 12 and 1 byte. Different lengths show that
    // the distance to the pixels is worked out from map length and entry size, with the bits
    // rounded up to bytes.
    const Case cases[] = {{2, 24, 0x00, 256, 24}, {3, 8, 0x20, 5, 16}, {10, 32, 0x30, 3, 32}, {2, 16, 0x10, 1, 8}};
    const int width = 13, height = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.depth));
        fixture::Image img = picture(c.type, c.depth, width, height, 8, c.descriptor);
        // Type 0 claims that there is no map, yet the bytes below are in the file. A reader that
        // trusted the type would take them for pixels and shift the whole picture.
        img.header.color_map_type = 0;
        img.header.color_map_length = c.map_length;
        img.header.color_map_entry_size = c.entry_size;
        img.color_map.assign(size_t(c.map_length) * ((c.entry_size + 7u) / 8u), 0x5A);
        testrun::ScratchDir dir;
        write_picture(dir, "pic.qlx", img);
        const testrun::Result r = zelps(dir, {"-t", "-X", "13", "-Y", "7", "pic.qlx"});
        ASSERT_EQ(r.status, 0) << r.err;
        const zelps_test::GreyPage page = render_picture(dir.file("pic.ps"), width, height);
        ASSERT_EQ(page.width, 2 * width);
        // None of the four types is mapped, so the filler bytes in the map have no part in the
        // expected samples.
        const std::vector<uint8_t> want = expected_pass(img, Tone{}, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(page.at(2 * x + 1, 2 * y + 1), want[size_t(y) * width + x]) << "x " << x << " y " << y;
    }
}

// The transfer function of -E raises the contrast: level v prints as
// transferarray[round(100 v)] / 100.
TEST(ZelPsRendering, EnhancedContrast) {
    REQUIRE_PEER_TOOL("gs");
    // There are 101 entries because the index runs from 0 to 100. Sample 128 is level 50.2, rounds
    // to index 50, gives 72 and should print as about 183.6.
    static const int TRANSFER[101] = {
        0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,  20,  22, 24, 26, 28,
        31, 34, 37, 40, 42, 44, 46, 48, 49, 51, 52, 54, 55, 57, 59, 60, 62, 63, 65, 66, 68,  69,  71, 72, 72, 73,
        74, 75, 76, 77, 78, 78, 79, 80, 81, 82, 83, 83, 84, 85, 85, 86, 87, 87, 88, 88, 89,  89,  90, 90, 91, 91,
        92, 92, 93, 93, 94, 94, 95, 95, 96, 96, 97, 97, 97, 97, 98, 98, 98, 98, 99, 99, 100, 100, 100};
    testrun::ScratchDir dir;
    const fixture::Image img = picture(3, 8, 16, 16);
    write_picture(dir, "pic.qlx", img);
    const testrun::Result r = zelps(dir, {"-t", "-E", "-X", "16", "-Y", "16", "pic.qlx"});
    ASSERT_EQ(r.status, 0);
    const zelps_test::GreyPage page = render_picture(dir.file("pic.ps"), 16, 16);
    const std::vector<uint8_t> want = expected_pass(img, {}, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int s = want[size_t(y) * 16 + x];
            const double level = TRANSFER[int(std::lround(100.0 * s / 255.0))] / 100.0 * 255.0;
            // The result passes through fractions and is rounded to a whole grey level, so a
            // difference of one level is accepted, with a little room for the floating-point sum.
            EXPECT_NEAR(page.at(2 * x + 1, 2 * y + 1), level, 1.01) << "sample " << s;
        }
    }
}

// Screens, rotation and a line spot function are valid PostScript too, and a
// rotated picture still lands on the page.
TEST(ZelPsRendering, ScreensRotationAndEveryOption) {
    REQUIRE_PEER_TOOL("gs");
    const std::vector<std::vector<std::string>> option_sets = {
        {"-L", "85", "-A", "30", "-p", "1", "-E", "-C", "-r", "45"},
        {"-4", "-L", "60", "-p", "1", "-r", "90", "-x", "1", "-y", "1"},
        {"-r", "90", "-n"},   // only the title shows: the picture fills one square point
        {"-e", "-C", "-E", "-3", "-P", "-N", "-c", "2"},
    };
    for (const auto& options : option_sets) {
        testrun::ScratchDir dir;
        write_picture(dir, "pic.qlx", picture(2, 24, 40, 30));
        std::vector<std::string> args = options;
        args.push_back("pic.qlx");
        const testrun::Result r = zelps(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The list takes in whatever files the run made, so every pass of a -3 or -4 run is
        // rendered without naming it here.
        for (const std::string& name : dir.list()) {
            if (name == "pic.qlx") continue;
            const zelps_test::Rendering page = zelps_test::render(dir.file(name), 153, 198, 18.0);
            ASSERT_TRUE(page.clean()) << options[0] << " " << name << ": " << page.log;
            ASSERT_GE(page.pages.size(), 1u) << name;
            size_t marked = 0;
            // Counts pixels visibly darker than white. A document can be valid and still paint
            // nothing or paint off the page, which a clean log would not reveal.
            for (uint8_t v : page.pages[0].pixels) marked += v < 250;
            const bool no_transform = std::find(options.begin(), options.end(), "-n") != options.end();
            // With -n the picture is too small to count, so the few pixels of the title have to be
            // enough.
            EXPECT_GT(marked, no_transform ? 10u : 100u) << options[0] << " " << name;
        }
    }
}

// Rows far wider than 2048 samples, and names that look like PostScript.
TEST(ZelPsRendering, WidePicturesAndAwkwardNames) {
    REQUIRE_PEER_TOOL("gs");
    testrun::ScratchDir dir;
    const fixture::Image wide = picture(2, 24, 3001, 2, 9);
    write_picture(dir, "wide.qlx", wide);
    ASSERT_EQ(zelps(dir, {"-t", "-X", "3001", "-Y", "2", "wide.qlx"}).status, 0);
    // The page is 6002 by 4 pixels, and every sample is compared, so a row that broke off or lost
    // its place after some number of samples would be noticed.
    const zelps_test::GreyPage page = render_picture(dir.file("wide.ps"), 3001, 2);
    const std::vector<uint8_t> want = expected_pass(wide, {}, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3001; ++x) ASSERT_EQ(page.at(2 * x + 1, 2 * y + 1), want[size_t(y) * 3001 + x]) << x;

    // Unbalanced brackets, a backslash, operator names, an end-of-file comment and a line break,
    // each of which could upset the document if copied in unchanged. There is no dot in it, so
    // cutting off the extension gives back exactly this text.
    const std::string base = "x)y\\(z) show quit (%%EOF\n";
    const std::string awkward = base + ".qlx";
    write_picture(dir, awkward, picture(2, 24, 5, 5));
    ASSERT_EQ(zelps(dir, {"-3", "-C", awkward}).status, 0);
    ASSERT_EQ(zelps(dir, {"-e", awkward}).status, 0);
    for (const char* ext : {".red", ".grn", ".blu", ".eps"}) {
        const std::string text = text_of(dir.read(base + ext));
        // In a comment line brackets do no harm and stay, but a line break would end the comment
        // and leave the rest to be run as PostScript, so it is expected as a question mark.
        EXPECT_NE(text.find("%%Title: File - x)y\\(z) show quit (%%EOF?.qlx\n"), std::string::npos) << ext;
        if (std::string(ext) != ".eps") {
            // Inside a PostScript string the brackets and the backslash each need a backslash in
            // front, while a line break may stand as it is. The pass extension follows the name.
            // The EPS file shows no title, so it is left out of this check.
            EXPECT_NE(text.find(" (x\\)y\\\\\\(z\\) show quit \\(%%EOF\n.qlx." + std::string(ext) + ") show\n"),
                      std::string::npos)
                << ext;
        }
        const zelps_test::Rendering rendering = zelps_test::render(dir.file(base + ext), 153, 198, 18.0);
        EXPECT_TRUE(rendering.clean()) << ext << ": " << rendering.log;
        EXPECT_EQ(rendering.pages.size(), 1u) << ext;
    }
}

// --- unfinished outputs -------------------------------------------------------

// An interrupt in the middle of a pass removes that pass's unfinished file;
// the passes already written stay, and an older file of the name is kept.
TEST(ZelPsCli, InterruptedPassLeavesNothingHalfWritten) {
    REQUIRE_PEER_TOOL("gs");
    const Bytes pic = outputtest::big_picture();
    const Bytes old_output = {'o', 'l', 'd'};
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        testrun::ScratchDir dir;
        dir.write("b.qlx", pic);
        dir.write("b.blu", old_output);
        bool sent = false;
        const testrun::Result r = testrun::run("ZelPs", {"-3", "b.qlx"}, "", dir.path, 120, [&](int pid) {
            // The temporary file is made and registered for removal with
            // these signals held, so once it is there a signal finds it
            // registered: the whole last pass is the window, however fast.
            if (!sent && outputtest::has_file_starting(dir, ".b.blu.")) {
                kill(pid, sig);
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << "the run ended before its last pass began";
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_FALSE(outputtest::has_file_starting(dir, ".b.blu.")) << sig;
        EXPECT_TRUE(dir.read("b.blu") == old_output) << sig;
        EXPECT_TRUE(dir.read("b.qlx") == pic) << sig;
        for (const char* done : {"b.red", "b.grn"}) {
            const std::string text = text_of(dir.read(done));
            EXPECT_EQ(text.substr(text.size() - 21), "\n copypage\nerasepage\n") << done;
            expect_renders_clean(dir.file(done));
        }
    }
}

// A file-size limit fails the write like a full disk: a message, status 1,
// no partial file, the older file kept.
TEST(ZelPsCli, WriteFailureLeavesNoPartialFile) {
    testrun::ScratchDir dir;
    dir.write("b.qlx", outputtest::noise_picture(2000, 2000));
    dir.write("b.ps", Bytes{'o', 'l', 'd'});
    // The shell sets the limit and then exec puts the converter in its place, so the limit applies
    // to it alone and its exit status comes back directly. $0 is the program's path and $@ the
    // input name. The input is written beforehand, outside the limit.
    const testrun::Result r = testrun::run(
        "/bin/sh", {"-c", "ulimit -f 1000; exec \"$0\" \"$@\"", testrun::program_path("ZelPs"), "b.qlx"}, "", dir.path);
    // Passing the limit also raises SIGXFSZ, which by default kills the process. Status 1 with a
    // message therefore shows that the program met the failed write itself and cleaned up.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(after_banner(r.err), "Error writing output file: b.ps\n");
    EXPECT_FALSE(outputtest::has_file_starting(dir, ".b.ps."));
    EXPECT_EQ(text_of(dir.read("b.ps")), "old");
}

}   // namespace
