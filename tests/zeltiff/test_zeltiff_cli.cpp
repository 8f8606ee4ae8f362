// ZelTiff end to end: command line, messages, output names, rows, and the
// files it writes as independent TIFF readers see them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/device_outputs.h"
#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

// Runs the ZelTiff program on small pictures built in memory and checks its exit status, both
// output streams, the files left behind and the grey strip it writes. Tests go through zeltiff(),
// which works in a scratch folder; after_banner() strips the greeting so that only the messages
// are compared. For pixels, expected_strip() recomputes the conversion independently from the
// fixture image and a Tone, and the result is held against the bytes from offset 238 of the TIFF.
// The peer tests then have PIL and the libtiff and netpbm tools decode the same file.
const std::string BANNER_START = "\nZelTiff";
// Compared with the whole of standard output, so a changed tab, space or line order in the usage
// text fails the tests that use it.
const std::string USAGE =
    "\t-E ; enhance the picture contrast\n"
    "\t-g gamma ; enhance the picture contrast via gamma correction\n"
    "\t-N ; output negative of image\n"
    "\t-o filename ; output file name\n"
    "\t-b bright ; shift pic brighter\n";

// The program runs inside the scratch folder, so plain names such as pic.qlx in args refer to
// files that the test wrote there.
testrun::Result zeltiff(const testrun::ScratchDir& dir, const std::vector<std::string>& args) {
    return testrun::run("ZelTiff", args, "", dir.path, 60);
}

// Everything on the error output after the banner.
std::string after_banner(const std::string& err) {
    // The banner runs from the leading newline to the first blank line. If there is no blank line
    // the whole text is returned, which lets the caller's comparison show everything that was
    // printed.
    EXPECT_EQ(err.compare(0, BANNER_START.size(), BANNER_START), 0) << err;
    size_t end = err.find("\n\n", 1);
    EXPECT_NE(end, std::string::npos);
    std::string banner = err.substr(0, end + 2);
    EXPECT_NE(banner.find("Kestralume Inc."), std::string::npos) << banner;
    return end == std::string::npos ? err : err.substr(end + 2);
}

// The data goes in exactly as given. For run-length types (9 and above) the caller must pass
// finished packets, and a colour map or id has to be added to the returned image afterwards.
fixture::Image raw_picture(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, Bytes data,
                           uint8_t descriptor = 0) {
    fixture::Image img;
    img.header.image_type = type;
    img.header.pixel_depth = depth;
    img.header.width = width;
    img.header.height = height;
    img.header.image_descriptor = descriptor;
    img.image_data = std::move(data);
    return img;
}

// The defaults mean no change of tone: a picture is then only turned to grey and passed through
// gamma 1.
struct Tone {
    int brightness = 0;
    bool negative = false;
    double gamma = 1.0;
};

// The result is cut off, not rounded: 64 with gamma 0.5 gives 127.75 and so 127. Even with gamma 1
// the floating point product can fall just below s, which is why tests run their expected values
// through this function instead of using the plain numbers.
int gamma_entry(int s, double gamma) {
    double v = std::pow(s * (1.0 / 255.0), gamma) * 255.0;
    return v >= 255.0 ? 255 : int(v);
}

int clamp255(int s) { return s < 0 ? 0 : s > 255 ? 255 : s; }

