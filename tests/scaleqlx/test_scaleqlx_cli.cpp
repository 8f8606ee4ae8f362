// scaleqlx end to end: the switches and numbers, the prompts through piped
// keys, the output header, ID and colour map, every message with its exit
// status, and outputs that are complete or absent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/scaleqlx/scale_test_support.h"

using namespace scaletest;
using fixture::Image;

namespace {

// Runs the scaleqlx program in scratch folders and checks its exit status, the exact text it
// prints and the files it leaves. A typical test builds a picture with picture(), writes it as
// in.qlx, calls scale() with arguments and perhaps piped keys, then parses the output file. Pixels
// are compared with what engine() gives for the decoded input, or with the decoded input itself
// when the size stays the same. Refused runs expect status 1 and the same files as before. Where
// one folder serves several runs, a later run depends on the earlier one having left the folder as
// expected.
const std::string USAGE =
    "USAGE:  scaleqlx /c infile.qlx outfile.qlx nleft ntop nwidth nheight\n"
    "This program is used when maximum scaled image quality is desired.\n"
    "infile.qlx must be an 8, 16, 24, or 32 bit morva file\n"
    "Nwidth is the new optional width\n"
    "Nheight is the new optional height\n"
    "Ntop is the new optional top (or bottom) offset\n"
    "Nleft is the new optional left offset\n"
    "/c make output file compressed\n"
    "/u make output file uncompressed\n";

// Expected for a type and depth that do not go together and also for a picture with a zero width.
const std::string NOT_SUPPORTED = "This is not an 8, 16, 24, or 32 bit morva file\n";

// Gives the text printed when Enter alone answers the four questions: the default stands after its
// label and the key ends the line. prompts(5, 6, 30, 17) starts with "Enter new left offset:  5"
// and goes on with "Enter new bottom offset:  6". The order must match the order in which the
// program asks, since the whole output is compared as one string.
std::string prompts(uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool at_top = false) {
    return "Enter new left offset:  " + std::to_string(left) + "\n" +
           (at_top ? "Enter new top offset:  " : "Enter new bottom offset:  ") + std::to_string(top) + "\n" +
           "Enter new image width:  " + std::to_string(width) + "\n" +
           "Enter new image height:  " + std::to_string(height) + "\n";
}

// Makes the input shared by most tests. The zero byte in the ID shows that the ID is copied by its
// stored length, since a copy that stopped at the zero would lose the last letter. The origins 5
// and 6 differ from each other and from zero, so a default taken from the wrong field shows up in
// the prompts.
Image picture(uint8_t type, uint8_t depth, uint16_t w, uint16_t h, uint32_t seed = 1) {
    Image img = fixture::make_image(type, depth, w, h, seed);
    img.id = {'s', 'c', 'a', 'l', 'e', 0, 'd'};   // an ID with a zero byte inside
    img.header.x_origin = 5;
    img.header.y_origin = 6;
    return img;
}

}   // namespace

TEST(ScaleCommandLine, FewerThanTwoNamesPrintTheUsage) {
    // A switch does not count as a name, so /c with one file is still too few. in.qlx exists in
    // the folder, which rules out a failed open as the reason for status 1.
    const std::vector<std::vector<std::string>> cases = {{}, {"in.qlx"}, {"/c", "in.qlx"}, {"/u"}, {"/C"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(picture(2, 24, 4, 4)));
        const auto r = scale(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, USAGE);
        expect_files(r, {"in.qlx"});
    }
}

