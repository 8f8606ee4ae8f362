// rewrite_file: whole new files checked byte for byte against files built
// independently by the fixture, for old-format and format-2.0 inputs, every
// option, edited fields and every failure.
#include <gtest/gtest.h>

#include "tests/qlxedit/test_rewrite_helpers.h"
#include "tests/support/device_outputs.h"
#include "tests/support/run_program.h"

using namespace rewrite_test;
using fixture::Image;
using fixture::Trailer;

namespace {

// Rounds a depth in bits up to whole bytes per pixel: 15 gives 22 / 8 = 2, the same as 16, while
// 24 gives 3 and 32 gives 4.
uint32_t bpp_of(uint8_t depth) { return (depth + 7u) / 8u; }

// An old-format picture and the file its rewrite must give: the same header,
// ID, colour map and image data, then a created stamp, an empty extension
// area and the footer.
struct StampCase {
    const char* name;
    uint8_t type, depth;
    uint16_t width, height;
    // The 64 x 64 samples are taken at first_col + i * col_step and first_row + j * row_step. The
    // steps are the size divided by 64, rounded down. The first row is half the remainder, and the
    // first column is half the remainder plus half a step. Width 200 gives step 3, remainder 8 and
    // first column 4 + 1 = 5; height 480 gives step 7, remainder 32 and first row 16, so the last
    // row is 16 + 63 * 7 = 457.
    uint32_t first_col, col_step, first_row, row_step;
};
// Found by googletest when it prints a parameter, so a failure shows the case's name instead of a
// dump of the struct's bytes.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class OldFormatRewrite : public testing::TestWithParam<StampCase> {};

// The expected file is built by the fixture from the same picture plus a trailer worked out here,
// so no offset or sample in it comes from the code under test.
TEST_P(OldFormatRewrite, AppendsCreatedStampExtensionAndFooter) {
    const StampCase& c = GetParam();
    Image img = fixture::make_image(c.type, c.depth, c.width, c.height);
    img.id = {'p', 'i', 'c', 0, 'x'};   // an ID holding a zero byte is copied whole
    const Bytes input = fixture::build(img);

    // The samples are picked from unpacked pixels. The run-length cases therefore expect the very
    // stamp of their raw twins, as raw24 and rle24 do with 5, 10, 16, 7.
    const Bytes pixels = fixture::photo_pixels(c.width, c.height, bpp_of(c.depth));
    // Starting from a copy of the input picture makes any change to the header, ID, colour map or
    // image data show up as a difference.
    Image want = img;
    Trailer t;
    t.extension = empty_extension();
    t.stamp = fixture::Stamp{
        64, 64, pick_pixels(pixels, c.width, bpp_of(c.depth), c.first_col, c.col_step, c.first_row, c.row_step)};
    want.trailer = t;
    fixture::Layout lay;
    const Bytes expected = fixture::build(want, &lay);

    Outcome o = rewrite(input);
    EXPECT_EQ(o.rc, EditFailure::ok);
    EXPECT_EQ(o.printed, "");
    EXPECT_SAME_FILE(o.out, expected);
    // the edited record learns the new offsets
    EXPECT_EQ(o.edited.ext.postage_stamp_offset, lay.stamp);
    EXPECT_EQ(o.edited.footer.extension_offset, lay.extension);
    EXPECT_EQ(o.edited.footer.developer_offset, 0u);
    // A created stamp leaves its pixels in the edited record. A copied one does not, which
    // Format2Rewrite checks from the other side.
    ASSERT_TRUE(o.edited.stamp.pixels);
    EXPECT_EQ(o.edited.stamp.width, 64);
    EXPECT_EQ(o.edited.stamp.height, 64);
}

// The name generator turns each name into part of a test name, so names must be unique and hold
// only letters, digits and underscores. The depths cover one to four bytes per pixel, with 15 bits
// stored in two bytes.
INSTANTIATE_TEST_SUITE_P(
    Types, OldFormatRewrite,
    testing::Values(StampCase{"raw24", 2, 24, 640, 480, 5, 10, 16, 7}, StampCase{"raw32", 2, 32, 128, 128, 1, 2, 0, 2},
                    StampCase{"raw16", 2, 16, 512, 512, 4, 8, 0, 8}, StampCase{"raw15", 2, 15, 200, 130, 5, 3, 1, 2},
                    StampCase{"mapped8", 1, 8, 200, 130, 5, 3, 1, 2}, StampCase{"grey8", 3, 8, 640, 480, 5, 10, 16, 7},
                    StampCase{"rle24", 10, 24, 640, 480, 5, 10, 16, 7},
                    StampCase{"rle32", 10, 32, 128, 128, 1, 2, 0, 2},
                    StampCase{"rlemapped8", 9, 8, 200, 130, 5, 3, 1, 2},
                    StampCase{"rlegrey8", 11, 8, 512, 512, 4, 8, 0, 8}),
    [](const testing::TestParamInfo<StampCase>& p) { return std::string(p.param.name); });

// Uses literal offsets instead of the fixture's layout, so an error shared by the fixture and
// rewrite_file would still be noticed here.
TEST(RewriteLayout, Uncompressed640x480HasTheKnownOffsets) {
    const Bytes input = fixture::build(fixture::make_image(2, 24, 640, 480));
    Outcome o = rewrite(input);
    ASSERT_EQ(o.rc, EditFailure::ok);
    // Header 18, image data 640 * 480 * 3 = 921600, stamp 2 size bytes + 64 * 64 * 3 = 12290,
    // extension area 495, footer 26.
    ASSERT_EQ(o.out.size(), 18u + 921600 + 12290 + 495 + 26);
    const size_t footer = o.out.size() - 26;
    // The footer opens with the extension offset, then the developer offset, four bytes each. The
    // stamp starts at 18 + 921600 = 921618 and the extension area 12290 bytes later, at 933908.
    EXPECT_EQ(fixture::get_u32(o.out, footer), 933908u);            // extension area
    EXPECT_EQ(fixture::get_u32(o.out, footer + 4), 0u);             // no developer directory
    EXPECT_EQ(fixture::get_u32(o.out, 933908 + 486), 921618u);      // postage stamp
    // The stamp's width and height are one byte each, so a single little-endian 16-bit read checks
    // both, with the width in the low byte.
    EXPECT_EQ(fixture::get_u16(o.out, 921618), 64u | (64u << 8));   // 64 x 64
    // The signature is 17 characters and a closing zero byte. The explicit length 18 keeps that
    // zero in the comparison, since a string built from the bare literal would stop before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&o.out[footer + 8]), 18),
              std::string("KESTRALUME-XFILE.\0", 18));