// What the strip must hold for a picture, rows top first.
Bytes expected_strip(const fixture::Image& img, const Tone& tone = {}) {
    const fixture::Header& h = img.header;
    // Depths round up to whole bytes, so 15 and 16 bits both take the two-byte path below.
    const uint32_t bpp = (h.pixel_depth + 7u) / 8u;
    const bool mapped = h.image_type == 1 || h.image_type == 9;
    const uint32_t pixel_size = mapped ? 1 : bpp;
    Bytes px = img.image_data;
    // Packed types are unpacked first, so that the loops below can index pixels directly. The
    // pixel size passed here must be the stored one, which is one byte for a colour-mapped
    // picture.
    if (h.image_type >= 9) {
        EXPECT_TRUE(fixture::rle_decode(img.image_data, h.width, h.height, pixel_size, px));
    }
    // Spreads a five-bit value over 0 to 255 with rounding, so 31 gives 255. The value 12 is an
    // exception: it gives 97, where the formula would give 99.
    auto five = [](uint32_t v) { return v == 12 ? 97 : int(std::lround(255.0 * v / 31.0)); };
    Bytes out(size_t(h.width) * h.height);
    for (uint32_t y = 0; y < h.height; ++y) {
        // Without bit 0x20 the first stored row is the bottom one. With a height of 3, stored row
        // 0 then lands in strip row 2.
        uint32_t dest_row = (h.image_descriptor & 0x20) ? y : h.height - 1 - y;
        for (uint32_t x = 0; x < h.width; ++x) {
            // Bit 0x10 means that the first stored pixel of a row is the rightmost one, so columns
            // are mirrored independently of the row order.
            const uint32_t dest_x = (h.image_descriptor & 0x10) ? h.width - 1 - x : x;
            const uint8_t* p = &px[(size_t(y) * h.width + x) * pixel_size];
            int s;
            if (mapped) {
                // Entries are taken as three bytes in the order blue, green, red, so only pictures
                // with 24-bit map entries can be checked here.
                const uint8_t* e = &img.color_map[size_t(p[0]) * 3];
                // The weighted sum is divided in whole numbers before the brightness is added. An
                // entry of 10, 20, 30 gives 2190 / 100 = 21, and brightness 40 then makes it 61.
                s = clamp255((59 * e[1] + 11 * e[0] + 30 * e[2]) / 100 + tone.brightness);
            } else if (bpp == 1) {
                // One-byte grey samples take no brightness, whatever the tone says; negative and
                // gamma still apply to them.
                s = p[0];
            } else if (bpp == 2) {
                // The word is stored low byte first, with blue in the lowest five bits, then
                // green, then red. The top bit is not used: 0x7C00 is full red and gives 30 * 255
                // / 100 = 76.
                uint32_t w = p[0] | (p[1] << 8);
                s = clamp255((59 * five((w >> 5) & 31) + 30 * five((w >> 10) & 31) + 11 * five(w & 31)) / 100 +
                             tone.brightness);
            } else {
                s = clamp255((59 * p[1] + 30 * p[2] + 11 * p[0]) / 100 + tone.brightness);
            }
            // The order matters: brightness is added and clamped first, then the value is
            // inverted, then gamma is applied. A grey of 230 with brightness 40 clamps to 255, and
            // its negative is 0.
            if (tone.negative) s = 255 - s;
            out[size_t(dest_row) * h.width + dest_x] = uint8_t(gamma_entry(s, tone.gamma));
        }
    }
    return out;
}

// A file too short to have a strip yields an empty result, so the comparison in the test fails
// instead of reading out of range.
Bytes strip_of(const testrun::Bytes& tif) { return tif.size() >= 238 ? Bytes(tif.begin() + 238, tif.end()) : Bytes{}; }

// The rows PIL decodes (orientation honoured), or a description of what it saw.
std::string pil_rows(const std::string& path, Bytes& rows) {
    // The script prints one line with mode and size, then the pixels in hex. Hex keeps pixel bytes
    // that happen to equal a newline from being mixed up with the end of the header line.
    std::string script =
        "import sys\n"
        "from PIL import Image, ImageOps\n"
        "im = Image.open(sys.argv[1])\n"
        "im = ImageOps.exif_transpose(im)\n"
        "sys.stdout.write('%s %d %d\\n' % (im.mode, im.size[0], im.size[1]))\n"
        "sys.stdout.write(im.tobytes().hex())\n";
    const std::string script_path = path + ".py";
    testrun::write_file(script_path, testrun::Bytes(script.begin(), script.end()));
    int status = -1;
    // Error output is merged into the captured text so that a Python traceback ends up in the
    // returned message. On failure rows is left as the caller passed it.
    std::string out =
        peers::shell("'" + peers::python_with_pil() + "' '" + script_path + "' '" + path + "' 2>&1", &status);
    // Removed on success and failure alike, so the helper script does not remain beside the
    // picture.
    std::remove(script_path.c_str());
    size_t nl = out.find('\n');
    if (status != 0 || nl == std::string::npos) return "PIL failed: " + out;
    rows.clear();
    for (size_t i = nl + 1; i + 1 < out.size(); i += 2)
        rows.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
    return out.substr(0, nl);
}

// The grey rows netpbm's tifftopnm decodes.
std::string tifftopnm_rows(const std::string& path, Bytes& rows) {
    int status = -1;
    // Error output is dropped here because the captured text is a binary picture, and any message
    // mixed in would shift the samples.
    std::string pgm = peers::shell("tifftopnm '" + path + "' 2>/dev/null", &status);
    if (status != 0) return "tifftopnm failed";
    // P5 width height maxval, then the samples
    int fields = 0;
    size_t at = 0;
    std::string head;
    // Collects the four header fields and joins them with single blanks, so the result reads like
    // "P5 37 23 255" however the tool spaced them.
    while (at < pgm.size() && fields < 4) {
        while (at < pgm.size() && isspace(static_cast<unsigned char>(pgm[at]))) ++at;
        size_t start = at;
        while (at < pgm.size() && !isspace(static_cast<unsigned char>(pgm[at]))) ++at;
        head += (fields ? " " : "") + pgm.substr(start, at - start);
        ++fields;
    }
    // Exactly one whitespace byte separates the last field from the samples. Skipping more would
    // eat samples whose value is itself a whitespace code, such as 10 or 32. The min keeps the
    // start within the text if nothing follows the header.
    rows.assign(pgm.begin() + std::min(at + 1, pgm.size()), pgm.end());
    return head;
}