// type and depth describe the input, out_type the image type expected in the output header. The
// depth has no expected field because it must come out unchanged.
struct SwitchCase {
    const char* name;
    std::string switch_word;   // empty: none
    uint8_t type, depth, out_type;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class ScaleSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(ScaleSwitches, OutputTypeHeaderAndPixels) {
    const SwitchCase& c = GetParam();
    testrun::ScratchDir dir;
    Image in = picture(c.type, c.depth, 64, 40);
    // The corner bit and a colour map origin of 3 are set by hand, so a header rebuilt from
    // defaults instead of copied would fail the comparisons below.
    in.header.image_descriptor |= 0x20;
    in.header.color_map_origin = 3;
    dir.write("in.qlx", fixture::build(in));
    std::vector<std::string> args;
    if (!c.switch_word.empty()) args.push_back(c.switch_word);
    args.insert(args.end(), {"in.qlx", "out.qlx", "0", "0", "32", "20"});
    const auto r = scale(dir, args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");   // no prompts
    expect_files(r, {"in.qlx", "out.qlx"});
    const Parsed out = parse(r.files.at("out.qlx"));
    EXPECT_EQ(out.h.image_type, c.out_type);
    EXPECT_EQ(out.h.width, 32);
    EXPECT_EQ(out.h.height, 20);
    // The zeros from the command line replace the 5 and 6 that picture() put in the header.
    EXPECT_EQ(out.h.x_origin, 0);
    EXPECT_EQ(out.h.y_origin, 0);
    // Everything else of the header is copied, with the ID and colour map.
    EXPECT_EQ(out.h.color_map_type, in.header.color_map_type);
    EXPECT_EQ(out.h.color_map_origin, 3);
    EXPECT_EQ(out.h.color_map_length, in.header.color_map_length);
    EXPECT_EQ(out.h.color_map_entry_size, in.header.color_map_entry_size);
    EXPECT_EQ(out.h.pixel_depth, c.depth);
    EXPECT_EQ(out.h.image_descriptor, in.header.image_descriptor);
    EXPECT_EQ(out.id, in.id);
    EXPECT_EQ(out.color_map, in.color_map);
    ASSERT_TRUE(out.pixels_ok);
    // Types below 9 are stored unpacked, so the length is known in advance: at 24 bits, 32 x 20 x
    // 3 = 1920 bytes. Packed data has no fixed length and is checked through pixels_ok and the
    // decoded pixels.
    if (out.h.image_type < 9) {
        EXPECT_EQ(out.data.size(), 32u * 20 * bpp_of(c.depth));   // nothing follows
    }
    // The input is decoded before it goes to the engine, so packed and unpacked inputs are held to
    // the same expected result.
    EXPECT_EQ(out.pixels, engine(c.depth, pixels_of(in), 64, 40, 32, 20));
}

// A switch moves the type within its pair: /c turns 2 into 10 and 1 into 9, /u turns them back.
// With no switch the output keeps the type of the input, packed or not. Longer words such as
// /compress act like their short form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleSwitches,
    testing::Values(SwitchCase{"compress24", "/c", 2, 24, 10}, SwitchCase{"compressUpper", "/C", 2, 24, 10},
                    SwitchCase{"compressWord", "/compress", 2, 16, 10}, SwitchCase{"uncompress32", "/u", 10, 32, 2},
                    SwitchCase{"uncompressWord", "/Uncompressed", 10, 24, 2}, SwitchCase{"keep24", "", 2, 24, 2},
                    SwitchCase{"keepPacked", "", 10, 24, 10}, SwitchCase{"keep15", "", 2, 15, 2},
                    SwitchCase{"mappedCompress", "/c", 1, 8, 9}, SwitchCase{"mappedUncompress", "/u", 9, 8, 1},
                    SwitchCase{"mappedKeep", "", 9, 8, 9}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ScalePrompts, FourEntersKeepSizePositionAndType) {
    struct Case {
        uint8_t type, depth;
    };
    for (const Case c : {Case{2, 24}, Case{2, 32}, Case{1, 8}, Case{10, 24}, Case{9, 8}}) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.depth));
        testrun::ScratchDir dir;
        const Image in = picture(c.type, c.depth, 30, 17, c.depth);
        const Bytes file = fixture::build(in);
        dir.write("in.qlx", file);
        // Each carriage return is one Enter and accepts one default, so four are needed to get
        // through the questions.
        const auto r = scale(dir, {"in.qlx", "out.qlx"}, "\r\r\r\r");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, prompts(5, 6, 30, 17));
        const Parsed out = parse(r.files.at("out.qlx"));
        EXPECT_EQ(out.h.image_type, c.type);
        EXPECT_EQ(out.pixels, pixels_of(in));   // 8, 24 and 32-bit pictures come back unchanged
        // An unpacked picture must come back byte for byte, header and ID included. The same
        // pixels can be packed in more than one way, so for types 9 and 10 the decoded pixels are
        // compared instead.
        if (c.type < 9) {
            EXPECT_EQ(r.files.at("out.qlx"), file);
        }
    }
}

