// qlxinfo end to end: the exact text report, the command line, the file-name
// rule, exit statuses, the stamp drawn in the terminal, and files left as
// they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/qlxinfo/qlxinfo_test_util.h"

using namespace infotest;

namespace {

const std::string USAGE =
    "Usage: qlxinfo [options] file1 [file2...]\n"
    "  where options can be:\n"
    "    -json\t\tprint one JSON object per file (an array for several)\n"
    "    -stamp\t\tdraw the postage stamp in the terminal\n"
    "    --help\t\tprint this text\n"
    "    --version\t\treport version number\n";

// An old-format colour-mapped picture with a 16-bit map from index 5.
Bytes mapped_picture() {
    // Type 1, 8 bits deep, 4 x 2 pixels. Header, image ID, colour map and image data add up to 18
    // + 3 + 6 + 8 = 35 bytes. A change to one of these sizes moves the offsets in MAPPED_REPORT.
    fixture::Image a = fixture::make_image(1, 8, 4, 2);
    a.id = {'H', 'i', 0x01};
    a.header.color_map_length = 3;
    a.header.color_map_entry_size = 16;
    a.header.color_map_origin = 5;
    // Two bytes an entry, low byte first, with blue in the low five bits, then green, then red. 1f
    // 00 is 0x001F: blue is 31, reported as 255. In 00 fc the five red bits are full, and the top
    // bit does not change the reported colour.
    a.color_map = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0xFC};
    a.header.image_descriptor = 0x20;
    a.image_data = {5, 6, 7, 5, 7, 7, 6, 5};
    return fixture::build(a);
}

// A format-2.0 run-length picture whose packet crosses a line end, with a
// stamp that cannot be reached and a developer block running into the
// directory.
Bytes damaged_picture() {
    fixture::Image c = fixture::make_image(11, 8, 4, 3);
    c.image_data = {0x83, 9, 0x87, 8};
    c.trailer = fixture::Trailer{};
    c.trailer->extension = fixture::Extension{};
    c.trailer->extension->software_id = "qlx\x7f";
    c.trailer->stamp = fixture::Stamp{1, 1, {77}};
    c.trailer->scan_lines = std::vector<uint32_t>{18, 20, 22};
    c.trailer->developer_blocks = {{5, {1, 2, 3}}};
    fixture::Layout lay;
    Bytes b = fixture::build(c, &lay);
    // This is the 4294901760 of the report, far beyond the 573 bytes of the file. The stamp's own
    // three bytes stay at 49 to 51 with nothing pointing to them, so the section list goes from
    // the table's end at 49 straight to 52.
    put_u32_at(b, lay.extension + EXT_STAMP, 0xFFFF0000u);
    // The directory is a 2-byte count, then 10 bytes an entry: tag (2), offset (4), size (4). So +
    // 2 + 6 is the first entry's size. With 10 instead of 3, the block at 22 reaches 32, past the
    // directory's start at 25.
    put_u32_at(b, lay.developer_directory + 2 + 6, 10);
    return b;
}

// The file name must stay the first 7 characters: other tests replace exactly those to get the
// report of the same picture under another name.
const std::string MAPPED_REPORT =
    "pic.qlx: 35 bytes, QLX old format\n"
    "Header\n"
    "  id_length                3\n"
    "  color_map_type           1            color map present\n"
    "  image_type               1            uncompressed color-mapped\n"
    "  color_map_origin         5\n"
    "  color_map_length         3\n"
    "  color_map_entry_size     16\n"
    "  x_origin                 0\n"
    "  y_origin                 0\n"
    "  width                    4\n"
    "  height                   2\n"
    "  pixel_depth              8            1 byte per pixel: color map index\n"
    "  image_descriptor         0x20         0 attribute bits, first pixel top left (rows top to bottom, left to "
    "right), interleave none\n"
    "Image ID: 3 bytes \"Hi\\x01\"\n"
    "Color map: 3 entries of 16 bits (2 bytes) from index 5, 6 bytes at offset 21\n"
    "      5: 1f 00        red   0 green   0 blue 255\n"
    "      6: e0 03        red   0 green 255 blue   0\n"
    "      7: 00 fc        red 255 green   0 blue   0\n"
    "Image data: raw, 8 bytes at offset 27\n"
    "Sections (file order)\n"
    "      offset       size  section\n"
    "           0         18  header\n"
    "          18          3  image ID\n"
    "          21          6  color map\n"
    "          27          8  image data\n"
    "Warnings: none\n";