// tiffinfo and tiffdump read the file without a word on the error output.
void expect_clean_tiff(const std::string& path) {
    for (const char* tool : {"tiffinfo -D", "tiffdump"}) {
        int status = -1;
        // The order of the redirections matters: error output is first pointed at the captured
        // pipe, then standard output is thrown away. The other way round both would vanish and the
        // check below would pass on anything.
        std::string err = peers::shell(std::string(tool) + " '" + path + "' 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0) << tool << " " << path;
        EXPECT_EQ(err, "") << tool << " " << path;
    }
}

}   // namespace

TEST(ZelTiffCommandLine, NoArguments) {
    testrun::ScratchDir dir;
    testrun::Result r = zeltiff(dir, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "No file specified\n\n");
    // The two streams are told apart: the complaint goes to the error output, the usage text to
    // standard output.
    EXPECT_EQ(r.out, USAGE);
    EXPECT_TRUE(r.files.empty());
}

TEST(ZelTiffCommandLine, ValueOptionAtTheEnd) {
    testrun::ScratchDir dir;
    testrun::Result r = zeltiff(dir, {"-g"});
    EXPECT_EQ(r.status, 1);
    std::string rest = after_banner(r.err);
    size_t nl = rest.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string complaint = "ZelTiff: option requires an argument -- g";
    std::string first = rest.substr(0, nl);
    ASSERT_GE(first.size(), complaint.size());
    // Only the end of the line is compared, so a folder in front of the program name is accepted.
    EXPECT_EQ(first.substr(first.size() - complaint.size()), complaint);
    // The option without its value does not end the run by itself. The program goes on and then
    // finds that no file name was given.
    EXPECT_EQ(rest.substr(nl + 1), "No file specified\n\n");
    EXPECT_EQ(r.out, USAGE);
}

TEST(ZelTiffCommandLine, IllegalLetterIsShownEscaped) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", fixture::build(raw_picture(3, 8, 2, 1, {1, 2})));
    // These are control bytes that a terminal could act on: escape, a byte above 0x7F, and the
    // bell.
    for (const std::string& letter : {std::string("\x1b"), std::string("\x9b"), std::string("\x07")}) {
        const testrun::Result r = zeltiff(dir, {"-" + letter, "pic.qlx"});
        EXPECT_EQ(r.status, 0);
        const std::string rest = after_banner(r.err);
        char shown[8];
        // The cast to uint8_t is needed where char is signed: 0x9b would otherwise be widened as a
        // negative number and print as \xffffff9b.
        std::snprintf(shown, sizeof shown, "\\x%02x", unsigned(uint8_t(letter[0])));
        EXPECT_NE(rest.find(std::string("ZelTiff: illegal option -- ") + shown + "\n"), std::string::npos) << rest;
        // Searches the whole error output, banner included, for the raw byte.
        EXPECT_EQ(r.err.find(letter), std::string::npos);
    }
}

TEST(ZelTiffCommandLine, IllegalOptionAndHelpStillConvert) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", fixture::build(raw_picture(3, 8, 2, 1, {1, 2})));
    testrun::Result r = zeltiff(dir, {"-x", "-h", "pic.qlx"});
    EXPECT_EQ(r.status, 0);
    std::string rest = after_banner(r.err);
    EXPECT_NE(rest.find("ZelTiff: illegal option -- x\n"), std::string::npos) << rest;
    // Nothing may follow the complaint, so it is the only line after the banner.
    EXPECT_EQ(rest.substr(rest.find('\n') + 1), "");
    EXPECT_EQ(r.out, USAGE);
    ASSERT_TRUE(r.files.count("pic.tif"));
    // The picture has a single row, so its bottom-up order has no effect on the strip.
    EXPECT_EQ(strip_of(r.files["pic.tif"]), (Bytes{uint8_t(gamma_entry(1, 1.0)), uint8_t(gamma_entry(2, 1.0))}));
}