// A height of 0 makes the program ask even though four numbers were given. The answers then start
// from the header's 5, 6, 20 and 12, and the 10, 20 and 320 that were typed are dropped. The
// switch still holds: /u turns type 10 into 2.
TEST(ScalePrompts, ZeroHeightAsksAllFourWithTheHeaderAsDefaults) {
    testrun::ScratchDir dir;
    const Image in = picture(10, 24, 20, 12);
    dir.write("in.qlx", fixture::build(in));
    // The left and top of the command line are not the defaults.
    const auto r = scale(dir, {"/u", "in.qlx", "out.qlx", "10", "20", "320", "0"}, "\r\r\r\r");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, prompts(5, 6, 20, 12));
    const Parsed out = parse(r.files.at("out.qlx"));
    EXPECT_EQ(out.h.image_type, 2);
    EXPECT_EQ(out.h.x_origin, 5);
    EXPECT_EQ(out.h.y_origin, 6);
    EXPECT_EQ(out.pixels, pixels_of(in));
}

TEST(ScalePrompts, TypedAnswersAndTheTopOrBottomWording) {
    // Bit 0x20 of the image descriptor chooses the word top in the second question; without it the
    // word is bottom. The stored value is the same in both rounds.
    for (bool top : {false, true}) {
        testrun::ScratchDir dir;
        Image in = picture(2, 24, 40, 30);
        if (top) in.header.image_descriptor = 0x20;
        dir.write("in.qlx", fixture::build(in));
        // Fewer than four numbers: all four are asked.
        const auto r = scale(dir, {"in.qlx", "out.qlx", "1", "2", "3"}, "12\r77\r\b\r9\r");
        ASSERT_EQ(r.status, 0) << r.out;
        // Backspace, space, backspace wipes one character on the screen. The first digit typed
        // wipes the whole default, so 5 is wiped once before 12 and 30 twice before 9. A backspace
        // key removes just the last digit, which turns the width 40 into 4.
        const std::string erase = "\b \b";
        EXPECT_EQ(r.out, "Enter new left offset:  5" + erase + "12\n" +
                             (top ? "Enter new top offset:  6" : "Enter new bottom offset:  6") + erase + "77\n" +
                             "Enter new image width:  40" + erase + "\n" + "Enter new image height:  30" + erase +
                             erase + "9\n");
        const Parsed out = parse(r.files.at("out.qlx"));
        EXPECT_EQ(out.h.x_origin, 12);
        EXPECT_EQ(out.h.y_origin, 77);   // stored as typed, whichever corner
        EXPECT_EQ(out.h.width, 4);
        EXPECT_EQ(out.h.height, 9);
        EXPECT_EQ(out.pixels, engine(24, pixels_of(in), 40, 30, 4, 9));
    }
}

// The type and depth are judged together: 8 bits is fine for type 1 but not for type 2, and 16
// bits the other way round.
TEST(ScaleMessages, UnsupportedPicturesAfterThePrompts) {
    struct Case {
        uint8_t type, depth;
    };
    for (const Case c : {Case{3, 8}, Case{11, 8}, Case{2, 8}, Case{1, 16}, Case{0, 24}, Case{2, 40}, Case{32, 8}}) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.depth));
        testrun::ScratchDir dir;
        // Types 0 and 32 are built as type 2 and depth 40 as 24, then the header is overwritten,
        // so the odd value stands in the header alone while the data behind it is that of an
        // ordinary picture.
        Image in = picture(c.type == 0 || c.type == 32 ? 2 : c.type, c.depth > 32 ? 24 : c.depth, 8, 6);
        in.header.image_type = c.type;
        in.header.pixel_depth = c.depth;
        dir.write("in.qlx", fixture::build(in));
        auto r = scale(dir, {"in.qlx", "out.qlx"}, "\r\r\r\r");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, prompts(5, 6, 8, 6) + NOT_SUPPORTED);
        expect_files(r, {"in.qlx"});
        // With four usable numbers there are no prompts, so the message stands alone. The second
        // run shares the folder with the first, which must not have left an out.qlx.
        r = scale(dir, {"/c", "in.qlx", "out.qlx", "0", "0", "4", "4"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, NOT_SUPPORTED);
        expect_files(r, {"in.qlx"});
    }
    // A picture without pixels cannot be scaled either.
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(picture(2, 24, 0, 5)));
    const auto r = scale(dir, {"in.qlx", "out.qlx", "0", "0", "4", "4"});
    EXPECT_EQ(r.out, NOT_SUPPORTED);
    EXPECT_EQ(r.status, 1);
}

