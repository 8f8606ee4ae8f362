// qlxpack end to end: options anywhere on the line, -version and unknown
// options, the prompt, the file-name rule and several files in one run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/qlxpack/pack_test_support.h"

using namespace packtest;
using fixture::Image;

namespace {

// Starts with an empty line, which is part of the expected output.
const std::string VERSION_TEXT = "\nqlxpack version 1.0.0\n";
// The program must print exactly this text and nothing else when it meets an unknown option.
const std::string USAGE =
    "Usage: qlxpack [options] [file1] [file2...]\n"
    "  where options can be:\n"
    "    -unpack\t\tuncompress image data\n"
    "    -32to24\t\tconvert 32 bit image to 24 bit image\n"
    "    -version\t\treport version number\n";

// Input for packing. Different seeds give files whose contents cannot be mixed up unnoticed.
Bytes plain(uint32_t seed = 1) { return fixture::build(fixture::make_image(2, 24, 20, 3, seed)); }
// Type 10 with the same seed is the expected output for plain(), compared byte for byte, header
// included.
Bytes packed(uint32_t seed = 1) { return fixture::build(fixture::make_image(10, 24, 20, 3, seed)); }

}   // namespace

TEST(PackCommandLine, VersionAndUnknownOptionsEndBeforeAnyFile) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;   // 0 after -version, 1 after the usage text
    };
    // The line is read from left to right and the first deciding option wins: "-version -bogus"
    // prints the version with status 0, while "-bogus -version" prints the usage text with status
    // 1. Known options such as -32TO24 do not end the reading.
    const Case cases[] = {
        {{"-version"}, VERSION_TEXT, 0},
        {{"a.qlx", "-Version"}, VERSION_TEXT, 0},
        {{"-VERSION", "a.qlx", "b.qlx"}, VERSION_TEXT, 0},
        {{"-version", "-bogus"}, VERSION_TEXT, 0},
        {{"a.qlx", "-bogus", "b.qlx"}, USAGE, 1},
        {{"-unp", "a.qlx"}, USAGE, 1},
        {{"-unpacked", "a.qlx"}, USAGE, 1},
        {{"--unpack", "a.qlx"}, USAGE, 1},
        {{"-", "a.qlx"}, USAGE, 1},
        {{"-32TO24", "a.qlx", "-x"}, USAGE, 1},
        {{"-bogus", "-version"}, USAGE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        testrun::ScratchDir dir;
        dir.write("a.qlx", plain(1));
        dir.write("b.qlx", plain(2));
        const auto r = pack(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // File names in front of the deciding option must not be acted on, so the options have to
        // be settled before any file is touched.
        EXPECT_EQ(r.files.at("a.qlx"), plain(1));
        EXPECT_EQ(r.files.at("b.qlx"), plain(2));
        EXPECT_EQ(r.files.size(), 2u);
    }
}

TEST(PackCommandLine, OnlyOptionsEndsSilently) {
    testrun::ScratchDir dir;
    for (const auto& args : {std::vector<std::string>{"-unpack"}, std::vector<std::string>{"-32to24", "-UnPack"}}) {
        // The waiting line names no existing file, so a program that did prompt would show both
        // the prompt and an error here.
        const auto r = pack(dir, args, "pic\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(PackCommandLine, PromptWithoutArguments) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", plain());
    // The loop runs before the picture is packed below, so each pass can check that pic.qlx is
    // still plain.
    for (const std::string input : {"\n", ""}) {
        const auto r = pack(dir, {}, input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\nEnter name of file to examine: ");
        EXPECT_EQ(r.files.at("pic.qlx"), plain());
    }
    const auto r = pack(dir, {}, "pic\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nEnter name of file to examine: Processing QLX File: pic.qlx\n");
    EXPECT_EQ(r.files.at("pic.qlx"), packed());
    // A wrong name is an error with status 1, unlike an empty answer, which ends with status 0.
    const auto missing = pack(dir, {}, "nothing\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "\nEnter name of file to examine: Unable to open image file nothing\n");
}

TEST(PackCommandLine, OptionsAfterFileNamesApplyToAllFiles) {
    testrun::ScratchDir dir;
    dir.write("a.qlx", packed(1));
    dir.write("b.qlx", packed(2));
    // Both inputs are already packed, so plain results can come only from the option at the end of
    // the line.
    const auto r = pack(dir, {"a.qlx", "b.qlx", "-Unpack"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Processing QLX File: a.qlx\nProcessing QLX File: b.qlx\n");
    EXPECT_EQ(r.files.at("a.qlx"), plain(1));
    EXPECT_EQ(r.files.at("b.qlx"), plain(2));
}

TEST(PackCommandLine, FileNameRule) {
    // One row is one run in a fresh folder: the files put there, the single argument, and the name
    // the program should settle on.
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string arg;
        std::string used;   // empty: not found
    };
    // Only a dot in the part after the last slash, beyond any leading dots, counts as an
    // extension. So "./pic", "dd.d/pic" and ".pic" still get .qlx added, while "pic.x" is tried as
    // it stands and pic.x.qlx is not found. A file with the exact name wins over one with an added
    // extension, also inside a folder.
    const Case cases[] = {
        {"default extension added", {"picture.qlx"}, "picture", "picture.qlx"},
        {"second extension", {"pic.rvn"}, "pic", "pic.rvn"},
        {"extensions in list order", {"pic.win", "pic.jwb", "pic.kdl"}, "pic", "pic.jwb"},
        {"the name as given first", {"pic", "pic.qlx"}, "pic", "pic"},
        {"given extension, file missing", {"picture.qlx"}, "picture.bmp", ""},
        {"no file at all", {}, "nothing", ""},
        {"a dot in the folder part does not count", {"pic.qlx"}, "./pic", "./pic.qlx"},
        {"a dotted folder name does not count", {"dd.d/pic.qlx"}, "dd.d/pic", "dd.d/pic.qlx"},
        {"a dotted folder with the name as given", {"dd.d/pic", "dd.d/pic.qlx"}, "dd.d/pic", "dd.d/pic"},
        {"leading dots of the last part do not count", {".pic.qlx"}, ".pic", ".pic.qlx"},
        {"a dot in the last part stops the search", {"pic.x.qlx"}, "pic.x", ""},
        {"a dot in the last part after a dotted folder", {"dd.d/pic.x.qlx"}, "dd.d/pic.x", ""},
        {"no wildcard expansion", {"a.qlx"}, "*.qlx", ""},
        {"question mark is no wildcard", {"a.qlx"}, "?.qlx", ""},
        {"names are case-sensitive", {"picture.qlx"}, "PICTURE", ""},
        {"extension case as listed", {"pic.QLX"}, "pic", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        size_t top_level = 0;   // files outside any subfolder, as r.files lists them
        for (const auto& name : c.present) {
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) {
                ++top_level;
            } else {
                // The result is not checked because one row puts two files into dd.d, and the
                // second call then fails as the folder is already there.
                mkdir(dir.file(name.substr(0, slash)).c_str(), 0755);
            }
            dir.write(name, plain());
        }
        const auto r = pack(dir, {c.arg});
        if (c.used.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "Unable to open image file " + c.arg + "\n");
            // Read through the folder and not from r.files, which does not list files in
            // subfolders.
            for (const auto& name : c.present) EXPECT_EQ(dir.read(name), plain()) << name;
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "Processing QLX File: " + c.used + "\n");
            // The program prints "./pic.qlx" but the row lists the file as "pic.qlx", so the
            // leading "./" goes before the names are compared.
            const std::string used = c.used.compare(0, 2, "./") == 0 ? c.used.substr(2) : c.used;
            for (const auto& name : c.present) EXPECT_EQ(dir.read(name), name == used ? packed() : plain()) << name;
        }
        // For files in dd.d alone this expects 0, and otherwise it shows that no extra file was
        // left at the top level.
        EXPECT_EQ(r.files.size(), top_level);
    }
}

// A name that starts in the parent folder still gets the default extensions.
TEST(PackCommandLine, ParentFolderName) {
    testrun::ScratchDir dir;
    // Must succeed, as the program is started inside this folder.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write("pic.qlx", plain());
    // Calls run directly because pack() starts the program in the scratch folder itself. The two
    // dots belong to the folder part, so "pic" still counts as having no extension.
    const auto r = testrun::run("qlxpack", {"../pic"}, "", dir.file("sub"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Processing QLX File: ../pic.qlx\n");
    EXPECT_EQ(dir.read("pic.qlx"), packed());
    // The picture is in the parent folder, so nothing, not even a temporary file, may appear in
    // the working folder.
    EXPECT_TRUE(r.files.empty());
}

// A file its owner may not write is not replaced, and the next file still is.
TEST(PackCommandLine, ReadOnlyFileIsSkipped) {
    testrun::ScratchDir dir;
    dir.write("a.qlx", plain(1));
    dir.write("b.qlx", plain(2));
    // Only the file loses its write permission. The folder stays writable, so a rename over the
    // file could still work, and the program has to look at the file's own permission.
    ASSERT_EQ(chmod(dir.file("a.qlx").c_str(), 0444), 0);
    const auto r = pack(dir, {"a", "b"});
    // Given back before the checks, since at() throws when a file is missing and would skip a
    // later call.
    chmod(dir.file("a.qlx").c_str(), 0644);
    EXPECT_EQ(r.status, 1);
    // The refusal comes after the "Processing" line and names the file with the extension found.
    // The run then goes on to b.qlx, but the status stays 1.
    EXPECT_EQ(r.out, "Processing QLX File: a.qlx\na.qlx is read-only.\nProcessing QLX File: b.qlx\n");
    EXPECT_EQ(r.files.at("a.qlx"), plain(1));
    EXPECT_EQ(r.files.at("b.qlx"), packed(2));
    EXPECT_EQ(r.files.size(), 2u);
}

TEST(PackCommandLine, ShortAndLongNames) {
    testrun::ScratchDir dir;
    const std::string long_name = std::string(150, 'n') + ".qlx";
    // Covers names shorter than an extension, one that looks like a temporary file, and one of 154
    // characters, so neither the extension search nor the choice of a temporary name may depend on
    // the length.
    const std::vector<std::string> names = {"x", "ab", "abc", "p.$$$", long_name};
    std::vector<std::string> args;
    for (const auto& n : names) {
        dir.write(n, plain());
        args.push_back(n);
    }
    const auto r = pack(dir, args);
    EXPECT_EQ(r.status, 0);
    // Checked before the contents: one file more would be a leftover, one less a lost picture.
    EXPECT_EQ(r.files.size(), names.size());
    for (const auto& n : names) EXPECT_EQ(r.files.at(n), packed()) << n;
}

TEST(PackCommandLine, FailingFileInTheMiddle) {
    testrun::ScratchDir dir;
    Image v2 = fixture::make_image(2, 24, 20, 3, 7);
    // With this trailer the picture is well formed but no longer in the original format, so it is
    // refused without being damaged.
    v2.trailer = fixture::full_trailer(v2);
    const Bytes v2_bytes = fixture::build(v2);
    Bytes cut = plain(8);
    // The header still promises the full picture, so reading starts and then runs out of data 10
    // bytes early.
    cut.resize(cut.size() - 10);
    dir.write("a.qlx", plain(1));
    dir.write("b.qlx", v2_bytes);
    dir.write("c.qlx", cut);
    dir.write("d.qlx", plain(4));
    // The good files stand first and last, to show that neither earlier results nor later files
    // suffer from the three failures between them.
    const auto r = pack(dir, {"a", "b", "missing", "c", "d"});
    EXPECT_EQ(r.status, 1);
    // Files that were found appear with their extension and a "Processing" line before any error.
    // The missing one has no such line and is named as typed.
    EXPECT_EQ(r.out,
              "Processing QLX File: a.qlx\n"
              "Processing QLX File: b.qlx\n"
              "Input file must be original QLX format.\n"
              "Unable to open image file missing\n"
              "Processing QLX File: c.qlx\n"
              "Error reading uncompressed data.\n"
              "Processing QLX File: d.qlx\n");
    EXPECT_EQ(r.files.at("a.qlx"), packed(1));
    EXPECT_EQ(r.files.at("b.qlx"), v2_bytes);
    // Packing had already begun when the data ran out, so this shows that the input is not
    // overwritten along the way.
    EXPECT_EQ(r.files.at("c.qlx"), cut);
    EXPECT_EQ(r.files.at("d.qlx"), packed(4));
    EXPECT_EQ(r.files.size(), 4u);
}