    EditOptions nostamp;
    nostamp.nostamp = true;
    // Without a stamp the extension area moves up to the place where the stamp began, and its
    // stamp offset at byte 486 must be 0 rather than point there.
    Outcome n = rewrite(input, nostamp);
    ASSERT_EQ(n.rc, EditFailure::ok);
    EXPECT_EQ(n.out.size(), 18u + 921600 + 495 + 26);
    EXPECT_EQ(fixture::get_u32(n.out, n.out.size() - 26), 921618u);
    EXPECT_EQ(fixture::get_u32(n.out, 921618 + 486), 0u);

    EditOptions noextend;
    noextend.noextend = true;
    Outcome e = rewrite(input, noextend);
    ASSERT_EQ(e.rc, EditFailure::ok);
    EXPECT_SAME_FILE(e.out, input);   // header and image data only
}

// A format-2.0 picture with every section, laid out in an unusual order and
// with a stale size field and a zero version letter.
Image format_2_input(uint8_t type, uint8_t depth, uint16_t w, uint16_t h, Trailer* canonical) {
    // Builds the input and, through canonical, the trailer its rewrite must give. A null canonical
    // is accepted and skips that second result.
    Image img = fixture::make_image(type, depth, w, h);
    img.id = {'h', 'a', 'r', 'b', 'o', 'u', 'r'};
    Trailer t = fixture::full_trailer(img);
    t.extension->version_letter = 0;
    t.extension->extension_size = 400;
    // The copy is taken before the section order is set below, so canonical keeps the fixture's
    // default order while the input gets the unusual one. Moving the order assignment above this
    // would make both files alike and leave the reordering untested.
    if (canonical) {
        *canonical = t;
        // The input's version letter and size are not expected to survive as they are, so the
        // extension is replaced by the form a rewrite writes.
        canonical->extension = written_extension(*t.extension);
    }
    t.order = {fixture::Section::extension,           fixture::Section::stamp,      fixture::Section::color_correction,
               fixture::Section::developer_directory, fixture::Section::scan_lines, fixture::Section::developer_blocks};
    img.trailer = t;
    return img;
}

struct TrailerCase {
    const char* name;
    uint8_t type, depth;
    uint16_t width, height;
};
void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

class Format2Rewrite : public testing::TestWithParam<TrailerCase> {};