// Covers both names in the two messages. Since the whole text is compared, a changed letter case
// in a name fails the test.
TEST(ScaleMessages, OpenAndCreateShowTheNames) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        // The first argument is shown upper-cased, as it was tested for the switch.
        {{"missing.qlx", "out.qlx", "0", "0", "4", "4"}, "Can not open MISSING.QLX\n"},
        {{"/c", "Missing.qlx", "out.qlx", "0", "0", "4", "4"}, "Can not open Missing.qlx\n"},
        {{"/x", "out.qlx", "0", "0", "4", "4"}, "Can not open /X\n"},
        {{"IN.QLX", "out.qlx", "0", "0", "4", "4"}, "Can not open IN.QLX\n"},   // names are case-sensitive
        {{"sub", "out.qlx", "0", "0", "4", "4"}, "Can not open SUB\n"},         // a folder is no picture
        {{"in.qlx", "nodir/Out.qlx", "0", "0", "4", "4"}, "Can not create nodir/Out.qlx\n"},
        {{"in.qlx", "sub", "0", "0", "4", "4"}, "Can not create sub\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(picture(2, 24, 8, 8)));
        // The folder sub serves as an input that cannot be read as a picture and as an output name
        // that is already taken by a folder.
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        const auto r = scale(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        expect_files(r, {"in.qlx"});
    }
}

// The message names the argument by its word in the usage text, so the third number is nwidth. An
// empty argument is refused as well and leaves nothing after the colon. The last row takes another
// path: its 0 is typed at a prompt, is accepted there, and is refused once the four answers are
// in.
TEST(ScaleMessages, NumbersOutsideTheHeaderFieldsAreRefusedBeforeAnyFile) {
    struct Case {
        std::vector<std::string> args;
        std::string keys, out;
    };
    const std::string range = " (a whole number from 0 to 65535)\n";
    // No keys wait on standard input: a refused number must not fall
    // through to the prompts and copy the picture unscaled.
    const Case cases[] = {
        {{"in.qlx", "out.qlx", "abc", "0", "4", "4"}, "", "Bad value for nleft: abc" + range},
        {{"in.qlx", "out.qlx", "0", "-1", "4", "4"}, "", "Bad value for ntop: -1" + range},
        {{"in.qlx", "out.qlx", "0", "0", "320x", "4"}, "", "Bad value for nwidth: 320x" + range},
        {{"in.qlx", "out.qlx", "0", "0", "-5", "10"}, "", "Bad value for nwidth: -5" + range},
        {{"in.qlx", "out.qlx", "0", "0", "4", "65536"}, "", "Bad value for nheight: 65536" + range},
        {{"in.qlx", "out.qlx", "0", "0", "4", ""}, "", "Bad value for nheight: " + range},
        // the first bad one is named
        {{"/c", "in.qlx", "out.qlx", "x", "y", "4", "4"}, "", "Bad value for nleft: x" + range},
        // a 0 typed at the prompt still cannot be scaled to
        {{"in.qlx", "out.qlx"},
         "\r\r0\r\r",
         "Enter new left offset:  5\nEnter new bottom offset:  6\nEnter new image width:  8\b \b0\n"
         "Enter new image height:  8\nCan not scale to 0 x 8: the new width and height must be at least 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(picture(2, 24, 8, 8)));
        // With empty keys, a run that wrongly reached the prompts would print their text and fail
        // the comparison of the output.
        const auto r = scale(dir, c.args, c.keys);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        expect_files(r, {"in.qlx"});
    }
}

TEST(ScaleOutput, SizesAndPositionsReachTheTopOfTheirFields) {
    struct Case {
        std::vector<std::string> numbers;   // left, top, width, height
        std::vector<std::string> keys;      // or the answers at the prompts
        uint16_t left, top, width, height;
    };
    // In the last row the answers give 65535 for the left, then 70000, which is above the range
    // and leaves the default 6, then 40000, then a bare Enter that keeps the height 8.
    const Case cases[] = {
        {{"65535", "40000", "40000", "2"}, {}, 65535, 40000, 40000, 2},
        {{"+1", " 2", "3", "65535"}, {}, 1, 2, 3, 65535},
        // the prompts take the same range; a number above it keeps the default
        {{}, {"65535", "70000", "40000", ""}, 65535, 6, 40000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.numbers) + testing::PrintToString(c.keys));
        testrun::ScratchDir dir;
        const Image img = picture(2, 24, 8, 8);
        dir.write("in.qlx", fixture::build(img));
        std::vector<std::string> args = {"/c", "in.qlx", "out.qlx"};
        args.insert(args.end(), c.numbers.begin(), c.numbers.end());
        std::string keys;
        // An answer is ended by Enter, so an empty string becomes a lone Enter. Rows that give
        // numbers have no answers and pipe nothing.
        for (const std::string& k : c.keys) keys += k + "\r";
        const auto r = scale(dir, args, keys);
        ASSERT_EQ(r.status, 0) << r.out;
        const Parsed p = parse(dir.read("out.qlx"));
        EXPECT_EQ(p.h.x_origin, c.left);
        EXPECT_EQ(p.h.y_origin, c.top);
        EXPECT_EQ(p.h.width, c.width);
        EXPECT_EQ(p.h.height, c.height);
        EXPECT_TRUE(p.pixels_ok);
    }
}