// Sections are listed by offset, so the unreachable stamp comes last, with ? for the size that
// cannot be read. The end of the file adds up as 52 + 495 = 547 for the footer and 547 + 26 = 573.
const std::string DAMAGED_REPORT =
    "bad.qlx: 573 bytes, QLX format 2.0\n"
    "Header\n"
    "  id_length                0\n"
    "  color_map_type           0            no color map\n"
    "  image_type               11           run-length black-and-white\n"
    "  color_map_origin         0\n"
    "  color_map_length         0\n"
    "  color_map_entry_size     0\n"
    "  x_origin                 0\n"
    "  y_origin                 0\n"
    "  width                    4\n"
    "  height                   3\n"
    "  pixel_depth              8            1 byte per pixel: grey level\n"
    "  image_descriptor         0x00         0 attribute bits, first pixel bottom left (rows bottom to top, left to "
    "right), interleave none\n"
    "Image ID: none\n"
    "Color map: none\n"
    "Image data: run-length, 4 bytes at offset 18, 2 packets, packets cross 1 scan-line end (the first after line 1)\n"
    "Sections (file order)\n"
    "      offset       size  section\n"
    "           0         18  header\n"
    "          18          4  image data\n"
    "          22         10  developer block 5\n"
    "          25         12  developer directory, 1 entry\n"
    "          37         12  scan-line table, 3 entries, 1 not at its line's start (the first at line 2)\n"
    "          52        495  extension area\n"
    "         547         26  footer\n"
    "  4294901760          ?  postage stamp, cannot be reached - beyond the end of the file\n"
    "Developer directory: 1 entry at offset 25\n"
    "  tag     5  offset         22  size         10\n"
    "Extension area at offset 52\n"
    "  extension_size           495\n"
    "  author_name              \"\"\n"
    "  author_comments[0]       \"\"\n"
    "  author_comments[1]       \"\"\n"
    "  author_comments[2]       \"\"\n"
    "  author_comments[3]       \"\"\n"
    "  date_time                0 0 0 0 0 0  no date\n"
    "  job_name                 \"\"\n"
    "  job_time                 0 0 0        0:00:00\n"
    "  software_id              \"qlx\\x7f\"\n"
    "  software_version         0            version 0.00\n"
    "  version_letter           ' '          none\n"
    "  key_color                0x00000000   alpha 0, red 0, green 0, blue 0\n"
    "  aspect_numerator         0\n"
    "  aspect_denominator       0            no aspect ratio\n"
    "  gamma_numerator          0\n"
    "  gamma_denominator        0            no gamma\n"
    "  color_correction_offset  0\n"
    "  postage_stamp_offset     4294901760\n"
    "  scan_line_offset         37\n"
    "  alpha_attributes         0            no alpha data\n"
    "Footer at offset 547\n"
    "  extension_offset         52\n"
    "  developer_offset         25\n"
    "  signature                \"KESTRALUME-XFILE.\"\n"
    "warning: Error seeking to Postage Stamp, offset = 0xffff0000\n"
    "warning: 1 of 3 scan-line table entries do not point at the start of their scan line (the first at line 2).\n"
    "warning: Developer directory (offset 25, 12 bytes) overlaps the developer block 5 (offset 22, 10 bytes).\n";

}   // namespace

