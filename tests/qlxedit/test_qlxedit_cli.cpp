// qlxedit end to end: the command line, the prompt, the file loop with its
// messages and exit statuses, and whole rewritten files compared with files
// built independently, through piped keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;
using testrun::Result;
using testrun::ScratchDir;

// Compared in full wherever an unknown option stops the program, so a change to the program's
// option list, even to a tab in it, has to be made here too.
const std::string USAGE =
    "Usage: qlxedit [options] [file1] [file2...]\n"
    "  where options can be:\n"
    "    -noprompt\t\tprocess without prompting for changes\n"
    "    -nostamp\t\tsuppress postage stamp\n"
    "    -nodev\t\tsuppress developer area\n"
    "    -nocolor\t\tsuppress color correction table\n"
    "    -noscan\t\tsuppress scan line offset table\n"
    "    -all\t\tallow editing of all QLX fields\n"
    "    -noextend\t\toutput old QLX format\n"
    "    -version\t\treport version number\n";
// The empty line appears before the version and before the question for a name; runs with file
// names on the command line start without it.
const std::string BANNER_LINE = "\n";
const std::string VERSION_TEXT = BANNER_LINE + "qlxedit version 1.0.0\n";
// Follows the specific error when a rewrite had begun and failed. Errors found before the rewrite,
// such as a file shorter than the footer, come without it, so its presence in an expected text
// tells at which stage the program stopped.
const std::string NO_CHANGES = "Error writing output file. No changes made.\n";

// The tests name files relative to the scratch folder, which is handed over as the place to run
// in. keys becomes the program's input, and the result carries the status, the output and the
// folder's files afterwards.
Result qlxedit(const std::vector<std::string>& args, const std::string& keys, const ScratchDir& dir) {
    return testrun::run("qlxedit", args, keys, dir.path, 60);
}

// Where two files first differ, for readable failures.
std::string first_difference(const Bytes& got, const Bytes& want) {
    // The count stops at the end of the shorter one, so a file cut off after 3 of 5 bytes gives
    // sizes 3 / 5 and a first difference at 3.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return "same";
    return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(i);
}

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The stamp the editor makes: 64 x 64 pixels picked at even steps from the
// stored lines (pixels in storage order, bpp bytes each).
Bytes sampled_stamp(const Bytes& pixels, uint32_t w, uint32_t h, uint32_t bpp) {
    // Half the remainder goes before the grid to centre it, and columns also start half a step in.
    // For w = 200 the step is 3 and the first column 8 / 2 + 3 / 2 = 5, so the last is 5 + 63 * 3
    // = 194. Rows have no half step: h = 130 gives step 2 and rows 1 to 127.
    const uint32_t col_step = w / 64, first_col = (w % 64) / 2 + col_step / 2;
    const uint32_t row_step = h / 64, first_row = (h % 64) / 2;
    Bytes stamp;
    for (uint32_t r = 0; r < 64; ++r) {
        for (uint32_t c = 0; c < 64; ++c) {
            // Row times width plus column counts pixels, and bpp turns that into a byte position.
            // The cast to size_t comes first so that the product is worked out in the wider type.
            size_t at = (size_t(first_row + r * row_step) * w + first_col + c * col_step) * bpp;
            stamp.insert(stamp.end(), pixels.begin() + long(at), pixels.begin() + long(at + bpp));
        }
    }
    return stamp;
}

// The uncompressed pixels behind an image built by the fixture.
Bytes pixels_of(const fixture::Image& img) {
    const uint32_t bpp = (img.header.pixel_depth + 7u) / 8u;
    // Types from 9 up are the run-length ones here; lower types hold their pixels as they are and
    // are returned directly.
    if (img.header.image_type < 9) return img.image_data;
    Bytes px;
    // A failed decode is recorded as a test failure, but the function goes on and returns what
    // there is, since EXPECT does not leave it.
    EXPECT_TRUE(fixture::rle_decode(img.image_data, img.header.width, img.header.height, bpp, px));
    return px;
}

// What a rewrite with a created stamp and an empty extension area gives.
fixture::Image with_created_trailer(fixture::Image img) {
    // Builds the expected file from the input's own header, ID and pixels, without the help of the
    // editor. img is a copy, so the caller can go on using the picture without a trailer as the
    // input. The alpha rule looks at the low four bits of the descriptor: 0x28 has 8 attribute
    // bits and gives type 2, 0x20 has none and leaves the type at 0.
    fixture::Trailer t;
    t.extension = fixture::Extension{};
    // attribute bits in the descriptor: alpha data undefined but retained
    if ((img.header.image_descriptor & 0x0F) != 0) t.extension->alpha_attributes = 2;
    fixture::Stamp st;
    st.width = st.height = 64;
    // The stamp is sampled from decoded pixels, so a run-length picture gets one made of plain
    // pixels.
    st.pixels = sampled_stamp(pixels_of(img), img.header.width, img.header.height, (img.header.pixel_depth + 7u) / 8u);
    t.stamp = st;
    img.trailer = t;
    return img;
}

