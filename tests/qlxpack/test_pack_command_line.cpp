// qlxpack end to end: options anywhere on the line, -version and unknown
// options, the prompt, the file-name rule and several files in one run.
#include <gtest/gtest.h>

#include "pack_command_line.h"
#include "pack_test_support.h"

using namespace packtest;
using fixture::Image;

namespace {

// Compared with the whole output, so the tabs and line ends count too.
const std::string USAGE =
    "Usage: qlxpack [options] [file1] [file2...]\n"
    "  where options can be:\n"
    "    -unpack\t\tuncompress image data\n"
    "    -32to24\t\tconvert 32 bit image to 24 bit image\n"
    "    -version\t\treport version number\n";

// The uncompressed picture, type 2. The seed varies the content, so that files in one run can be
// told apart.
Bytes plain(uint32_t seed = 1) { return fixture::build(fixture::make_image(2, 24, 20, 3, seed)); }
// The same picture as type 10. It is the exact result expected from packing plain() with the same
// seed, and unpacking it must give plain() back.
Bytes packed(uint32_t seed = 1) { return fixture::build(fixture::make_image(10, 24, 20, 3, seed)); }

}  // namespace

TEST(PackCommandLine, VersionAndUnknownOptionsEndBeforeAnyFile) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Options match in any letter case but only when spelled in full: a shortened name, a longer
    // one, a second dash and a lone dash are all unknown. In the last row -32TO24 is accepted, and
    // it is -x that brings up the usage text.
    const Case cases[] = {
        {{"-version"}, "\n"},
        {{"a.qlx", "-Version"}, "\n"},
        {{"-VERSION", "a.qlx", "b.qlx"}, "\n"},
        {{"a.qlx", "-bogus", "b.qlx"}, USAGE},
        {{"-unp", "a.qlx"}, USAGE},
        {{"-unpacked", "a.qlx"}, USAGE},
        {{"--unpack", "a.qlx"}, USAGE},
        {{"-", "a.qlx"}, USAGE},
        {{"-32TO24", "a.qlx", "-x"}, USAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        testrun::ScratchDir dir;
        dir.write("a.qlx", plain(1));
        dir.write("b.qlx", plain(2));
        const auto r = pack(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // Even a file named before the deciding option stays as it was, so the whole line must be
        // looked at before the first file is handled.
        EXPECT_EQ(r.files.at("a.qlx"), plain(1));
        EXPECT_EQ(r.files.at("b.qlx"), plain(2));
        EXPECT_EQ(r.files.size(), 2u);
    }
}

TEST(PackCommandLine, OnlyOptionsEndsSilently) {
    testrun::ScratchDir dir;
    // Input is waiting, but the output stays empty: the prompt belongs to a line without any
    // arguments, not to one without file names.
    for (const auto& args : {std::vector<std::string>{"-unpack"}, std::vector<std::string>{"-32to24", "-UnPack"}}) {
        const auto r = pack(dir, args, "pic\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(PackCommandLine, PromptWithoutArguments) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", plain());
    // An empty line and an input that ends at once are both taken as no file, which is not an
    // error.
    for (const std::string input : {"\n", ""}) {
        const auto r = pack(dir, {}, input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\nEnter name of file to examine: ");
        EXPECT_EQ(r.files.at("pic.qlx"), plain());
    }
    // The typed name goes through the same extension search as an argument, so "pic" finds
    // pic.qlx.
    const auto r = pack(dir, {}, "pic\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nEnter name of file to examine: Processing QLX File: pic.qlx\n");
    EXPECT_EQ(r.files.at("pic.qlx"), packed());
    const auto missing = pack(dir, {}, "nothing\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "\nEnter name of file to examine: Unable to open image file nothing\n");
}

TEST(PackCommandLine, OptionsAfterFileNamesApplyToAllFiles) {
    testrun::ScratchDir dir;
    dir.write("a.qlx", packed(1));
    dir.write("b.qlx", packed(2));
    // The option comes last, yet the first file is unpacked too. Handling each argument as it is
    // met would get a.qlx wrong.
    const auto r = pack(dir, {"a.qlx", "b.qlx", "-Unpack"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Processing QLX File: a.qlx\nProcessing QLX File: b.qlx\n");
    EXPECT_EQ(r.files.at("a.qlx"), plain(1));
    EXPECT_EQ(r.files.at("b.qlx"), plain(2));
}

TEST(PackCommandLine, FileNameRule) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string arg;
        std::string used;   // empty: not found
    };
    // The name as given is tried first, then the program's own list of extensions in its order,
    // where .jwb comes before .kdl and .win. A name with an extension gets no other: "picture.bmp"
    // does not fall back to picture.qlx. The characters * and ? are taken literally.
    const Case cases[] = {
        {"default extension added", {"picture.qlx"}, "picture", "picture.qlx"},
        {"second extension", {"pic.rvn"}, "pic", "pic.rvn"},
        {"extensions in list order", {"pic.win", "pic.jwb", "pic.kdl"}, "pic", "pic.jwb"},
        {"the name as given first", {"pic", "pic.qlx"}, "pic", "pic"},
        {"given extension, file missing", {"picture.qlx"}, "picture.bmp", ""},
        {"no file at all", {}, "nothing", ""},
        {"a dot in the folder part stops the search", {"pic.qlx"}, "./pic", ""},
        {"no wildcard expansion", {"a.qlx"}, "*.qlx", ""},
        {"question mark is no wildcard", {"a.qlx"}, "?.qlx", ""},
        {"names are case-sensitive", {"picture.qlx"}, "PICTURE", ""},
        {"extension case as listed", {"pic.QLX"}, "pic", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        for (const auto& name : c.present) dir.write(name, plain());
        const auto r = pack(dir, {c.arg});
        if (c.used.empty()) {
            EXPECT_EQ(r.status, 1);
            // The message shows the name as given, without any of the extensions that were tried.
            EXPECT_EQ(r.out, "Unable to open image file " + c.arg + "\n");
            for (const auto& name : c.present) EXPECT_EQ(r.files.at(name), plain()) << name;
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "Processing QLX File: " + c.used + "\n");
            // Only the file that won the search is packed. Other candidates, such as pic.kdl
            // beside pic.jwb, keep their bytes.
            for (const auto& name : c.present) EXPECT_EQ(r.files.at(name), name == c.used ? packed() : plain()) << name;
        }
        // The result replaces the input under its own name, so the number of files stays the same.
        EXPECT_EQ(r.files.size(), c.present.size());
    }
}

TEST(PackCommandLine, ShortAndLongNames) {
    testrun::ScratchDir dir;
    const std::string long_name = std::string(150, 'n') + ".qlx";
    // Each file exists under the exact name given, so no extension is added. "p.$$$" contains the
    // mark by which the test helpers know a temporary file, and as an input it must survive; the
    // long name has 154 characters.
    const std::vector<std::string> names = {"x", "ab", "abc", "p.$$$", long_name};
    std::vector<std::string> args;
    for (const auto& n : names) {
        dir.write(n, plain());
        args.push_back(n);
    }
    const auto r = pack(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.size(), names.size());
    for (const auto& n : names) EXPECT_EQ(r.files.at(n), packed()) << n;
}

TEST(PackCommandLine, FailingFileInTheMiddle) {
    testrun::ScratchDir dir;
    Image v2 = fixture::make_image(2, 24, 20, 3, 7);
    // The trailer is what makes the program refuse this file as not being in the original format.
    v2.trailer = fixture::full_trailer(v2);
    const Bytes v2_bytes = fixture::build(v2);
    // Drops the last 10 bytes, so the header is still accepted and the failure comes only while
    // the pixels are read.
    Bytes cut = plain(8);
    cut.resize(cut.size() - 10);
    dir.write("a.qlx", plain(1));
    dir.write("b.qlx", v2_bytes);
    dir.write("c.qlx", cut);
    dir.write("d.qlx", plain(4));
    const auto r = pack(dir, {"a", "b", "missing", "c", "d"});
    // One failure is enough for status 1, even though the last file succeeds.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Processing QLX File: a.qlx\n"
              "Processing QLX File: b.qlx\n"
              "Input file must be original QLX format.\n"
              "Unable to open image file missing\n"
              "Processing QLX File: c.qlx\n"
              "Error reading uncompressed data.\n"
              "Processing QLX File: d.qlx\n");
    EXPECT_EQ(r.files.at("a.qlx"), packed(1));
    // A refused file and one that fails halfway both keep their bytes, so the input may be
    // replaced only after the new data is complete.
    EXPECT_EQ(r.files.at("b.qlx"), v2_bytes);
    EXPECT_EQ(r.files.at("c.qlx"), cut);
    EXPECT_EQ(r.files.at("d.qlx"), packed(4));
    EXPECT_EQ(r.files.size(), 4u);
}