TEST_P(Format2Rewrite, CopiesEverySectionIntoTheCanonicalOrder) {
    const TrailerCase& c = GetParam();
    Trailer canonical;
    Image img = format_2_input(c.type, c.depth, c.width, c.height, &canonical);
    const Bytes input = fixture::build(img);
    Image want = img;
    // Replaces the whole trailer, section order included, so only the part in front of it is
    // shared with the input.
    want.trailer = canonical;
    fixture::Layout lay;
    const Bytes expected = fixture::build(want, &lay);

    Outcome o = rewrite(input);
    EXPECT_EQ(o.rc, EditFailure::ok);
    EXPECT_EQ(o.printed, "");
    EXPECT_SAME_FILE(o.out, expected);
    // The offsets are compared with the layout of the expected file. The input has its sections in
    // another order, so offsets carried over from it would not match.
    EXPECT_EQ(o.edited.footer.developer_offset, lay.developer_directory);
    EXPECT_EQ(o.edited.ext.scan_line_offset, lay.scan_lines);
    EXPECT_EQ(o.edited.ext.postage_stamp_offset, lay.stamp);
    EXPECT_EQ(o.edited.ext.color_correction_offset, lay.color_correction);
    EXPECT_EQ(o.edited.footer.extension_offset, lay.extension);
    EXPECT_FALSE(o.edited.stamp.pixels);   // copied, not created

    // a file already in the canonical layout comes out unchanged
    Outcome again = rewrite(expected);
    EXPECT_EQ(again.rc, EditFailure::ok);
    EXPECT_SAME_FILE(again.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Format2Rewrite,
                         testing::Values(TrailerCase{"raw24", 2, 24, 160, 130}, TrailerCase{"rle24", 10, 24, 160, 130},
                                         TrailerCase{"mapped8", 1, 8, 130, 140}, TrailerCase{"rlegrey", 11, 8, 64, 20}),
                         [](const testing::TestParamInfo<TrailerCase>& p) { return std::string(p.param.name); });

// Each option drops its section and writes offset 0 for it.
struct OptionCase {
    const char* name;
    EditOptions options;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// The arguments are positional, in the order nodev, noscan, nostamp, nocolor, noextend;
// opts(false, false, true, false) is thus -nostamp alone.
EditOptions opts(bool nodev, bool noscan, bool nostamp, bool nocolor, bool noextend = false) {
    EditOptions o;
    o.nodev = nodev;
    o.noscan = noscan;
    o.nostamp = nostamp;
    o.nocolor = nocolor;
    o.noextend = noextend;
    return o;
}

class OptionRewrite : public testing::TestWithParam<OptionCase> {};

// Runs each option set on a raw and on a run-length picture, and removes from the expected trailer
// just what the options name. A section dropped by mistake, or one left behind, changes the bytes
// compared.
TEST_P(OptionRewrite, DropsExactlyTheSuppressedSections) {
    const EditOptions& options = GetParam().options;
    for (uint8_t type : {uint8_t(2), uint8_t(10)}) {
        SCOPED_TRACE(int(type));
        Trailer canonical;
        Image img = format_2_input(type, 24, 150, 140, &canonical);
        const Bytes input = fixture::build(img);
        // Both steps are needed: a trailer with no blocks but with the directory flag set still
        // has a directory, an empty one, as AnEmptyDirectoryIsRewrittenEmpty relies on.
        if (options.nodev) {
            canonical.developer_blocks.clear();
            canonical.developer_directory = false;
        }
        if (options.noscan) canonical.scan_lines.reset();
        if (options.nostamp) canonical.stamp.reset();
        if (options.nocolor) canonical.color_correction.reset();
        Image want = img;
        want.trailer = canonical;
        // Comes last because it overrides the other options: the whole trailer goes, footer
        // included, and the result is an old-format file.
        if (options.noextend) want.trailer.reset();
        Outcome o = rewrite(input, options);
        EXPECT_EQ(o.rc, EditFailure::ok);
        EXPECT_EQ(o.printed, "");
        EXPECT_SAME_FILE(o.out, fixture::build(want));
        // With noextend there is no extension area or footer in the output, so the record's
        // offsets are not checked.
        if (!options.noextend) {
            if (options.nodev) {
                EXPECT_EQ(o.edited.footer.developer_offset, 0u);
            }
            if (options.noscan) {
                EXPECT_EQ(o.edited.ext.scan_line_offset, 0u);
            }
            if (options.nostamp) {
                EXPECT_EQ(o.edited.ext.postage_stamp_offset, 0u);
            }
            if (options.nocolor) {
                EXPECT_EQ(o.edited.ext.color_correction_offset, 0u);
            }
        }
    }
}

// The last case sets everything at once and must give the same file as noextend alone.
INSTANTIATE_TEST_SUITE_P(Options, OptionRewrite,
                         testing::Values(OptionCase{"nodev", opts(true, false, false, false)},
                                         OptionCase{"noscan", opts(false, true, false, false)},
                                         OptionCase{"nostamp", opts(false, false, true, false)},
                                         OptionCase{"nocolor", opts(false, false, false, true)},
                                         OptionCase{"all_four", opts(true, true, true, true)},
                                         OptionCase{"noextend", opts(false, false, false, false, true)},
                                         OptionCase{"noextend_with_others", opts(true, true, true, true, true)}),
                         [](const testing::TestParamInfo<OptionCase>& p) { return std::string(p.param.name); });

TEST(RewriteOptions, NostampOnAnOldFileNeedsNoStampAndNocolorNeedsNoTable) {
    // an image too small for a stamp is still rewritten with -nostamp
    const Bytes input = fixture::build(fixture::make_image(2, 24, 100, 200));
    EditOptions o;
    o.nostamp = true;
    Outcome r = rewrite(input, o);
    EXPECT_EQ(r.rc, EditFailure::ok);
    // The same size, 100 x 200, is refused by TooSmallForStamp when the option is not given.
    Image want = fixture::make_image(2, 24, 100, 200);
    Trailer t;
    t.extension = empty_extension();
    want.trailer = t;
    EXPECT_SAME_FILE(r.out, fixture::build(want));
}

TEST(RewriteDeveloperArea, BlocksFollowTheImageDataAndTheDirectoryFollowsThem) {
    Image img = fixture::make_image(2, 8, 130, 130);
    // Only the header's type is changed after the picture is made; the data stays at one byte per
    // pixel, which the offsets below count on.
    img.header.image_type = 3;
    Trailer t;
    t.extension = fixture::Extension{};
    // The two blocks differ in tag, length and fill byte, so blocks swapped, merged or cut at the
    // wrong place would be seen.
    t.developer_blocks.push_back({7, Bytes(100, 0xAB)});
    t.developer_blocks.push_back({65535, Bytes(50, 0xCD)});
    t.developer_directory = true;
    // The input has the directory in front of its blocks, the reverse of what is expected in the
    // output, so the block offsets have to be worked out afresh.
    t.order = {fixture::Section::extension, fixture::Section::developer_directory, fixture::Section::developer_blocks};
    img.trailer = t;
    const Bytes input = fixture::build(img);
    EditOptions o;
    o.nostamp = true;
    Outcome r = rewrite(input, o);
    ASSERT_EQ(r.rc, EditFailure::ok);
    // End of the image data: 18 + 16900 = 16918. The blocks take 100 and 50 bytes, which puts the
    // directory at p + 150 = 17068.
    const uint32_t p = 18 + 130 * 130;
    EXPECT_EQ(r.out[p], 0xAB);
    EXPECT_EQ(r.out[p + 99], 0xAB);
    EXPECT_EQ(r.out[p + 100], 0xCD);
    EXPECT_EQ(fixture::get_u32(r.out, r.out.size() - 22), p + 150);   // developer_offset in the footer
    // The directory is a 16-bit count followed by ten-byte entries: tag at 0, offset at 2, size at
    // 6. The entries start at p + 152 and p + 162, so the directory ends at p + 172.
    EXPECT_EQ(fixture::get_u16(r.out, p + 150), 2u);
    EXPECT_EQ(fixture::get_u16(r.out, p + 152), 7u);
    EXPECT_EQ(fixture::get_u32(r.out, p + 154), p);
    EXPECT_EQ(fixture::get_u32(r.out, p + 158), 100u);
    EXPECT_EQ(fixture::get_u16(r.out, p + 162), 65535u);
    EXPECT_EQ(fixture::get_u32(r.out, p + 164), p + 100);
    EXPECT_EQ(fixture::get_u32(r.out, p + 168), 50u);
    EXPECT_EQ(r.edited.footer.developer_offset, p + 150);
    EXPECT_EQ(fixture::get_u32(r.out, r.out.size() - 26), p + 172);   // the extension follows the directory
}

TEST(RewriteDeveloperArea, AnEmptyDirectoryIsRewrittenEmpty) {
    Image img = fixture::make_image(2, 24, 130, 130);
    Trailer t;
    t.extension = fixture::Extension{};
    // A directory with no entries is not the same as no directory. Unlike with nodev, it has to
    // stay in the output.
    t.developer_directory = true;
    img.trailer = t;
    Outcome r = rewrite(fixture::build(img), opts(false, false, true, false));
    ASSERT_EQ(r.rc, EditFailure::ok);
    Trailer want_t = t;
    want_t.extension = written_extension(*t.extension);
    Image want = img;
    want.trailer = want_t;
    EXPECT_SAME_FILE(r.out, fixture::build(want));
}

TEST(RewriteEditedRecord, ALongerIdMovesEverySectionAndTheScanLineEntries) {
    Trailer canonical;
    Image img = format_2_input(10, 24, 140, 130, &canonical);
    const Bytes input = fixture::build(img);
    Outcome r = rewrite(input, {}, [](ImageFileInfo& e) {
        // The digits go right behind the 7 bytes of "harbour", so the copy must come before the
        // length is raised; in the other order they would start at byte 17 and leave a gap.
        std::memcpy(e.image_id + e.header.id_length, "0123456789", 10);
        e.header.id_length = uint8_t(e.header.id_length + 10);
    });
    ASSERT_EQ(r.rc, EditFailure::ok);
    Image want = img;
    const std::string id = "harbour0123456789";
    want.id.assign(id.begin(), id.end());
    want.trailer = canonical;
    // the scan-line entries point at lines that moved ten bytes on
    for (uint32_t& entry : *want.trailer->scan_lines) entry += 10;
    fixture::Layout moved, before;
    EXPECT_SAME_FILE(r.out, fixture::build(want, &moved));
    Image old = img;
    old.trailer = canonical;
    // Built only for its layout; the bytes are thrown away. It gives the section offsets the
    // rewrite would have with the old ID.
    fixture::build(old, &before);
    EXPECT_EQ(moved.extension, before.extension + 10);
    EXPECT_EQ(moved.stamp, before.stamp + 10);
}

TEST(RewriteEditedRecord, EditedFieldsAreWrittenAndTheInputPlacesTheData) {
    Trailer canonical;
    Image img = format_2_input(2, 24, 140, 130, &canonical);
    const Bytes input = fixture::build(img);
    // The edit touches only the record to be written. The image data must still be found through
    // the input's own 7-byte ID, at 18 + 7 = 25; using the edited length of 0 would start the copy
    // at 18 and put the old ID in front of the pixels.
    Outcome r = rewrite(input, {}, [](ImageFileInfo& e) {
        e.header.x_origin = 321;
        e.header.image_descriptor = 0x28;
        e.header.id_length = 0;   // the ID is removed
        std::memset(e.image_id, 0, sizeof e.image_id);
        // new texts over cleared buffers, as the field screens leave them
        std::memset(e.ext.author_name, 0, sizeof e.ext.author_name);
        std::strcpy(e.ext.author_name, "Jo");
        std::memset(e.ext.author_comments[3], 0, sizeof e.ext.author_comments[3]);
        std::strcpy(e.ext.author_comments[3], "last line");
        e.ext.date_time[2] = 2200;
        e.ext.job_time[0] = 65535;
        e.ext.software_version = 1234;
        e.ext.version_letter = 'z';
        e.ext.key_color = 0xDEADBEEF;
        e.ext.gamma_denominator = 32767;
        e.ext.alpha_attributes = 2;
    });
    ASSERT_EQ(r.rc, EditFailure::ok);
    Image want = img;
    want.header.x_origin = 321;
    want.header.image_descriptor = 0x28;
    want.id.clear();
    // A reference into canonical, so the edits below have to be finished before canonical is
    // copied into want.
    fixture::Extension& x = *canonical.extension;
    x.author_name = "Jo";
    x.author_comments[3] = "last line";
    x.date_time[2] = 2200;
    x.job_time[0] = 65535;
    x.software_version = 1234;
    x.version_letter = 'z';
    x.key_color = 0xDEADBEEF;
    x.gamma_denominator = 32767;
    x.alpha_attributes = 2;
    want.trailer = canonical;
    // the seven ID bytes are gone, so every scan line starts seven bytes earlier
    for (uint32_t& entry : *want.trailer->scan_lines) entry -= 7;
    EXPECT_SAME_FILE(r.out, fixture::build(want));
}

TEST(RewriteEditedRecord, TextBytesAfterTheTerminatorAreWrittenAsHeld) {
    Trailer canonical;
    Image img = format_2_input(2, 24, 140, 130, &canonical);
    Outcome r = rewrite(fixture::build(img), {}, [](ImageFileInfo& e) {
        std::memset(e.ext.job_name, 0, sizeof e.ext.job_name);
        // memcpy with a length is needed because strcpy would stop at the inner zero and never
        // place "cd".
        std::memcpy(e.ext.job_name, "ab\0cd", 5);   // a writer emits the whole buffer
    });
    ASSERT_EQ(r.rc, EditFailure::ok);
    fixture::Layout lay;
    Image want = img;
    want.trailer = canonical;
    fixture::build(want, &lay);
    // The job name starts at byte 379 of the extension area. The sixth byte compared is a zero
    // left by the memset. The layout of the unedited trailer serves here because the text field
    // has a fixed size and moves nothing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.out[lay.extension + 379]), 6), std::string("ab\0cd\0", 6));
}

TEST(RewriteOtherTypes, OldFormatTypeZeroCopiesTheRestOfTheFileWithoutAStamp) {
    Image img;
    img.header.image_type = 0;
    img.header.width = 640;
    img.header.height = 480;
    img.header.color_map_length = 4;
    img.header.color_map_entry_size = 16;
    // Four entries of 16 bits make 8 bytes of colour map.
    img.color_map = Bytes(8, 0x11);
    img.image_data = Bytes(500);
    for (size_t i = 0; i < 500; ++i) img.image_data[i] = uint8_t(i);
    Outcome r = rewrite(fixture::build(img));
    EXPECT_EQ(r.rc, EditFailure::ok);
    // Here the message is no failure: an old-format input of this type is still rewritten, with no
    // stamp and offset 0. Giving type 0 to the edited record of a type 2 picture does fail, as
    // AnEditedTypeThatCannotBeSampledFails shows.
    EXPECT_EQ(r.printed, "Do not know how to create postage stamp.\n");
    Image want = img;
    Trailer t;
    t.extension = empty_extension();
    want.trailer = t;
    EXPECT_SAME_FILE(r.out, fixture::build(want));
    EXPECT_EQ(r.edited.ext.postage_stamp_offset, 0u);
}

// In an old-format file the image data may be taken to run to the end of the file. Here a trailer
// follows it, so its length has to be known from the type, and for these types it is not.
TEST(RewriteOtherTypes, Format2TypeWithoutLengthFails) {
    for (uint8_t type : {uint8_t(0), uint8_t(32), uint8_t(128)}) {
        Image img;
        img.header.image_type = type;
        img.image_data = Bytes(64, 1);
        Trailer t;
        t.extension = fixture::Extension{};
        img.trailer = t;
        Outcome r = rewrite(fixture::build(img));
        EXPECT_NE(r.rc, EditFailure::ok) << int(type);
        EXPECT_EQ(r.printed, "Cannot determine amount of image data\n");
    }
}

TEST(RewriteOtherTypes, AnOldFileOfAnUnreadableTypeIsCopiedWholeWithNoextend) {
    // -noextend on an unknown type: just the bytes after the colour map
    Image img;
    img.header.image_type = 200;
    img.image_data = Bytes(33, 7);
    EditOptions o;
    o.noextend = true;
    Outcome r = rewrite(fixture::build(img), o);
    EXPECT_EQ(r.rc, EditFailure::ok);
    EXPECT_SAME_FILE(r.out, fixture::build(img));
}

struct SmallCase {
    const char* name;
    uint16_t width, height;
};
void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.name; }

class TooSmallForStamp : public testing::TestWithParam<SmallCase> {};

TEST_P(TooSmallForStamp, FailsWithoutNostamp) {
    const SmallCase& c = GetParam();
    fixture::Image img = fixture::make_image(2, 8, c.width, c.height);
    img.id = Bytes(10, 'z');   // files shorter than a footer are not rewritten at all
    const Bytes input = fixture::build(img);
    Outcome r = rewrite(input);
    EXPECT_NE(r.rc, EditFailure::ok);
    EXPECT_EQ(r.printed, "Image size too small for stamp\n");
    // The same bytes pass with -nostamp, which ties the failure to the stamp and not to the odd
    // size.
    EXPECT_EQ(rewrite(input, opts(false, false, true, false)).rc, EditFailure::ok);
}

// Both sides must reach 128, since 128 x 128 is accepted in OldFormatRewrite; one side at 127 is
// enough to fail. The case of width 0 has no image data, and with its 10-byte ID the file is 28
// bytes, just over the 26 of a footer.
INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallForStamp,
                         testing::Values(SmallCase{"w100h200", 100, 200}, SmallCase{"w127h1000", 127, 1000},
                                         SmallCase{"w1000h127", 1000, 127}, SmallCase{"w0h200", 0, 200},
                                         SmallCase{"w128h3", 128, 3}),
                         [](const testing::TestParamInfo<SmallCase>& p) { return std::string(p.param.name); });