// 128 by 128 is large enough for the editor to create a stamp; a test further down shows 200 by
// 127 being refused.
fixture::Image small_image(uint8_t type = 2, uint8_t depth = 24) {
    return fixture::make_image(type, depth, 128, 128, 7);
}

// Whether the folder still holds a file ending in "$$$".
bool temporary_left(const Result& r) {
    for (const auto& [name, bytes] : r.files) {
        // The length is checked first, as size() - 3 would wrap around for names of one or two
        // characters.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "$$$") == 0) return true;
    }
    return false;
}

// ---- command line -------------------------------------------------------

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;   // 0 after -version or options alone, 1 after the usage text
};
// GoogleTest calls this to name the parameter in its messages; without it a struct like this would
// be printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public testing::TestWithParam<CommandCase> {};

// Both names exist in the folder, so a program that started on files before it had looked through
// its arguments would change them or leave something behind.
TEST_P(CommandLine, EndsBeforeAnyFile) {
    const CommandCase& c = GetParam();
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    dir.write("a.qlx", a);
    dir.write("b.qlx", a);
    Result r = qlxedit(c.args, "", dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.files["a.qlx"], a);
    EXPECT_EQ(r.files["b.qlx"], a);
    EXPECT_EQ(r.files.size(), 2u);
}

// Option words must match as a whole, apart from upper and lower case: -nopromptx and -no count as
// unknown. The first argument that ends the program decides, so -version before -bogus gives the
// version and the reverse gives the usage text. Options without a file name end quietly with
// status 0, while a run without arguments asks for a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(CommandCase{"Version", {"-version"}, VERSION_TEXT, 0},
                    CommandCase{"VersionAfterNames", {"a.qlx", "b.qlx", "-VERSION"}, VERSION_TEXT, 0},
                    CommandCase{"UnknownAfterTwoNames", {"a.qlx", "b.qlx", "-bogus"}, USAGE, 1},
                    CommandCase{"UnknownBeforeValidOptions", {"-bogus", "-noprompt", "a.qlx"}, USAGE, 1},
                    CommandCase{"NotAWholeWord", {"-nopromptx", "a.qlx"}, USAGE, 1},
                    CommandCase{"PrefixOfAWord", {"-no", "a.qlx"}, USAGE, 1},
                    CommandCase{"LoneDash", {"-", "a.qlx"}, USAGE, 1},
                    CommandCase{"FirstEndingOptionWins", {"-version", "-bogus"}, VERSION_TEXT, 0},
                    CommandCase{"UsageBeforeVersion", {"-bogus", "-version"}, USAGE, 1},
                    CommandCase{"OnlyOptions", {"-noprompt", "-nostamp", "-All"}, "", 0}),
    [](const testing::TestParamInfo<CommandCase>& p) { return std::string(p.param.name); });

TEST(Prompt, EmptyAnswerEndsTheProgram) {
    // End of input, a bare line feed and a carriage return with line feed have to count alike as
    // an empty name.
    for (const std::string keys : {"", "\n", "\r\n"}) {
        ScratchDir dir;
        const Bytes a = fixture::build(small_image());
        dir.write("a.qlx", a);
        Result r = qlxedit({}, keys, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BANNER_LINE + "Enter name of file to examine: ");
        EXPECT_EQ(r.files["a.qlx"], a);
        EXPECT_EQ(r.files.size(), 1u);
    }
}

TEST(Prompt, NamedFileIsEditedWithAllOptionsOff) {
    ScratchDir dir;
    fixture::Image img = small_image();
    dir.write("pic.qlx", fixture::build(img));
    // the name without its extension, the pause, then the end of input
    // (Escape on every screen)
    Result r = qlxedit({}, "pic\n\n", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "Enter name of file to examine: Editing QLX File: pic.qlx\n"));
    EXPECT_TRUE(contains(r.out, "Press ENTER to continue: "));
    EXPECT_TRUE(contains(r.out, "Alpha Attributes Type:\n"));
    EXPECT_TRUE(contains(r.out, "(Updating File)\n"));
    // No field was changed, yet the file is not left alone: it is rewritten in the new format with
    // a stamp and an extension area.
    EXPECT_EQ(r.files["pic.qlx"], fixture::build(with_created_trailer(img)));
    EXPECT_EQ(r.files.size(), 1u);
}

TEST(Options, MixedCaseAndPlacedAfterTheName) {
    ScratchDir dir;
    fixture::Image img = small_image();
    // The input carries a full trailer and img stays without one, which makes img the expected
    // result once -noextend has dropped it.
    fixture::Image v2 = img;
    v2.trailer = fixture::full_trailer(img);
    dir.write("a.qlx", fixture::build(v2));
    Result r = qlxedit({"a.qlx", "-NoPrompt", "-NOEXTEND"}, "", dir);
    EXPECT_EQ(r.status, 0);
    // With -noprompt neither the pause nor the (Updating File) line appears.
    EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n");
    // old format: header, ID, colour map and image data only
    EXPECT_EQ(r.files["a.qlx"], fixture::build(img));
}