// One file is reached through four names: its own, a path with a dot, a hard link and a symbolic
// link. Comparing the names as text would catch just the first, so the check has to find out
// whether both lead to the same file.
TEST(ScaleMessages, TheInputIsNeverTheOutput) {
    testrun::ScratchDir dir;
    const Bytes file = fixture::build(picture(2, 24, 8, 8));
    dir.write("a.qlx", file);
    ASSERT_EQ(link(dir.file("a.qlx").c_str(), dir.file("b.qlx").c_str()), 0);
    ASSERT_EQ(symlink("a.qlx", dir.file("c.qlx").c_str()), 0);
    for (const std::string output : {"a.qlx", "./a.qlx", "b.qlx", "c.qlx"}) {
        const auto r = scale(dir, {"a.qlx", output, "0", "0", "4", "4"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Can not write " + output + " over its own input\n");
        // The four runs share one folder, so the input is compared after each of them; a truncated
        // or replaced file would show here.
        EXPECT_EQ(dir.read("a.qlx"), file);
        expect_files(r, {"a.qlx", "b.qlx"});
    }
}

TEST(ScaleOutput, ColourMapIsCopiedWhateverItsTypeSays) {
    // A colour map of 16 entries declared with colour map type 0: its bytes
    // are still there, so they are copied and the pixels follow them.
    testrun::ScratchDir dir;
    Image in = picture(2, 24, 10, 10);
    in.header.color_map_type = 0;
    in.header.color_map_length = 16;
    in.header.color_map_entry_size = 16;
    // 16 entries of 16 bits take 32 bytes. The rising values make a shifted or dropped byte
    // visible.
    for (int i = 0; i < 32; ++i) in.color_map.push_back(uint8_t(0xA0 + i));
    const Bytes file = fixture::build(in);
    dir.write("in.qlx", file);
    const auto r = scale(dir, {"in.qlx", "out.qlx", "5", "6", "10", "10"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Size, position and type are those of the input, so the whole file must match. Were the map
    // skipped because of its type 0, the pixels would start 32 bytes too early.
    EXPECT_EQ(r.files.at("out.qlx"), file);
}

TEST(ScaleOutput, TrailerIsNotCarriedOver) {
    testrun::ScratchDir dir;
    Image in = picture(10, 24, 24, 16);
    in.trailer = fixture::full_trailer(in);
    dir.write("in.qlx", fixture::build(in));
    const auto r = scale(dir, {"/u", "in.qlx", "out.qlx", "5", "6", "24", "16"});
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes& out = r.files.at("out.qlx");
    // The header takes 18 bytes, the ID 7 and the pixels 24 x 16 x 3 = 1152, which makes 1177. Any
    // trailer byte carried over would make the file longer.
    EXPECT_EQ(out.size(), 18 + in.id.size() + 24 * 16 * 3);
    EXPECT_EQ(parse(out).pixels, pixels_of(in));
}

// The header claims 10 lines of 16 pixels, or 480 bytes, and the data stops after 192. The run
// must still succeed and write 10 lines, for plain and for packed input.
TEST(ScaleOutput, ShortImageDataReadsAsZeros) {
    for (uint8_t type : std::initializer_list<uint8_t>{2, 10}) {
        SCOPED_TRACE(int(type));
        testrun::ScratchDir dir;
        Image in = picture(type, 24, 16, 10);
        Bytes px = pixels_of(in);
        // Keep the first 4 lines (for packed data, the packets of them).
        if (type == 2) {
            in.image_data.resize(16 * 4 * 3);
        } else {
            in.image_data = fixture::rle_encode(Bytes(px.begin(), px.begin() + 16 * 4 * 3), 16, 4, 3, true);
        }
        // Clears the expected pixels from the fifth stored line on. Width and height stay as they
        // were, so the output can be compared with them directly.
        std::fill(px.begin() + 16 * 4 * 3, px.end(), 0);
        dir.write("in.qlx", fixture::build(in));
        const auto r = scale(dir, {"/u", "in.qlx", "out.qlx", "0", "0", "16", "10"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(parse(r.files.at("out.qlx")).pixels, px);
    }
}

// The first run fails on an unsupported type and must leave the old bytes in place; the second
// succeeds and replaces them. The order matters, because after a success there would be no old
// content left to check.
TEST(ScaleOutput, ReplacesAnExistingFileOnlyWhenDone) {
    testrun::ScratchDir dir;
    const Image in = picture(2, 24, 8, 8);
    dir.write("in.qlx", fixture::build(in));
    dir.write("grey.qlx", fixture::build(picture(3, 8, 8, 8)));
    const Bytes old = {'o', 'l', 'd'};
    dir.write("out.qlx", old);
    ASSERT_EQ(chmod(dir.file("out.qlx").c_str(), 0640), 0);
    auto r = scale(dir, {"grey.qlx", "out.qlx", "0", "0", "4", "4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files.at("out.qlx"), old);
    r = scale(dir, {"in.qlx", "out.qlx", "0", "0", "4", "4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(parse(r.files.at("out.qlx")).h.width, 4);
    // The list also shows that no temporary file stays behind after either run.
    expect_files(r, {"grey.qlx", "in.qlx", "out.qlx"});
    struct stat st;
    ASSERT_EQ(stat(dir.file("out.qlx").c_str(), &st), 0);
    // The permissions set on the old file must carry over to the new picture, so a replacement
    // created with default permissions fails here.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ScaleOutput, WriteFailureLeavesNoPicture) {
    // A file-size limit of 20 KB makes a write fail part-way; the file that
    // had the name survives.
    for (bool existing : {false, true}) {
        testrun::ScratchDir dir;
        dir.write("in.qlx", fixture::build(picture(2, 24, 100, 100)));
        if (existing) dir.write("out.qlx", {'o', 'l', 'd'});
        // The limit is set in a shell so that it binds the program and not the test itself, whose
        // input of over 30000 bytes is already written. exec puts the program in the shell's
        // place, so the status is its own. The output would need 200 x 200 x 3 = 120000 bytes of
        // pixels, far above the limit.
        const std::string command =
            "ulimit -f 20; exec '" + testrun::program_path("scaleqlx") + "' in.qlx out.qlx 0 0 200 200";
        const auto r = testrun::run("/bin/sh", {"-c", command}, "", dir.path);
        EXPECT_EQ(r.status, 1);
        // Going past the file-size limit raises a signal that by default ends the process. The
        // message and status 1 can appear only if the program gets the failed write back as an
        // error.
        EXPECT_EQ(r.out, "WRITE ERROR:  Disk Full\n");
        if (existing) {
            EXPECT_EQ(r.files.at("out.qlx"), (Bytes{'o', 'l', 'd'}));
            expect_files(r, {"in.qlx", "out.qlx"});
        } else {
            expect_files(r, {"in.qlx"});
        }
    }
}

// Headers that claim far more than their files hold: the working set stays
// a few lines, and the time that of the output asked for (the lines after
// the end of the data are zeros that are never read).  Run under an
// address-space and a CPU-time limit.
struct HugeCase {
    const char* name;
    uint8_t type, depth;
    uint16_t width, height;
    fixture::Bytes data;   // all the image data the file holds
    uint16_t color_map_length;
    std::string new_width, new_height;
};
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class ScaleHugeHeaders : public testing::TestWithParam<HugeCase> {};

TEST_P(ScaleHugeHeaders, SmallWorkingSetAndCompleteOutput) {
    const HugeCase& c = GetParam();
    testrun::ScratchDir dir;
    // Built with no pixels, then given the claimed size in the header. At 65535 x 65535 and 24
    // bits that is about 12.9 GB, which neither the file nor the memory limit could hold.
    Image in = picture(c.type, c.depth, 0, 0);
    in.id.clear();
    in.header.width = c.width;
    in.header.height = c.height;
    in.header.color_map_length = c.color_map_length;
    in.header.color_map_entry_size = c.color_map_length ? 24 : 0;
    // The map is emptied while its length stays in the header. With 65535 entries of 3 bytes the
    // header promises 196605 bytes that the file does not have.
    in.color_map.clear();
    in.image_data = c.data;
    dir.write("in.qlx", fixture::build(in));
    // /u keeps the output unpacked for types 9 and 10 too, so its length follows from the new size
    // alone.
    const auto r = testrun::run_limited("scaleqlx", {"/u", "in.qlx", "out.qlx", "0", "0", c.new_width, c.new_height},
                                        dir.path, 200000, 20);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.files.count("out.qlx"));
    const Parsed out = parse(r.files.at("out.qlx"));
    EXPECT_EQ(out.h.width, std::stoi(c.new_width));
    EXPECT_EQ(out.h.height, std::stoi(c.new_height));
    EXPECT_TRUE(out.pixels_ok) << "the output holds every line";
    // The output must hold as many map bytes as its header claims, even when the input ended
    // before them; otherwise a reader would take pixels for colours.
    EXPECT_EQ(out.color_map.size(), size_t(c.color_map_length) * 3);
}

// The rows pair a huge claim with a small or stretched result: shrinking to one pixel, a strip
// 32767 wide and 3 high, and one or two lines drawn out to 32767. The strip at 32 bits needs 32767
// x 3 x 4 = 393204 bytes, so the work has to follow the output and not the claimed input.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleHugeHeaders,
    testing::Values(HugeCase{"allOfItToOnePixel", 2, 24, 65535, 65535, {1, 2, 3}, 0, "1", "1"},
                    HugeCase{"allOfItToAWideStrip", 2, 32, 65535, 65535, {1, 2, 3, 4}, 0, "32767", "3"},
                    HugeCase{"oneLineToTallNarrow", 2, 24, 65535, 1, fixture::Bytes(30, 9), 0, "10", "32767"},
                    HugeCase{"oneLineToOneColumn", 2, 16, 65535, 1, fixture::Bytes(30, 9), 0, "1", "32767"},
                    HugeCase{"runPacketsToTall", 10, 24, 65535, 65535, {0xFF, 1, 2, 3}, 0, "3", "32767"},
                    HugeCase{"mappedToOnePixel", 1, 8, 65535, 65535, {7}, 65535, "1", "1"},
                    HugeCase{"mappedToTall", 9, 8, 65535, 2, {0xFF, 7}, 0, "2", "32767"}),
    [](const auto& p) { return std::string(p.param.name); });