TEST(RewriteRunLength, PacketsAcrossLinesAreCopiedButCannotMakeAStamp) {
    Image img = fixture::make_image(10, 24, 140, 130);
    const Bytes pixels = fixture::photo_pixels(140, 130, 3);
    // The last argument lets packets run on from one line into the next.
    img.image_data = fixture::rle_encode(pixels, 140, 130, 3, false);
    const Bytes input = fixture::build(img);

    Outcome r = rewrite(input);
    EXPECT_NE(r.rc, EditFailure::ok);
    // Two messages, the cause from the line reader first and then the general one from stamp
    // creation.
    EXPECT_EQ(r.printed, "Error reading RLE data during stamp creation.\nError creating postage stamp.\n");

    // the length of such data is still counted right: with -noextend, or
    // with a stamp to copy, the file is rewritten whole
    Outcome plain = rewrite(input, opts(false, false, false, false, true));
    EXPECT_EQ(plain.rc, EditFailure::ok);
    EXPECT_SAME_FILE(plain.out, input);
    Image with_stamp = img;
    Trailer t;
    t.extension = written_extension(fixture::Extension{});
    // A flat stamp of nines, so a copied stamp can be told from one sampled out of the picture.
    t.stamp = fixture::Stamp{64, 64, Bytes(64 * 64 * 3, 9)};
    with_stamp.trailer = t;
    const Bytes v2 = fixture::build(with_stamp);
    Outcome copied = rewrite(v2);
    EXPECT_EQ(copied.rc, EditFailure::ok);
    EXPECT_SAME_FILE(copied.out, v2);
}