// ---- the file loop ------------------------------------------------------

TEST(FileLoop, MissingMiddleNameIsSkipped) {
    ScratchDir dir;
    fixture::Image img = small_image();
    const Bytes original = fixture::build(img);
    dir.write("first.qlx", original);
    dir.write("third.qlx", original);
    Result r = qlxedit({"-noprompt", "first.qlx", "second", "third.qlx"}, "", dir);
    // One missing name makes the status 1 for the whole run, even though the file after it
    // succeeds.
    EXPECT_EQ(r.status, 1);
    // A missing name gets no Editing line, which is printed once a file has been found.
    EXPECT_EQ(r.out,
              "Editing QLX File: first.qlx\n"
              "Unable to open image file second\n"
              "Editing QLX File: third.qlx\n");
    const Bytes rewritten = fixture::build(with_created_trailer(img));
    EXPECT_EQ(r.files["first.qlx"], rewritten);
    EXPECT_EQ(r.files["third.qlx"], rewritten);
    EXPECT_EQ(r.files.size(), 2u);
}

TEST(FileLoop, WildcardsStandForNoFile) {
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    dir.write("a.qlx", a);
    // Both patterns would match a.qlx, so an expansion inside the program would show as an edited
    // file. They are taken as literal names and not found.
    Result r = qlxedit({"-noprompt", "*.qlx", "?.qlx"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open image file *.qlx\nUnable to open image file ?.qlx\n");
    EXPECT_EQ(r.files["a.qlx"], a);
}

TEST(FileLoop, DefaultExtensionFoundAndKept) {
    ScratchDir dir;
    fixture::Image img = small_image();
    dir.write("pic.rvn", fixture::build(img));
    // The extension .rvn under which the file was found is kept for the result; the count of one
    // file shows that no pic.qlx was written next to it.
    Result r = qlxedit({"-noprompt", "pic"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Editing QLX File: pic.rvn\n");
    EXPECT_EQ(r.files["pic.rvn"], fixture::build(with_created_trailer(img)));
    EXPECT_EQ(r.files.size(), 1u);
}

TEST(FileLoop, ShortNamesGetATemporaryNameOfTheirOwn) {
    ScratchDir dir;
    fixture::Image img = small_image();
    const Bytes rewritten = fixture::build(with_created_trailer(img));
    // The temporary name ends in $$$, as a.$$$ does for a.qlx. Names without an extension, and one
    // that is itself $$$, must still lead to a temporary name that differs from the file's own.
    for (const char* name : {"a", "ab", "$$$"}) dir.write(name, fixture::build(img));
    Result r = qlxedit({"-noprompt", "a", "ab", "$$$"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* name : {"a", "ab", "$$$"}) EXPECT_EQ(r.files[name], rewritten) << name;
    // Three files and no fourth: the temporary files are gone.
    EXPECT_EQ(r.files.size(), 3u);
}

TEST(FileLoop, PermissionBitsAreKept) {
    ScratchDir dir;
    dir.write("a.qlx", fixture::build(small_image()));
    // A newly created file takes its mode from the umask, commonly ending up as 0644. 0640 differs
    // from that, so it shows whether the old bits were carried over to the rewritten file.
    ASSERT_EQ(chmod(dir.file("a.qlx").c_str(), 0640), 0);
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("a.qlx").c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileLoop, SizeMismatchWarnsAndGoesOn) {
    ScratchDir dir;
    fixture::Image img = small_image();
    Bytes longer = fixture::build(img);
    // One byte too many after the pixels: 128 * 128 * 3 = 49152, and the 18 bytes before them make
    // the 49170 of the message. The run counts as a success, and the extra byte is gone from the
    // rewritten file.
    longer.push_back(0x5A);
    dir.write("a.qlx", longer);
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Editing QLX File: a.qlx\n"
              "Image File Format Error.\n"
              "  Uncompressed File Size Should Be 49170 Bytes\n");
    EXPECT_EQ(r.files["a.qlx"], fixture::build(with_created_trailer(img)));
}

// Each failure leaves the file as it was, no temporary file, status 1, and
// the next file is still processed.
struct FailureCase {
    const char* name;
    Bytes input;
    std::string messages;   // printed after "Editing QLX File: bad.qlx\n"
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The extension area makes this a format-2.0 file, while type 0 does not tell how long the image
// data is, so the rewrite has no length to copy by.
Bytes format_2_of_type_0() {
    fixture::Image img = small_image();
    img.header.image_type = 0;
    img.trailer = fixture::Trailer{};
    img.trailer->extension = fixture::Extension{};
    return fixture::build(img);
}

// Without a trailer the end of the file is pixel data, so the cut leaves 48152 of the 49152 bytes
// the header calls for.
Bytes truncated_raw() {
    fixture::Image img = small_image();
    Bytes b = fixture::build(img);
    b.resize(b.size() - 1000);
    return b;
}

class Failures : public testing::TestWithParam<FailureCase> {};

// The good file comes second: its rewrite shows that the loop went on after the failure, while the
// status still reports the failed one.
TEST_P(Failures, LeaveTheFileUnchanged) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    fixture::Image good = small_image();
    dir.write("bad.qlx", c.input);
    dir.write("good.qlx", fixture::build(good));
    Result r = qlxedit({"-noprompt", "bad.qlx", "good.qlx"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Editing QLX File: bad.qlx\n" + c.messages + "Editing QLX File: good.qlx\n");
    EXPECT_EQ(r.files["bad.qlx"], c.input);
    EXPECT_EQ(r.files["good.qlx"], fixture::build(with_created_trailer(good)));
    EXPECT_FALSE(temporary_left(r));
}

// The first two inputs are shorter than the 26-byte footer looked for at the end. The stamp case
// fails before the rewrite and advises -nostamp. The last two fail within it, hence the NO_CHANGES
// line. For the cut file the size warning comes first, and unlike a file that is too long it
// cannot be completed, as pixels are missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    testing::Values(
        FailureCase{"ShorterThanFooter", Bytes(20, 1), "Error seeking to end of file for possible extension data.\n"},
        FailureCase{"EmptyFile", Bytes{}, "Error seeking to end of file for possible extension data.\n"},
        FailureCase{"TooSmallForStamp", fixture::build(fixture::make_image(2, 24, 100, 200)),
                    "Image size too small for stamp\nUse -nostamp to edit this file without a postage stamp.\n"},
        FailureCase{"FormatTwoOfUnknownType", format_2_of_type_0(),
                    "Cannot determine amount of image data\n" + NO_CHANGES},
        FailureCase{"TruncatedImageData", truncated_raw(),
                    "Image File Format Error.\n  Uncompressed File Size Should Be 49170 Bytes\n" + NO_CHANGES}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// A picture too small for the stamp the rewrite would have to make is told
// before the pause and the screens; the options that need no created stamp
// still edit it.
TEST(FileLoop, TooSmallForStampIsToldBeforeAnyScreen) {
    const std::string too_small =
        "Image size too small for stamp\nUse -nostamp to edit this file without a postage stamp.\n";
    // The first picture is too narrow at 100 and the second one row too low at 127. The second is
    // also run-length encoded, so both directions and both ways of storing pixels are covered.
    for (const fixture::Image& img : {fixture::make_image(2, 24, 100, 200), fixture::make_image(10, 8, 200, 127)}) {
        ScratchDir dir;
        const Bytes input = fixture::build(img);
        dir.write("a.qlx", input);
        // Keys for the pause and the first screens are waiting, but the output must end with the
        // message, before anything asks for them.
        Result r = qlxedit({"a.qlx"}, "\n\x1b\x1b\x1b", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n" + too_small);
        EXPECT_EQ(r.files["a.qlx"], input);
        EXPECT_EQ(r.files.size(), 1u);
    }
    fixture::Image img = fixture::make_image(2, 24, 100, 200);
    const Bytes input = fixture::build(img);
    {
        ScratchDir dir;
        dir.write("a.qlx", input);
        // Without an extension area there is no place for a stamp, so the size does not matter and
        // the old-format file comes out byte for byte.
        Result r = qlxedit({"-noprompt", "-noextend", "a.qlx"}, "", dir);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n");
        EXPECT_EQ(r.files["a.qlx"], input);
    }
    {
        ScratchDir dir;
        dir.write("a.qlx", input);
        // The file still becomes format 2.0, with an extension area but no stamp.
        Result r = qlxedit({"-noprompt", "-nostamp", "a.qlx"}, "", dir);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n");
        fixture::Image expected = img;
        expected.trailer = fixture::Trailer{};
        expected.trailer->extension = fixture::Extension{};
        EXPECT_EQ(r.files["a.qlx"], fixture::build(expected));
    }
    {
        // with -all the screens may change the size, so the rewrite decides
        ScratchDir dir;
        dir.write("a.qlx", input);
        // The refusal now comes from the rewrite: the first line is the same, but NO_CHANGES
        // follows in place of the advice to use -nostamp.
        Result r = qlxedit({"-noprompt", "-all", "a.qlx"}, "", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Editing QLX File: a.qlx\nImage size too small for stamp\n" + NO_CHANGES);
        EXPECT_EQ(r.files["a.qlx"], input);
        EXPECT_FALSE(temporary_left(r));
    }
}

TEST(FileLoop, ReadOnlyFileIsSkipped) {
    ScratchDir dir;
    fixture::Image img = small_image();
    const Bytes original = fixture::build(img);
    dir.write("a.qlx", original);
    dir.write("b.qlx", original);
    // On POSIX systems replacing a file depends on the permissions of its folder, not on its own,
    // so a missing write bit has to be looked for by the editor itself.
    ASSERT_EQ(chmod(dir.file("a.qlx").c_str(), 0444), 0);
    Result r = qlxedit({"-noprompt", "a.qlx", "b.qlx"}, "", dir);
    chmod(dir.file("a.qlx").c_str(), 0644);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Editing QLX File: a.qlx\na.qlx is read-only.\nEditing QLX File: b.qlx\n");
    EXPECT_EQ(r.files["a.qlx"], original);
    EXPECT_EQ(r.files["b.qlx"], fixture::build(with_created_trailer(img)));
    EXPECT_EQ(r.files.size(), 2u);
}

TEST(FileLoop, DottedFolderNameGetsTheDefaultExtension) {
    ScratchDir dir;
    fixture::Image img = small_image();
    ASSERT_EQ(mkdir(dir.file("dd.d").c_str(), 0755), 0);
    dir.write("dd.d/pic.qlx", fixture::build(img));
    // The dot belongs to the folder. A search for an extension across the whole path would find
    // one in dd.d and not add .qlx to pic.
    Result r = qlxedit({"-noprompt", "dd.d/pic"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Editing QLX File: dd.d/pic.qlx\n");
    EXPECT_EQ(dir.read("dd.d/pic.qlx"), fixture::build(with_created_trailer(img)));
}

TEST(FileLoop, TemporaryFileCannotBeCreated) {
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    dir.write("a.qlx", a);
    // A folder with the temporary name stands in the way, so the file cannot be created whatever
    // the permissions are.
    ASSERT_EQ(mkdir(dir.file("a.$$$").c_str(), 0755), 0);
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Editing QLX File: a.qlx\nUnable to create output file.\n"
              "a.$$$ is left from an interrupted run and may be removed.\n");
    EXPECT_EQ(r.files["a.qlx"], a);
}

TEST(FileLoop, ATemporaryFileAnotherRunHoldsIsLeftToIt) {
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    dir.write("a.qlx", a);
    dir.write("a.$$$", Bytes{'x'});
    // The lock belongs to this open file, so the editor's own open of a.$$$ meets it as a foreign
    // one. O_CLOEXEC keeps the descriptor from passing to the started program.
    const int held = open(dir.file("a.$$$").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    // Closing releases the lock, so it has to wait until the run is over.
    close(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Editing QLX File: a.qlx\nUnable to create output file.\n"
              "Another run is rewriting a.qlx now (its temporary file is a.$$$).\n");
    EXPECT_EQ(r.files["a.qlx"], a);
    // The content x must still be there: the other run's file is neither overwritten nor removed.
    EXPECT_EQ(r.files["a.$$$"], Bytes{'x'});
}

TEST(FileLoop, ATemporaryFileLeftByAKilledRunIsNamed) {
    // A run killed outright leaves its temporary file; the next run says
    // which file is in the way, and works once it is removed.
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    dir.write("a.qlx", a);
    dir.write("a.$$$", Bytes{'x'});
    // The same file as in the locked case, but unlocked. The lock is what tells a running editor
    // from a killed one, because the system drops it when the process ends.
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to create output file.\na.$$$ is left from an interrupted run and may be removed.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.files["a.qlx"], a);
    ASSERT_EQ(std::remove(dir.file("a.$$$").c_str()), 0);
    // With the leftover removed, the temporary name is free again and the same input goes through.
    EXPECT_EQ(qlxedit({"-noprompt", "-nostamp", "a.qlx"}, "", dir).status, 0);
}

TEST(FileLoop, FoundNameThatIsNotAFileIsSkipped) {
    ScratchDir dir;
    // The search accepts pics.qlx by name, so the Editing line appears, and the failure comes when
    // the folder is to be read as a file.
    ASSERT_EQ(mkdir(dir.file("pics.qlx").c_str(), 0755), 0);
    Result r = qlxedit({"-noprompt", "pics"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Editing QLX File: pics.qlx\nUnable to read image file pics.qlx\n");
    EXPECT_TRUE(r.files.empty());
}

// A format-2.0 file whose footer points past its end.
Bytes unreadable_trailer(bool extension) {
    fixture::Image img = small_image();
    img.trailer = fixture::Trailer{};
    Bytes b = fixture::build(img);
    // The footer is the last 26 bytes and starts with two offsets of four bytes: that of the
    // extension area at 0 and that of the developer directory at 4.
    const size_t at = b.size() - 26 + (extension ? 0 : 4);
    const uint32_t past_end = 0x00123456;
    // Lowest byte first: 56, 34, 12, 00. The value is 1193046, far beyond the end of a file of
    // about 49 KB.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(past_end >> (8 * i));
    return b;
}

TEST(FileLoop, UnreadableTrailerEndsTheProgram) {
    struct Case {
        bool extension;
        std::string message;
    };
    const Case cases[] = {{true, "Error seeking to Extended QLX Area, offset = 0x00123456\n"},
                          {false, "Error seeking to Developer Area at offset 0x00123456\n"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        const Bytes bad = unreadable_trailer(c.extension);
        const Bytes good = fixture::build(small_image());
        dir.write("bad.qlx", bad);
        dir.write("good.qlx", good);
        // In contrast to the failures above, the run ends here: good.qlx is not mentioned in the
        // output and keeps its bytes, though it could have been edited.
        Result r = qlxedit({"-noprompt", "bad.qlx", "good.qlx"}, "", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Editing QLX File: bad.qlx\n" + c.message);
        EXPECT_EQ(r.files["bad.qlx"], bad);
        EXPECT_EQ(r.files["good.qlx"], good);
        EXPECT_EQ(r.files.size(), 2u);
    }
}

// A table or stamp that the extension area points past the end of the file:
// its reader's error is printed and the file is rewritten without it, but
// the run ends with status 1, not as a full success.
TEST(FileLoop, UnreachableTrailerSectionIsDroppedWithStatusOne) {
    struct Case {
        const char* name;
        size_t field;   // offset field within the extension area
        std::vector<std::string> options;
        std::string message;
    };
    // Field 482 holds the offset of the colour table, 486 that of the stamp and 490 that of the
    // scan-line table. Two cases also ask for the unreachable section to be dropped: the editor
    // still tries to read it, so the error and status 1 come up even then.
    const Case cases[] = {
        {"color", 482, {}, "Error seeking to Color Correction Table, offset = 0x00abcdef\n"},
        {"scan", 490, {"-noscan"}, "Error seeking to Scan Line Table, offset = 0x00abcdef\n"},
        {"stamp", 486, {"-nostamp"}, "Error seeking to Postage Stamp, offset = 0x00abcdef\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fixture::Image img = small_image();
        img.trailer = fixture::full_trailer(img);
        fixture::Layout layout;
        Bytes input = fixture::build(img, &layout);
        // The layout filled in by build says where the extension area starts, and the offset is
        // overwritten there, lowest byte first. 0x00abcdef is 11259375, past the end of the file.
        for (int i = 0; i < 4; ++i) input[layout.extension + c.field + i] = uint8_t(0x00abcdef >> (8 * i));
        dir.write("a.qlx", input);

        fixture::Image expected = img;
        // expected still has the full trailer here. The one unreachable section is taken out, and
        // the others must survive.
        if (c.field == 482) expected.trailer->color_correction.reset();
        if (c.field == 490) expected.trailer->scan_lines.reset();
        if (c.field == 486) expected.trailer->stamp.reset();

        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-noprompt");
        args.push_back("a.qlx");
        Result r = qlxedit(args, "", dir);
        // A rewritten file is not enough for status 0 when a section could not be read.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n" + c.message);
        EXPECT_EQ(r.files["a.qlx"], fixture::build(expected))
            << first_difference(r.files["a.qlx"], fixture::build(expected));
        EXPECT_FALSE(temporary_left(r));
    }
}

// ---- whole rewritten files ----------------------------------------------

struct KindCase {
    const char* name;
    uint8_t type, depth;
    uint16_t width, height;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class OldFormatKinds : public testing::TestWithParam<KindCase> {};

TEST_P(OldFormatKinds, BecomeFormatTwoWithACreatedStamp) {
    const KindCase& c = GetParam();
    ScratchDir dir;
    fixture::Image img = fixture::make_image(c.type, c.depth, c.width, c.height, 3);
    // The three ID bytes set below shift the image data, so the offsets written have to take the
    // real length of the ID into account.
    img.id = Bytes{'p', 'i', 'c'};
    dir.write("a.qlx", fixture::build(img));
    Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Editing QLX File: a.qlx\n");
    fixture::Layout layout;
    const Bytes expected = fixture::build(with_created_trailer(img), &layout);
    EXPECT_EQ(r.files["a.qlx"], expected);
    // the offsets as the footer and extension area give them
    const Bytes& got = r.files["a.qlx"];
    // Reading offsets from a shorter file could run past its end, so the test stops here when the
    // sizes differ.
    ASSERT_EQ(got.size(), expected.size());
    // The first field of the footer is the offset of the extension area. The stamp stands between
    // that area and the image data: two bytes for width and height, then 4096 pixels. At 24 bits
    // that is 2 + 12288 = 12290 bytes.
    EXPECT_EQ(fixture::get_u32(got, got.size() - 26), layout.image_data_end + 2 + 64 * 64 * ((c.depth + 7u) / 8u));
    // The stamp begins where the image data ends.
    EXPECT_EQ(fixture::get_u32(got, layout.extension + 486), layout.image_data_end);
}

// 200 by 130 leaves 8 columns and 2 rows over when divided by 64, which tests the centring of the
// samples; 128 by 128 divides evenly. The run-length kinds keep their image data encoded while the
// stamp is picked from the decoded pixels.
INSTANTIATE_TEST_SUITE_P(Cases, OldFormatKinds,
                         testing::Values(KindCase{"TrueColour24", 2, 24, 128, 128},
                                         KindCase{"TrueColour16Odd", 2, 16, 200, 130},
                                         KindCase{"Mapped8", 1, 8, 130, 140}, KindCase{"RunLength24", 10, 24, 128, 130},
                                         KindCase{"RunLengthGrey", 11, 8, 256, 128},
                                         KindCase{"TrueColour32", 2, 32, 128, 192}),
                         [](const testing::TestParamInfo<KindCase>& p) { return std::string(p.param.name); });

TEST(WholeFile, NoPromptEndsTheFieldsLikeTheScreens) {
    struct Case {
        const char* what;
        uint8_t descriptor;
        std::optional<uint8_t> alpha;   // of a format-2.0 input; none: old format
        uint8_t written;
    };
    // Type 0 becomes 2 when the low four bits of the descriptor are not 0, as on the interactive
    // path. 0x20 sets a bit above them and so changes nothing, and an existing type 3 is kept.
    const Case cases[] = {
        {"old format, one attribute bit", 0x01, {}, 2}, {"old format, eight attribute bits, top down", 0x28, {}, 2},
        {"old format, no attribute bits", 0x20, {}, 0}, {"format 2.0, no alpha type", 0x08, 0, 2},
        {"format 2.0, useful alpha kept", 0x08, 3, 3},  {"format 2.0, no attribute bits", 0x00, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fixture::Image img = small_image(2, 32);
        img.header.image_descriptor = c.descriptor;
        // This asks whether a value is present, not whether it is nonzero: an alpha of 0 still
        // means a format-2.0 input.
        if (c.alpha) {
            img.trailer = fixture::full_trailer(img);
            img.trailer->extension->alpha_attributes = *c.alpha;
        }
        dir.write("a.qlx", fixture::build(img));
        Result r = qlxedit({"-noprompt", "a.qlx"}, "", dir);
        ASSERT_EQ(r.status, 0) << r.out;
        fixture::Layout layout;
        if (c.alpha) {
            fixture::Image want = img;
            want.trailer->extension->alpha_attributes = c.written;
            EXPECT_EQ(r.files["a.qlx"], fixture::build(want, &layout));
        } else {
            EXPECT_EQ(r.files["a.qlx"], fixture::build(with_created_trailer(img), &layout));
        }
        // The alpha type is the byte at 494 of the extension area. at() throws if the file is too
        // short to have it.
        EXPECT_EQ(r.files["a.qlx"].at(layout.extension + 494), c.written);
        // and the inspector finds the pair consistent
        const Result info = testrun::run("qlxinfo", {"a.qlx"}, "", dir.path, 60);
        EXPECT_EQ(info.status, 0);
        EXPECT_FALSE(contains(info.out, "warning: alpha_attributes")) << info.out;
    }
    // -noextend writes no extension area to hold it
    ScratchDir dir;
    fixture::Image img = small_image(2, 32);
    const Bytes a = fixture::build(img);
    dir.write("a.qlx", a);
    EXPECT_EQ(qlxedit({"-noprompt", "-noextend", "a.qlx"}, "", dir).files["a.qlx"], a);
}

TEST(WholeFile, OldFormatWithNoExtendIsUnchanged) {
    ScratchDir dir;
    // A run-length picture must be copied in its encoded form; decoding and encoding it again
    // could give other bytes.
    const Bytes a = fixture::build(small_image(10, 24));
    dir.write("a.qlx", a);
    Result r = qlxedit({"-noprompt", "-noextend", "a.qlx"}, "", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files["a.qlx"], a);
}

// Format-2.0 input with a full trailer stored in an unusual order; each
// option drops its section and the rest is laid out in the editor's order.
struct TrailerCase {
    const char* name;
    std::vector<std::string> options;
    // True where the section stays in the rewritten file.
    bool dev, scan, stamp, color;
};
void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

class FormatTwoOptions : public testing::TestWithParam<TrailerCase> {};

TEST_P(FormatTwoOptions, DropOnlyTheirSection) {
    const TrailerCase& c = GetParam();
    ScratchDir dir;
    fixture::Image img = small_image(10, 24);
    img.id = Bytes{'i', 'd'};
    img.trailer = fixture::full_trailer(img);
    // The size field is not carried over from the input: 495 is what the area measures, its last
    // byte being the alpha type at 494.
    img.trailer->extension->extension_size = 400;   // rewritten as 495
    fixture::Image input = img;
    // Only the input gets this order. expected is copied from img, which keeps the order of the
    // fixture, so a program that copied the trailer in one piece would fail.
    input.trailer->order = {fixture::Section::extension,           fixture::Section::stamp,
                            fixture::Section::developer_directory, fixture::Section::color_correction,
                            fixture::Section::scan_lines,          fixture::Section::developer_blocks};
    dir.write("a.qlx", fixture::build(input));

    fixture::Image expected = img;
    fixture::Trailer& t = *expected.trailer;
    t.extension->extension_size = 495;
    // Blocks and directory go together, as -nodev drops the whole developer area.
    if (!c.dev) {
        t.developer_blocks.clear();
        t.developer_directory = false;
    }
    if (!c.scan) t.scan_lines.reset();
    if (!c.stamp) t.stamp.reset();
    if (!c.color) t.color_correction.reset();

    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-noprompt");
    args.push_back("a.qlx");
    Result r = qlxedit(args, "", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.files["a.qlx"], fixture::build(expected));
}

// Each option on its own shows that the other three sections stay. The last case takes the four
// together and leaves an extension area without tables or stamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTwoOptions,
    testing::Values(TrailerCase{"NoOptions", {}, true, true, true, true},
                    TrailerCase{"NoDev", {"-nodev"}, false, true, true, true},
                    TrailerCase{"NoScan", {"-noscan"}, true, false, true, true},
                    TrailerCase{"NoStamp", {"-nostamp"}, true, true, false, true},
                    TrailerCase{"NoColor", {"-nocolor"}, true, true, true, false},
                    TrailerCase{"All", {"-nodev", "-noscan", "-nostamp", "-nocolor"}, false, false, false, false}),
    [](const testing::TestParamInfo<TrailerCase>& p) { return std::string(p.param.name); });

// ---- the interactive path -----------------------------------------------

TEST(Interactive, ChangedFieldsAndLongerIdMoveEveryLaterSection) {
    ScratchDir dir;
    fixture::Image img = small_image(2, 24);
    img.id = Bytes{'i', 'd'};
    img.trailer = fixture::full_trailer(img);
    dir.write("a.qlx", fixture::build(img));

    // Answers are matched to screens by order: the pause takes the first line, and without -all
    // the first screen is the ID.
    std::string keys = "\n";      // Press ENTER
    keys += "0123456789AB\r";     // ID: 12 characters
    keys += "Jo\r";               // author
    keys += "\x1b\x1b\x1b\x1b";   // four comment lines
    keys += "13\r7\r";            // month 13 rejected, 7 taken
    keys += "\x1b";               // day
    keys += "2001\r";             // year
    // then the end of input: Escape on every other screen
    Result r = qlxedit({"a.qlx"}, keys, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "(Updating File)\n"));
    EXPECT_EQ(r.out.find("Color Map Type:"), std::string::npos);

    fixture::Image expected = img;
    // The ID grows from 2 to 12 bytes and stands before the image data, so the file positions
    // behind it rise by 10.
    expected.id = Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'};
    // the new name and its zero over the start of the old one
    expected.trailer->extension->author_name = std::string("Jo\0", 3) + " Quillfeather";
    expected.trailer->extension->date_time[0] = 7;
    expected.trailer->extension->date_time[2] = 2001;
    // the scan-line entries point at lines that moved with the image data
    for (uint32_t& entry : *expected.trailer->scan_lines) entry += 10;
    fixture::Layout before, after;
    // Built for its layout alone; the bytes are not used.
    fixture::build(img, &before);
    const Bytes want = fixture::build(expected, &after);
    EXPECT_EQ(first_difference(r.files["a.qlx"], want), "same");
    // every section moved by the ten new ID bytes, and so did every scan line
    EXPECT_EQ(after.stamp, before.stamp + 10);
    EXPECT_EQ(after.extension, before.extension + 10);
    EXPECT_EQ(after.developer_directory, before.developer_directory + 10);
    // Read from the file the editor wrote, this shows that the content of the table was adjusted
    // and not just its place.
    EXPECT_EQ(fixture::get_u32(r.files["a.qlx"], after.scan_lines), img.trailer->scan_lines->at(0) + 10);
}

TEST(Interactive, AllShowsHeaderScreensAndTheirChangesAreWritten) {
    ScratchDir dir;
    fixture::Image img = small_image(2, 24);
    dir.write("a.qlx", fixture::build(img));
    std::string keys = "\n";
    keys += "\x1b\x1b\x1b\x1b\x1b";   // colour map type .. entry size
    keys += "12\r34\r";               // x and y origin
    keys += "\x1b\x1b\x1b";           // width, height, depth
    keys += "20\r";                   // descriptor: top left
    // The ID screen after the descriptor meets the end of input and keeps the ID. -noextend stops
    // the sequence there, and the file stays in the old format.
    Result r = qlxedit({"-all", "-noextend", "a.qlx"}, keys, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    fixture::Image expected = img;
    expected.header.x_origin = 12;
    expected.header.y_origin = 34;
    expected.header.image_descriptor = 0x20;
    EXPECT_EQ(r.files["a.qlx"], fixture::build(expected));
}

TEST(Interactive, CtrlCEndsWithoutChangingTheFile) {
    ScratchDir dir;
    const Bytes a = fixture::build(small_image());
    const Bytes b = fixture::build(small_image(2, 16));
    dir.write("a.qlx", a);
    dir.write("b.qlx", b);
    // The line feed answers the pause, New is typed into the ID, and Ctrl-C arrives before Enter,
    // so the typed part must not reach the file.
    Result r = qlxedit({"a.qlx", "b.qlx"}, "\nNew\x03", dir);
    // 130 is the usual shell status for a program ended by Ctrl-C, 128 plus signal number 2.
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.files["a.qlx"], a);
    EXPECT_EQ(r.files["b.qlx"], b);
    EXPECT_EQ(r.files.size(), 2u);
    // The interruption ends the run and not just the current file, so b.qlx is not taken up.
    EXPECT_FALSE(contains(r.out, "b.qlx"));
}

}   // namespace