TEST(ZelTiffCommandLine, InputErrors) {
    struct Case {
        const char* name;
        Bytes file;
        const char* out;
        const char* err;
    };
    // An unreadable header is reported on standard output, the other errors on the error output.
    // Depth 12 and the mapped depth 4 would round up to two bytes and one byte, yet both are
    // refused, so the bit depth itself counts. Type 0 comes with a valid depth, which leaves the
    // type as the only reason for its refusal.
    const Case cases[] = {
        {"short.qlx", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "Couldn't read picture input header!\n", ""},
        {"empty.qlx", Bytes{}, "Couldn't read picture input header!\n", ""},
        {"depth.qlx", fixture::build(raw_picture(2, 12, 2, 2, Bytes(8, 0))), "", "Bad pixel size!!!\n"},
        // a colour-mapped pixel is one byte
        {"mapped16.qlx", fixture::build(raw_picture(1, 16, 2, 2, Bytes(8, 0))), "", "Bad pixel size!!!\n"},
        {"mapped4.qlx", fixture::build(raw_picture(9, 4, 2, 2, {0x83, 1})), "", "Bad pixel size!!!\n"},
        {"type0.qlx", fixture::build(raw_picture(0, 8, 2, 2, {})), "", "Bad image!!!\n"},
        {"obsolete.qlx", fixture::build(raw_picture(33, 8, 2, 2, Bytes(4, 0))), "", "Bad image!!!\n"},
        {"nopixels.qlx", fixture::build(raw_picture(2, 24, 0, 20, {})), "", "Bad image!!!\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case makes the file count below exact: the input is the one file
        // allowed in it.
        testrun::ScratchDir dir;
        dir.write(c.name, c.file);
        testrun::Result r = zeltiff(dir, {c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(after_banner(r.err), c.err) << c.name;
        EXPECT_EQ(r.files.size(), 1u) << c.name;   // no output left
    }
    testrun::ScratchDir dir;
    testrun::Result missing = zeltiff(dir, {"-N", "nothing.qlx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(after_banner(missing.err), "Bad file name: nothing.qlx\n");
    testrun::Result folder = zeltiff(dir, {"."});   // not a file that can be read twice
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(after_banner(folder.err), "Bad file name: .\n");
    // Creating a device needs rights that a test run may not have. This part stands last because
    // skipping leaves the test at once, and the checks above have then already run.
    if (!devices::make_char_device(dir.file("zero"), devices::ZERO_MINOR)) GTEST_SKIP() << "mknod not allowed";
    testrun::Result device = zeltiff(dir, {"zero"});   // endless bytes, read only once
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(after_banner(device.err), "Bad file name: zero\n");
}

TEST(ZelTiffCommandLine, OutputNames) {
    struct Case {
        std::vector<std::string> args;
        std::string input, output;
    };
    // A name taken from the input is cut at the first dot after the last slash, so pic.v2.qlx
    // becomes pic.tif. A backslash is no separator, which is why C:\WORK.V2\PIC.QLX is cut inside
    // WORK.V2. A name given with -o is not cut: OUT.v2 becomes OUT.v2.tif.
    const Case cases[] = {
        {{"PIC.QLX"}, "PIC.QLX", "PIC.tif"},
        {{"PIC"}, "PIC", "PIC.tif"},
        {{"C:\\WORK.V2\\PIC.QLX"}, "C:\\WORK.V2\\PIC.QLX", "C:\\WORK.tif"},
        {{"-o", "OUT", "PIC.QLX"}, "PIC.QLX", "OUT.tif"},
        {{"-oOUT.v2", "PIC.QLX"}, "PIC.QLX", "OUT.v2.tif"},
        {{"pic.v2.qlx"}, "pic.v2.qlx", "pic.tif"},
    };
    Bytes pic = fixture::build(raw_picture(3, 8, 1, 1, {9}));
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        dir.write(c.input, pic);
        testrun::Result r = zeltiff(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.output;
        // Input and output, and no leftover temporary file.
        EXPECT_EQ(r.files.size(), 2u) << c.output;
        EXPECT_TRUE(r.files.count(c.output)) << c.output;
        EXPECT_EQ(r.out, "");
    }
}

TEST(ZelTiffCommandLine, OutputBesideAPictureInAnotherFolder) {
    testrun::ScratchDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + dir.file("work.v2") + "'").c_str()), 0);
    dir.write("work.v2/pic.qlx", fixture::build(raw_picture(3, 8, 1, 1, {9})));
    // Both the leading "./" and the folder name contain dots. Cutting at the very first one would
    // leave an empty name and create ".tif", which the last check rules out.
    testrun::Result r = zeltiff(dir, {"./work.v2/pic.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.exists("work.v2/pic.tif"));
    EXPECT_FALSE(dir.exists(".tif"));
}

TEST(ZelTiffCommandLine, OutputProblems) {
    testrun::ScratchDir dir;
    Bytes pic = fixture::build(raw_picture(3, 8, 1, 1, {9}));
    dir.write("pic.qlx", pic);
    testrun::Result r = zeltiff(dir, {"-o", "no/such/place", "pic.qlx"});
    EXPECT_EQ(r.status, 1);
    // The message shows the name with the suffix already added, not the argument as typed.
    EXPECT_EQ(after_banner(r.err), "Bad output file name: no/such/place.tif\n");

    // a picture whose output name is its own name is not overwritten
    dir.write("same.tif", pic);
    r = zeltiff(dir, {"same.tif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "Bad output file name: same.tif\n");
    EXPECT_EQ(dir.read("same.tif"), pic);
}

// The shell sets the limit and then replaces itself with ZelTiff, which inherits both the limit
// and the ignored signal. Without the trap, the signal would kill the process before it could
// report anything; with it, the write simply fails. The program path arrives as $0, the first
// argument after the script.
TEST(ZelTiffCommandLine, WriteFailureIsReportedAndLeavesNoFile) {
    testrun::ScratchDir dir;
    // One byte per pixel makes a strip of 40000 bytes, far beyond ten blocks whether the shell
    // counts them as 512 or 1024 bytes.
    dir.write("pic.qlx", fixture::build(raw_picture(3, 8, 200, 200, Bytes(40000, 7))));
    // files may not grow past 10 blocks, and the signal for it is ignored
    testrun::Result r = testrun::run(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 10; exec \"$0\" pic.qlx", testrun::program_path("ZelTiff")}, "",
        dir.path, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error writing TIFF data!\n");
    EXPECT_FALSE(dir.exists("pic.tif"));
    EXPECT_EQ(dir.list().size(), 1u);   // no temporary file either
}

// The TIFF is written under a temporary name: an output of the same name
// that was there before survives a failed run unchanged.
TEST(ZelTiffCommandLine, FailedRunKeepsTheOldOutput) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", fixture::build(raw_picture(3, 8, 200, 200, Bytes(40000, 7))));
    const Bytes old_output = {'o', 'l', 'd'};
    dir.write("pic.tif", old_output);
    testrun::Result r = testrun::run(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 10; exec \"$0\" pic.qlx", testrun::program_path("ZelTiff")}, "",
        dir.path, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error writing TIFF data!\n");
    EXPECT_EQ(dir.read("pic.tif"), old_output);
    // The picture and the old output; a temporary file left behind would make it three.
    EXPECT_EQ(dir.list().size(), 2u);

    // a picture that cannot be converted leaves it too
    dir.write("bad.qlx", fixture::build(raw_picture(0, 8, 2, 2, {})));
    // Here the run fails while checking the picture, not while writing, and the old output must
    // survive that path as well.
    dir.write("bad.tif", old_output);
    r = zeltiff(dir, {"bad.qlx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("bad.tif"), old_output);
}

// A FIFO is refused by its name alone: opening it would wait for a writer.
TEST(ZelTiffCommandLine, FifoInputIsRefusedWithoutOpeningIt) {
    testrun::ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.qlx").c_str(), 0644), 0);
    testrun::Result r = zeltiff(dir, {"pipe.qlx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "Bad file name: pipe.qlx\n");
    EXPECT_EQ(r.out, "");
    // The pipe itself does not count among the files, so an empty list means that no output was
    // made.
    EXPECT_TRUE(r.files.empty());
}

TEST(ZelTiffRows, BottomUpPicturesAreReversedTopDownOnesKept) {
    // three scan lines A, B, C in file order
    Bytes rows = {10, 11, 20, 21, 30, 31};
    struct Case {
        uint8_t descriptor;
        Bytes strip;
    };
    // The value 0x28 adds a low bit to 0x20 and must give the same strip, since only bits 0x10 and
    // 0x20 decide the orientation.
    const Case cases[] = {
        {0x00, {30, 31, 20, 21, 10, 11}},                                     // bottom left: C, B, A
        {0x10, {31, 30, 21, 20, 11, 10}},                                     // bottom right: each row turned round too
        {0x20, {10, 11, 20, 21, 30, 31}},                                     // top left: A, B, C
        {0x28, {10, 11, 20, 21, 30, 31}}, {0x30, {11, 10, 21, 20, 31, 30}},   // top right
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        dir.write("abc.qlx", fixture::build(raw_picture(3, 8, 2, 3, rows, c.descriptor)));
        testrun::Result r = zeltiff(dir, {"-g", "1", "abc.qlx"});
        ASSERT_EQ(r.status, 0);
        Bytes expected;
        for (uint8_t v : c.strip) expected.push_back(uint8_t(gamma_entry(v, 1.0)));
        EXPECT_EQ(strip_of(r.files["abc.tif"]), expected) << int(c.descriptor);
        // Two by three pixels at one byte each follow the 238 bytes in front, with nothing after
        // the strip.
        EXPECT_EQ(r.files["abc.tif"].size(), 238u + 6u);
    }
}

TEST(ZelTiffRows, ToneOptions) {
    fixture::Image colour = fixture::make_image(2, 24, 9, 4, 5);
    fixture::Image grey = fixture::make_image(3, 8, 9, 4, 6);
    fixture::Image mapped = fixture::make_image(1, 8, 9, 4, 7);
    struct Case {
        std::vector<std::string> options;
        Tone tone;
    };
    // -E acts as gamma 0.5, and whichever of -E and -g comes last wins. A brightness loses its
    // fraction toward zero, so -7.9 becomes -7, and its leading minus is not taken for an option.
    // Gamma is held in single precision, hence double(0.45f): plain 0.45 is a slightly different
    // number and could move a truncated entry by one.
    const Case cases[] = {
        {{}, {}},
        {{"-b", "40", "-N"}, {40, true, 1.0}},
        {{"-b20"}, {20, false, 1.0}},
        {{"-b", "-7.9"}, {-7, false, 1.0}},
        {{"-E"}, {0, false, 0.5}},
        {{"-EN"}, {0, true, 0.5}},
        {{"-E", "-g", "2"}, {0, false, 2.0}},
        {{"-g", "2", "-E"}, {0, false, 0.5}},
        {{"-g", "0.45", "-b", "-300"}, {-300, false, double(0.45f)}},
        {{"-g", "0.45"}, {0, false, double(0.45f)}},
        {{"-g", "3x"}, {0, false, 3.0}},   // the leading number counts
    };
    for (const Case& c : cases) {
        for (const fixture::Image* img : {&colour, &grey, &mapped}) {
            testrun::ScratchDir dir;
            dir.write("pic.qlx", fixture::build(*img));
            std::vector<std::string> args = c.options;
            args.push_back("pic.qlx");
            testrun::Result r = zeltiff(dir, args);
            ASSERT_EQ(r.status, 0);
            // Works on a copy, because the same case is used for all three pictures and only the
            // grey one drops the brightness.
            Tone tone = c.tone;
            if (img == &grey) tone.brightness = 0;   // grey bytes take no brightness
            EXPECT_EQ(strip_of(r.files["pic.tif"]), expected_strip(*img, tone))
                << "type " << int(img->header.image_type) << " options " << testing::PrintToString(c.options);
        }
    }
}

// A gamma that is no number above 0 is refused before any file is looked at.
TEST(ZelTiffRows, BadGammaValuesAreRefused) {
    // In the last case a good value follows the bad one and does not rescue the run. The first
    // value is the one reported, which is options[1] in every case.
    const std::vector<std::vector<std::string>> cases = {
        {"-g", "0"}, {"-g", "-1.5"}, {"-g", "abc"}, {"-g", ""}, {"-g", "-0"}, {"-g", "0", "-g", "2"},
    };
    for (const std::vector<std::string>& options : cases) {
        testrun::ScratchDir dir;
        dir.write("pic.qlx", fixture::build(fixture::make_image(2, 24, 9, 4, 5)));
        std::vector<std::string> args = options;
        args.push_back("pic.qlx");
        testrun::Result r = zeltiff(dir, args);
        const std::string shown = testing::PrintToString(options);
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(after_banner(r.err), "Bad gamma value: " + options[1] + "\n") << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.files.count("pic.tif"), 0u) << shown;
    }
    // Without a file name the bad value is still the complaint.
    testrun::ScratchDir dir;
    testrun::Result r = zeltiff(dir, {"-g", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err), "Bad gamma value: 0\n");
}

TEST(ZelTiffRows, IgnoredOptionsChangeNothing) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", fixture::build(fixture::make_image(10, 24, 30, 7, 2)));
    testrun::Result plain = zeltiff(dir, {"pic.qlx"});
    // The digits and letters are accepted without a complaint being checked; what counts is that
    // the complete files match, the bytes before the strip included.
    testrun::Result ignored = zeltiff(dir, {"-d", "-3", "-4", "-P", "pic.qlx"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(ignored.status, 0);
    EXPECT_EQ(plain.files["pic.tif"], ignored.files["pic.tif"]);
}

TEST(ZelTiffRows, MalformedPicturesNeverCrash) {
    std::vector<std::pair<std::string, Bytes>> files;
    auto add = [&](const std::string& name, const fixture::Image& img) {
        files.push_back({name, fixture::build(img)});
    };
    add("rle_nothing", raw_picture(10, 24, 300, 20, {}));
    // The packet announces 128 grey values but only three follow.
    add("rle_truncated_raw", raw_picture(11, 8, 50, 50, {0x7F, 1, 2, 3}));
    // The header asks for 40 * 40 * 4 = 6400 bytes and gets 17, which ends in the middle of the
    // fifth pixel.
    add("raw_truncated", raw_picture(2, 32, 40, 40, Bytes(17, 3)));
    // One run packet of 100 pixels fills the picture with index 200, while the map claims to start
    // at entry 65535. Origin plus length is 131070, which does not fit in 16 bits.
    fixture::Image big_map = raw_picture(9, 8, 10, 10, {0x80 | 99, 200});
    big_map.header.color_map_origin = 65535;
    big_map.header.color_map_length = 65535;
    big_map.header.color_map_entry_size = 32;
    add("map_past_table", big_map);
    fixture::Image id_only = raw_picture(3, 8, 4, 4, {});
    // The header claims 255 id bytes in front of the pixels, but neither id nor pixels are
    // supplied.
    id_only.header.id_length = 255;
    id_only.header.id_length_override = true;
    add("id_past_end", id_only);
    fixture::Image skip = raw_picture(2, 16, 4, 4, {});
    skip.header.color_map_type = 1;
    skip.header.color_map_length = 65535;
    // An entry of 255 bits rounds up to 32 bytes, so the map claims 65535 * 32 = 2097120 bytes
    // that the file does not have.
    skip.header.color_map_entry_size = 255;
    add("skip_past_end", skip);
    add("wide", raw_picture(2, 24, 65535, 1, Bytes(1000, 9)));
    add("tall", raw_picture(11, 8, 1, 65535, {0xFF, 1}));

    for (const auto& [name, bytes] : files) {
        testrun::ScratchDir dir;
        dir.write(name + ".qlx", bytes);
        testrun::Result r = zeltiff(dir, {name + ".qlx"});
        // Missing data is no error: the run has to succeed and still write its TIFF.
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "") << name;
        ASSERT_TRUE(r.files.count(name + ".tif")) << name;
    }
}

// Every kind of picture, in both byte orders, as libtiff and PIL read it.
TEST(ZelTiffPeers, EveryKindDecodesToTheExpectedRows) {
    REQUIRE_PEER_TOOL("tiffinfo");
    REQUIRE_PEER_TOOL("tiffdump");
    REQUIRE_PEER_TOOL("tifftopnm");
    REQUIRE_PEER_PIL();
    struct Kind {
        uint8_t type, depth;
    };
    const Kind kinds[] = {{1, 8},   {9, 8},  {2, 16},  {2, 15}, {10, 16}, {2, 24},
                          {10, 24}, {2, 32}, {10, 32}, {3, 8},  {11, 8}};
    for (const Kind& k : kinds) {
        for (bool mm : {false, true}) {
            for (uint8_t descriptor : {uint8_t(0x00), uint8_t(0x10), uint8_t(0x20), uint8_t(0x30)}) {
                fixture::Image img = fixture::make_image(k.type, k.depth, 37, 23, k.type * 7 + k.depth);
                // Replaces the orientation bits and keeps the low four bits that make_image chose.
                img.header.image_descriptor = uint8_t((img.header.image_descriptor & 0x0F) | descriptor);
                if (k.type >= 9)   // packets running across scan lines
                    img.image_data = fixture::rle_encode(fixture::photo_pixels(37, 23, (k.depth + 7) / 8, 3), 37, 23,
                                                         (k.depth + 7) / 8, false);
                testrun::ScratchDir dir;
                dir.write("pic.qlx", fixture::build(img));
                std::vector<std::string> args = {"-b", "12", "pic.qlx"};
                // The strip holds single bytes, so the same expected rows serve both byte orders;
                // only the fields in front of it may differ.
                if (mm) args.insert(args.begin(), "-m");
                testrun::Result r = zeltiff(dir, args);
                ASSERT_EQ(r.status, 0);
                std::string what = "type " + std::to_string(k.type) + "/" + std::to_string(k.depth) +
                                   (mm ? " MM" : " II") + " descriptor " + std::to_string(descriptor);
                const std::string path = dir.file("pic.tif");
                Tone tone;
                tone.brightness = k.type == 3 || k.type == 11 ? 0 : 12;
                Bytes expected = expected_strip(img, tone);
                // The raw strip is checked before the readers are asked, which separates a wrong
                // conversion from wrong fields around it. As PIL's transposed rows must equal the
                // same bytes, the strip already has to be stored top row first and left to right.
                EXPECT_EQ(strip_of(r.files["pic.tif"]), expected) << what;
                expect_clean_tiff(path);
                Bytes rows;
                EXPECT_EQ(pil_rows(path, rows), "L 37 23") << what;
                EXPECT_EQ(rows, expected) << what;
                EXPECT_EQ(tifftopnm_rows(path, rows), "P5 37 23 255") << what;
                EXPECT_EQ(rows, expected) << what;
            }
        }
    }
}

// The image data stands behind the colour map's bytes whatever
// color_map_type says, and the leftmost pixel comes first.
TEST(ZelTiffPeers, ImageDataStartAndFirstPixelAtTheRight) {
    REQUIRE_PEER_PIL();
    struct Case {
        const char* what;
        uint8_t type, depth, descriptor, map_type;
        uint16_t map_length;
        uint8_t entry_size;
        Bytes data;
        Bytes rows;   // top first
    };
    const Case cases[] = {
        {"first stored pixel white, at the right", 2, 24, 0x30, 0, 0, 0, {255, 255, 255, 0, 0, 0}, {0, 255}},
        {"first stored pixel white, at the left", 2, 24, 0x20, 0, 0, 0, {255, 255, 255, 0, 0, 0}, {255, 0}},
        {"true colour, map bytes of map type 0", 2, 24, 0x20, 0, 4, 24, {9, 9, 9, 200, 200, 200}, {9, 200}},
        {"grey, map bytes of map type 0", 3, 8, 0x20, 0, 3, 16, {40, 50}, {40, 50}},
        {"packed grey, map type 0, right first", 11, 8, 0x30, 0, 2, 32, {0x01, 40, 50}, {50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Image img = raw_picture(c.type, c.depth, uint16_t(c.rows.size()), 1, c.data, c.descriptor);
        img.header.color_map_type = c.map_type;
        img.header.color_map_length = c.map_length;
        img.header.color_map_entry_size = c.entry_size;
        // The filler makes a wrong start visible: if the map bytes were read as pixels, grey 119
        // would show up. Four entries of 24 bits put 12 such bytes in front of the image data.
        img.color_map.assign(size_t(c.map_length) * ((c.entry_size + 7u) / 8u), 0x77);
        testrun::ScratchDir dir;
        dir.write("pic.qlx", fixture::build(img));
        testrun::Result r = zeltiff(dir, {"pic.qlx"});
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes rows;
        EXPECT_EQ(pil_rows(dir.file("pic.tif"), rows), "L " + std::to_string(c.rows.size()) + " 1");
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(ZelTiffPeers, SampleSizedAndVeryWidePictures) {
    REQUIRE_PEER_TOOL("tiffinfo");
    REQUIRE_PEER_TOOL("tiffdump");
    REQUIRE_PEER_PIL();
    struct Size {
        uint8_t type, depth;
        uint16_t width, height;
    };
    // rows longer than 32767 bytes, a single pixel, a single column
    const Size sizes[] = {{2, 24, 40000, 3}, {11, 8, 33000, 2}, {3, 8, 1, 1}, {10, 24, 1, 300}, {2, 32, 640, 48}};
    for (const Size& s : sizes) {
        for (bool mm : {false, true}) {
            fixture::Image img = fixture::make_image(s.type, s.depth, s.width, s.height, 11);
            testrun::ScratchDir dir;
            dir.write("pic.qlx", fixture::build(img));
            testrun::Result r =
                zeltiff(dir, mm ? std::vector<std::string>{"-m", "pic.qlx"} : std::vector<std::string>{"pic.qlx"});
            ASSERT_EQ(r.status, 0);
            std::string what = std::to_string(s.width) + "x" + std::to_string(s.height) + (mm ? " MM" : " II");
            // For the widest picture this is 238 + 40000 * 3 = 120238 bytes, so a row length cut
            // to 16 signed bits would show here.
            ASSERT_EQ(r.files["pic.tif"].size(), 238u + uint32_t(s.width) * s.height) << what;
            expect_clean_tiff(dir.file("pic.tif"));
            Bytes rows;
            EXPECT_EQ(pil_rows(dir.file("pic.tif"), rows),
                      "L " + std::to_string(s.width) + " " + std::to_string(s.height))
                << what;
            // Compared inside EXPECT_TRUE so that a failure does not print two lists of up to
            // 120000 bytes.
            EXPECT_TRUE(rows == expected_strip(img)) << what;
        }
    }
}