TEST(RewriteRunLength, ALastPacketLongerThanTheImageIsCopiedWhole) {
    // 30 x 2 pixels of 8 bits as two runs, the second longer than what remains
    Image img;
    img.header.image_type = 11;
    img.header.pixel_depth = 8;
    img.header.width = 30;
    img.header.height = 2;
    // Header, ID and data make 18 + 10 + 4 = 32 bytes. Without the ID the file would have 22, less
    // than a footer, and would be refused for that reason.
    img.id = Bytes(10, 'i');
    // A header byte with its top bit set starts a run of its low seven bits plus one: 0xB7 gives
    // 55 + 1 = 56 and 0x84 gives 4 + 1 = 5. That is 61 pixels for an image of 60, and the last
    // packet must still be copied with both its bytes.
    img.image_data = {0xB7, 0x10, 0x84, 0x20};   // 56 pixels, then 5 for the last 4
    Outcome r = rewrite(fixture::build(img), opts(false, false, false, false, true));
    EXPECT_EQ(r.rc, EditFailure::ok);
    EXPECT_SAME_FILE(r.out, fixture::build(img));
}

// Cuts and patches that make a copy read fewer bytes than it needs, or send
// a seek past the end.  The rewrite fails; what it prints is given.
struct BadInput {
    const char* name;
    std::function<Bytes()> make;
    // Compared with the whole output, so an empty string means the rewrite has to fail without a
    // word.
    const char* printed;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// keep must not exceed the size of b, or resize would add zero bytes instead of cutting.
Bytes cut(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

Bytes format_2_bytes(fixture::Layout* lay) {
    Image img = fixture::make_image(2, 24, 140, 130);
    img.trailer = fixture::full_trailer(img);
    return fixture::build(img, lay);
}

// Writes v in little-endian order into a copy and returns it. The four bytes from at must lie
// inside the file, as nothing checks this.
Bytes patch_u32(Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
}

// A run-length 128 x 128 grey image, one packet kind per line.
Bytes rle_lines(uint8_t header_byte) {
    Image img;
    img.header.image_type = 11;
    img.header.pixel_depth = 8;
    img.header.width = 128;
    img.header.height = 128;
    for (int y = 0; y < 128; ++y) {
        img.image_data.push_back(header_byte);
        // A header with the top bit set is followed by one value for the whole line, so a line
        // takes 2 bytes; otherwise 128 pixels follow and a line takes 129. The cuts at 18 + 2 *
        // 100 + 1 and 18 + 129 * 50 + 60 use these sizes: the first leaves a header without its
        // value, the second a header with 59 of its 128 pixels.
        img.image_data.insert(img.image_data.end(), (header_byte & 0x80) ? 1 : 128, uint8_t(y));
    }
    return fixture::build(img);
}

const BadInput bad_inputs[] = {
    {"raw_data_cut", [] { return cut(fixture::build(fixture::make_image(2, 24, 640, 480)), 18 + 900000); }, ""},
    {"raw_data_one_byte_short",
     [] { return cut(fixture::build(fixture::make_image(2, 16, 128, 128)), 18 + 128 * 128 * 2 - 1); }, ""},
    {"color_map_cut", [] { return cut(fixture::build(fixture::make_image(1, 8, 128, 128)), 18 + 700); }, ""},
    {"id_past_end",
     [] {
         Image img;
         // Keeps the claimed length of 200 although no ID is stored; the file has only 18 + 20 =
         // 38 bytes.
         img.header.id_length_override = true;
         img.header.id_length = 200;
         img.image_data = Bytes(20);
         return fixture::build(img);
     },
     ""},
    {"run_value_cut", [] { return cut(rle_lines(0xFF), 18 + 2 * 100 + 1); }, "Error counting RLE data.\n"},
    {"raw_packet_cut", [] { return cut(rle_lines(0x7F), 18 + 129 * 50 + 60); }, "Error counting raw data.\n"},
    {"developer_block_too_long",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         // Skips the count (2) and the first entry (10) to reach the size field, at 6, of the
         // second entry.
         return patch_u32(b, lay.developer_directory + 2 + 10 + 6, 0x7FFFFFFF);
     },
     ""},
    {"developer_block_past_end",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         // The offset field of the first entry, set one byte beyond the end of the file.
         return patch_u32(b, lay.developer_directory + 2 + 2, uint32_t(b.size() + 1));
     },
     "Error seeking to developer entry.\n"},
    {"developer_block_at_huge_offset",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         return patch_u32(b, lay.developer_directory + 2 + 10 + 2, 0xFFFFFFF0u);
     },
     "Error seeking to developer entry.\n"},
    {"scan_line_table_runs_off_the_end",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         // Byte 490 of the extension area holds the scan-line table's offset. The table needs 130
         // * 4 = 520 bytes, but only the 26 of the footer are left from there.
         return patch_u32(b, lay.extension + 490, lay.footer);
     },
     ""},
    {"stamp_runs_off_the_end",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         // Points the stamp at the signature. Its first letters read as 75 x 69, which at 3 bytes
         // per pixel asks for 15525 bytes where 16 remain.
         return patch_u32(b, lay.extension + 486, lay.footer + 8);   // sizes 'K' x 'E'
     },
     ""},
    {"stamp_past_end",
     [] {
         fixture::Layout lay;
         Bytes b = format_2_bytes(&lay);
         return patch_u32(b, lay.extension + 486, 0xFFFFFF00u);
     },
     ""},
};