TEST(InfoText, OldFormatPicture) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", mapped_picture());
    const auto r = qlxinfo(dir, {"pic.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, MAPPED_REPORT);
    EXPECT_EQ(r.err, "");
}

TEST(InfoText, DamagedFormat2Picture) {
    testrun::ScratchDir dir;
    dir.write("bad.qlx", damaged_picture());
    const auto r = qlxinfo(dir, {"bad.qlx"});
    EXPECT_EQ(r.status, 0);   // inconsistencies are warnings
    EXPECT_EQ(r.out, DAMAGED_REPORT);
}

TEST(InfoText, FullTrailer) {
    fixture::Image img = full_image(10, 24, 130, 3);
    fixture::Layout lay;
    const Bytes file = fixture::build(img, &lay);
    testrun::ScratchDir dir;
    dir.write("pic.qlx", file);
    const auto r = qlxinfo(dir, {"pic.qlx"});
    EXPECT_EQ(r.status, 0);
    // Offsets are right-aligned in 10 columns, so the padding is 10 less the number of digits. A
    // 32-bit offset has at most 10 digits, which keeps the subtraction from wrapping.
    const std::string at = std::to_string(lay.developer_block_offsets[0]);
    // Chosen lines only; their order is not checked. The image data line stops at the comma
    // because the packet count after it is not predicted. Its length counts from 18, so the
    // picture must have neither image ID nor colour map. Version 210 is in hundredths, hence 2.10.
    for (const std::string& line : std::vector<std::string>{
             "pic.qlx: " + std::to_string(file.size()) + " bytes, QLX format 2.0\n",
             "  image_type               10           run-length true-color\n",
             "Image data: run-length, " + std::to_string(lay.image_data_end - 18) + " bytes at offset 18, ",
             "  " + std::string(10 - at.size(), ' ') + at + "          7  developer block 1001\n",
             "  developer directory, 2 entries\n",
             "  scan-line table, 3 entries, all at line starts\n",
             "  postage stamp, 64 x 64\n",
             "  color correction table\n",
             "  tag  2002  offset ",
             "  author_name              \"Ada Quillfeather\"\n",
             "  date_time                12 20 2026 21 8 30  2026-12-20 21:08:30\n",
             "  job_time                 1 2 3        1:02:03\n",
             "  software_version         210          version 2.10\n",
             "  version_letter           'b'\n",
             "  key_color                0x40302010   alpha 64, red 48, green 32, blue 16\n",
             "  gamma_denominator        10           gamma 2.20\n",
             "  signature                \"KESTRALUME-XFILE.\"\n",
             "Warnings: none\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(InfoCommandLine, HelpVersionAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string version = std::string("qlxinfo version ") + QLX_VERSION + "\n";
    // Case does not matter in -HELP and -Version, and both win over a file name before or after
    // them: the existing pic.qlx is not reported. Having no file name is a usage error, with or
    // without -json. The spelling --json is refused like an unknown option.
    const Case cases[] = {
        {{"--help"}, 0, USAGE, ""},
        {{"-HELP", "pic.qlx"}, 0, USAGE, ""},
        {{"--version"}, 0, version, ""},
        {{"pic.qlx", "-Version"}, 0, version, ""},
        {{}, 1, "", USAGE},
        {{"-json"}, 1, "", USAGE},
        {{"pic.qlx", "-bogus"}, 1, "", USAGE},
        {{"--json", "pic.qlx"}, 1, "", USAGE},
    };
    testrun::ScratchDir dir;
    dir.write("pic.qlx", mapped_picture());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto r = qlxinfo(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(InfoCommandLine, NamesStatusesAndSeveralFiles) {
    testrun::ScratchDir dir;
    dir.write("pic.rvn", mapped_picture());
    dir.write("two.qlx", damaged_picture());
    // 21 bytes, enough for an 18-byte header, so the contents decide. The second byte, 'e' = 101,
    // is read as the colour map type.
    dir.write("notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd',
                            ',', ' ', 'n', 'o', 't', ' ', 'Q', 'L', 'X', '\n'});
    dir.write("tiny.qlx", {0, 0, 2, 0, 0});
    // A directory can be found by name but not read as a file, hence "Unable to read" and not
    // "Unable to open".
    ASSERT_EQ(mkdir(dir.file("folder.qlx").c_str(), 0755), 0);

    // The default extensions are tried for a name without a dot.
    auto r = qlxinfo(dir, {"pic"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "pic.rvn: 35 bytes, QLX old format");

    struct Case {
        std::string name;
        std::string err;
    };
    // A name with a dot is taken as it stands, so pic.bak does not lead to pic.rvn. The star is
    // not expanded, although two.qlx and tiny.qlx would match. A message gives the name that was
    // found, folder.qlx for folder, or the typed name when nothing was found.
    const Case failures[] = {
        {"missing", "Unable to open image file missing\n"},
        {"pic.bak", "Unable to open image file pic.bak\n"},
        {"*.qlx", "Unable to open image file *.qlx\n"},
        {"folder", "Unable to read image file folder.qlx\n"},
        {"notes.txt", "notes.txt is not a QLX file: its color map type is 101, not 0 or 1.\n"},
        {"tiny", "tiny.qlx is not a QLX file: it is shorter than the 18-byte header.\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        r = qlxinfo(dir, {c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }

    // One failure among good files: every file is reported, the status is 1.
    r = qlxinfo(dir, {"pic", "missing", "two"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open image file missing\n");
    // The leading newline is an empty line between the reports, since the first one already ends
    // its last line. The missing file adds nothing to standard output.
    const size_t second = r.out.find("\ntwo.qlx: 573 bytes, QLX format 2.0\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(r.out.substr(0, second), std::string(MAPPED_REPORT).replace(0, 7, "pic.rvn"));

    // With -json: an array with one object per name, failures included.
    r = qlxinfo(dir, {"-json", "pic", "missing", "notes.txt", "folder", "two"});
    EXPECT_EQ(r.status, 1);
    const json j = parsed(r.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 5u);
    EXPECT_EQ(j[0].at("file"), "pic.rvn");
    EXPECT_EQ(j[0].at("qlx"), true);
    EXPECT_EQ(j[1], (json{{"file", "missing"},
                          {"file_size", nullptr},
                          {"qlx", false},
                          {"error", {{"key", "not_found"}, {"message", "Unable to open image file missing"}}}}));
    EXPECT_EQ(j[2].at("qlx"), false);
    // This file was read before it was rejected, so its size is known, unlike the folder's below.
    EXPECT_EQ(j[2].at("file_size"), 21);
    EXPECT_EQ(j[2].at("error").at("key"), "not_qlx");
    EXPECT_EQ(j[3].at("error").at("key"), "unreadable");
    EXPECT_TRUE(j[3].at("file_size").is_null());
    EXPECT_EQ(j[4].at("format"), "2.0");

    // One name: one object, not an array.
    r = qlxinfo(dir, {"two", "-json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(parsed(r.out).is_object());

    // Nothing was written anywhere.
    EXPECT_EQ(dir.list().size(), 4u);
    // r is the result of the last run. The count of four above covers the pictures and texts but
    // not the folder.
    EXPECT_EQ(r.files.at("pic.rvn"), mapped_picture());
    EXPECT_EQ(r.files.at("two.qlx"), damaged_picture());
}

TEST(InfoCommandLine, DoubleDashEndsTheOptions) {
    testrun::ScratchDir dir;
    dir.write("-pic.qlx", mapped_picture());
    dir.write("--", mapped_picture());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;   // reported, in order
    };
    // In the last case the first -- ends the options, the second names the file "--", and the
    // final -json is a name too, of a file that does not exist. The two files before it must still
    // be reported, and the status is 1.
    const Case cases[] = {
        {{"--", "-pic.qlx"}, {"-pic.qlx"}},
        {{"--", "-pic"}, {"-pic.qlx"}},   // the default extensions as for any name
        {{"-json", "--", "-pic.qlx", "--", "-json"}, {"-pic.qlx", "--", "-json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto r = qlxinfo(dir, c.args);
        const bool json_output = c.args[0] == "-json";
        EXPECT_EQ(r.status, json_output ? 1 : 0) << r.err;   // "-json" is no file
        if (!json_output) {
            EXPECT_EQ(r.out, std::string(MAPPED_REPORT).replace(0, 7, "-pic.qlx"));
            continue;
        }
        const json j = parsed(r.out);
        ASSERT_TRUE(j.is_array());
        ASSERT_EQ(j.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(j[i].at("file"), c.files[i]);
        EXPECT_EQ(j[0].at("qlx"), true);
        EXPECT_EQ(j[1].at("qlx"), true);
        EXPECT_EQ(j[2].at("error").at("key"), "not_found");
        EXPECT_EQ(r.err, "Unable to open image file -json\n");
    }
}

TEST(InfoCommandLine, ReadOnlyFilesAreRead) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", mapped_picture());
    // Read permission alone must be enough; opening the file for writing as well would normally be
    // refused.
    ASSERT_EQ(chmod(dir.file("pic.qlx").c_str(), 0444), 0);
    const auto r = qlxinfo(dir, {"pic.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, MAPPED_REPORT);
}

TEST(InfoStampDrawing, HalfBlocksTheRightWayUp) {
    // A 2 x 3 stamp of a bottom-up 24-bit image: stored rows bottom first,
    // drawn top first, two rows a text line (the last line's lower half empty).
    fixture::Image img = full_image(2, 24, 4, 4);
    img.header.image_descriptor = 0;
    // Width, height, then the pixels as blue, green, red: 0, 0, 255 is red. Three rows of two
    // 3-byte pixels make the 18 bytes.
    img.trailer->stamp = fixture::Stamp{2,
                                        3,
                                        {0, 0, 255, 0, 255, 0,       // bottom row: red, green
                                         255, 0, 0, 255, 255, 255,   // middle row: blue, white
                                         0, 0, 0, 10, 20, 30}};      // top row: black, (30, 20, 10)
    testrun::ScratchDir dir;
    dir.write("pic.qlx", fixture::build(img));
    const auto r = qlxinfo(dir, {"-stamp", "pic.qlx"});
    EXPECT_EQ(r.status, 0);
    // The upper half block, U+2580, in UTF-8. The foreground colour fills the upper half of the
    // cell and the background colour the lower, so one character shows two pixels.
    const std::string block = "\xe2\x96\x80";
    // The first text line puts the top row over the middle one: black over blue, then (30, 20, 10)
    // over white. The second has only the bottom row, so 49 selects the default background. The
    // closing 0 resets the colours, which would otherwise run on into later text.
    const std::string drawing =
        "Postage stamp (2 x 3)\n"
        "\x1b[38;2;0;0;0m\x1b[48;2;0;0;255m" +
        block + "\x1b[38;2;30;20;10m\x1b[48;2;255;255;255m" + block + "\x1b[0m\n" + "\x1b[38;2;255;0;0m\x1b[49m" +
        block + "\x1b[38;2;0;255;0m\x1b[49m" + block + "\x1b[0m\n";
    // If the output were shorter, the subtraction below would wrap and substr would throw.
    ASSERT_GE(r.out.size(), drawing.size());
    EXPECT_EQ(r.out.substr(r.out.size() - drawing.size()), drawing);
    EXPECT_NE(r.out.find("Warnings: none\nPostage stamp (2 x 3)\n"), std::string::npos);
}

TEST(InfoStampDrawing, SaysWhenThereIsNone) {
    struct Case {
        std::string name;
        Bytes file;
        std::string last_line;
    };
    // 40 bits are (40 + 7) / 8 = 5 bytes per pixel, which the report accepts but the drawing does
    // not.
    fixture::Image wide = full_image(2, 40, 4, 4);
    fixture::Image empty = full_image(2, 24, 4, 4);
    empty.trailer->stamp = fixture::Stamp{3, 0, {}};
    const Case cases[] = {
        {"old format", mapped_picture(), "No postage stamp."},
        {"unreachable", damaged_picture(), "The postage stamp cannot be reached."},
        {"empty", fixture::build(empty), "The postage stamp is empty (3 x 0)."},
        {"wide pixels", fixture::build(wide), "A postage stamp of 5-byte pixels cannot be drawn."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testrun::ScratchDir dir;
        dir.write("pic.qlx", c.file);
        const auto r = qlxinfo(dir, {"pic.qlx", "-STAMP"});
        EXPECT_EQ(r.status, 0);
        // Only the last line is compared, because the reports before it differ between the cases.
        // The 1 counts its newline.
        EXPECT_EQ(r.out.substr(r.out.size() - c.last_line.size() - 1), c.last_line + "\n");
    }
}