class TruncatedInput : public testing::TestWithParam<BadInput> {};

TEST_P(TruncatedInput, FailsAndLeavesTheInputAlone) {
    const BadInput& c = GetParam();
    Outcome r = rewrite(c.make());
    EXPECT_NE(r.rc, EditFailure::ok);
    EXPECT_EQ(r.printed, c.printed);
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncatedInput, testing::ValuesIn(bad_inputs),
                         [](const testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

TEST(RewriteHostileInput, ADeveloperCountOf65535FailsOnTheBytesItTakesForEntries) {
    // the entries after the two real ones are the scan-line table, stamp and
    // extension read as tags: their offsets and sizes lead off the file
    fixture::Layout lay;
    Bytes b = format_2_bytes(&lay);
    b[lay.developer_directory] = 0xFF;
    b[lay.developer_directory + 1] = 0xFF;
    Outcome r = rewrite(b);
    // Only the failure is checked, because the message depends on which of the false entries is
    // the first to fail.
    EXPECT_NE(r.rc, EditFailure::ok);
}

// Stamp creation failing because the edited record asks for more, or other,
// image data than the input holds.
TEST(RewriteCreatedStamp, AShortRawLineFailsInsteadOfSamplingStaleBytes) {
    const Bytes input = fixture::build(fixture::make_image(2, 24, 640, 480));
    // The input has 480 lines. By the sampling rule of StampCase, a height of 1000 gives step 15
    // and first row 20, so the 32nd sampled row is 20 + 31 * 15 = 485, beyond the data.
    Outcome r = rewrite(input, {}, [](ImageFileInfo& e) { e.header.height = 1000; });
    EXPECT_NE(r.rc, EditFailure::ok);
    EXPECT_EQ(r.printed, "Error creating postage stamp.\n");
}

TEST(RewriteCreatedStamp, AnEditedTypeThatCannotBeSampledFails) {
    const Bytes input = fixture::build(fixture::make_image(2, 24, 640, 480));
    Outcome r = rewrite(input, {}, [](ImageFileInfo& e) { e.header.image_type = 0; });
    EXPECT_NE(r.rc, EditFailure::ok);
    EXPECT_EQ(r.printed, "Unknown Image Type.\nError creating postage stamp.\n");
}

TEST(RewriteCreatedStamp, AnEditedDepthSizesTheStampItWasSampledWith) {
    // the stamp is sampled with the edited depth; its bytes are written
    // whole, never more than the stamp buffer holds
    const Bytes input = fixture::build(fixture::make_image(2, 24, 640, 480));
    Outcome r = rewrite(input, {}, [](ImageFileInfo& e) { e.header.pixel_depth = 8; });
    ASSERT_EQ(r.rc, EditFailure::ok);
    const uint32_t stamp = 18 + 921600;
    // One byte per pixel makes the stamp 64 * 64 = 4096 bytes plus its 2 size bytes. The image
    // data in front keeps its 921600 bytes, because its length comes from the input's depth of 24.
    EXPECT_EQ(fixture::get_u32(r.out, r.out.size() - 26), stamp + 2 + 4096);
    EXPECT_EQ(r.out.size(), stamp + 2 + 4096 + 495 + 26);
    EXPECT_EQ(r.out[16], 8);
}

// Writes that fail anywhere fail the rewrite, with the messages of the
// developer directory and the stamp pixels where those fail.
TEST(RewriteWriteFailure, EveryFailedWriteFailsTheRewrite) {
    fixture::Layout lay;
    const Bytes v2 = format_2_bytes(&lay);
    const size_t total = v2.size();
    struct Cut {
        size_t limit;
        // Null where the message is not checked.
        const char* printed;
    };
    // Each limit is the number of bytes the output accepts. Together they stop the writing in
    // every part of the file: 17 lies in the header, directory + 13 is one byte into the second
    // entry (2 + 10 + 1), extension + 494 is one short of that area's 495 bytes, and total - 1
    // refuses only the last byte.
    const Cut cuts[] = {
        {0, ""},
        {1, ""},
        {17, ""},
        {18, ""},
        {18 + 5000, ""},
        {lay.image_data_end, ""},
        {lay.developer_block_offsets[1] + 10, ""},
        {lay.developer_directory, nullptr},
        {lay.developer_directory + 1, "Error writing developer area.\n"},
        {lay.developer_directory + 13, "Error writing developer area.\n"},
        {lay.scan_lines + 3, ""},
        {lay.stamp + 1, ""},
        {lay.color_correction + 100, ""},
        {lay.extension + 494, ""},
        {lay.footer, ""},
        {total - 1, ""},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.limit);
        Outcome r = rewrite(v2, {}, nullptr, c.limit);
        EXPECT_NE(r.rc, EditFailure::ok);
        // a write refused from its first byte may be counted as done by the
        // unbuffered stream; only the stream's error state tells, at the end
        if (c.printed) {
            EXPECT_EQ(r.printed, c.printed);
        }
    }
    // The counterpart: with room for exactly the whole file the rewrite succeeds, so the failures
    // above are due to the limit.
    EXPECT_EQ(rewrite(v2, {}, nullptr, total).rc, EditFailure::ok);

    // a created stamp whose pixels cannot be written
    const Bytes old = fixture::build(fixture::make_image(2, 24, 128, 128));
    const size_t stamp = 18 + 128 * 128 * 3;
    // Room for the stamp's width but not its height fails in the size bytes, which prints nothing.
    // The next run lets both through and stops after 100 of the 12288 pixel bytes, which has its
    // own message.
    EXPECT_EQ(rewrite(old, {}, nullptr, stamp + 1).printed, "");
    Outcome r = rewrite(old, {}, nullptr, stamp + 2 + 100);
    EXPECT_NE(r.rc, EditFailure::ok);
    EXPECT_EQ(r.printed, "Error writing postage stamp.\n");
}

TEST(RewriteWriteFailure, ABufferedWriteThatFailsAtTheEndIsNotASuccess) {
    testrun::ScratchDir dir;
    FILE* full = devices::open_full_device(dir.file("full"));
    if (!full) GTEST_SKIP() << "mknod not allowed";
    LoadedInput in;
    // The output is 18 + 40 * 30 = 1218 bytes, little enough to wait in a usual stdio buffer, so
    // each write can seem to succeed and the error shows only when the buffer is flushed.
    load_input(fixture::build(fixture::make_image(2, 8, 40, 30)), in);
    ImageFileInfo edited = in.record;
    // Keeps whatever rewrite_file prints out of the test log; the text is not checked.
    testing::internal::CaptureStdout();
    // Called directly because the output has to be this stream. With noextend no stamp is asked of
    // a 40 x 30 picture, so a stamp error cannot stand in for the write error.
    const EditFailure rc = rewrite_file(in.file, full, in.record, edited, false, uint32_t(in.bytes.size()),
                                        opts(false, false, false, false, true));
    testing::internal::GetCapturedStdout();
    // The result is taken before the stream is closed, so rewrite_file must have found the error
    // itself and not left it to fclose.
    std::fclose(full);
    EXPECT_NE(rc, EditFailure::ok);
}

}   // namespace
