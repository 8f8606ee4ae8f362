// The format-2.0 trailer readers: footer test, extension area and tables,
// developer directory, and their failures.
#include <cstring>

#include "lib/field_io.h"
#include "lib/image_file.h"
#include <gtest/gtest.h>

#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"
#include "lib/trailer.h"

using fixture::Bytes;

namespace {

// Folds the two answers of read_file_footer, a status and a flag, into one value, so that a table
// row can name its expected outcome and a failed read cannot be mistaken for an old-format file.
enum class FooterResult { format_2, old_format, failure };

// The footer test as one result.
FooterResult footer_of(FILE* f, uint64_t size, ImageFileInfo& info) {
    bool format_2 = false;
    // The flag counts only after an ok status. The status itself is dropped here, so a test that
    // needs the failure's message has to call read_file_footer directly.
    if (read_file_footer(f, size, info.footer, &format_2) != Status::ok) return FooterResult::failure;
    return format_2 ? FooterResult::format_2 : FooterResult::old_format;
}

// The lines a program prints for the warnings of a reader.
std::string printed(const Notices& notices) {
    // Each notice gives one line, in the order the reader added them. An empty string therefore
    // means no warnings, and a test can compare text, count and order in one go.
    std::string out;
    for (const Notice& n : notices) out += status_message(n.status, n.detail) + "\n";
    return out;
}

}   // namespace

// Builds the 26 bytes at the end of a format-2.0 file: two 32-bit offsets (8 bytes), 17 bytes of
// signature and one last byte. The signature and the last byte are parameters so that tests can
// spoil either one.
static Bytes footer(uint32_t ext, uint32_t dev, const std::string& sig, uint8_t last) {
    Bytes b;
    fixture::put_u32(b, ext);
    fixture::put_u32(b, dev);
    fixture::put_text(b, sig, 17);
    b.push_back(last);
    return b;
}

TEST(FileFooter, TellsFormat2FromOldFormat) {
    struct Case {
        const char* what;
        Bytes data;
        FooterResult result;
        uint32_t ext, dev;
    };
    // Forty filler bytes stand in front of most footers, so the footer has to be found from the
    // file's size and not from its start. Alone, they make the file that has no signature.
    Bytes body(40, 0x33);
    auto with = [&](Bytes tail) {
        Bytes b = body;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const Case cases[] = {
        {"valid footer, both offsets 0", with(footer(0, 0, "KESTRALUME-XFILE.", 0)), FooterResult::format_2, 0, 0},
        {"valid footer with offsets", with(footer(0x1234, 0x56, "KESTRALUME-XFILE.", 0)), FooterResult::format_2,
         0x1234, 0x56},
        {"last byte not zero", with(footer(7, 8, "KESTRALUME-XFILE.", 'x')), FooterResult::format_2, 7, 8},
        {"lower case: old format, offsets dropped", with(footer(7, 8, "kestralume-xfile.", 0)),
         FooterResult::old_format, 0, 0},
        {"newline inside the signature", with(footer(7, 8, "KESTRALUME\nXFILE.", 0)), FooterResult::old_format, 0, 0},
        {"exactly 26 bytes", footer(0, 0, "KESTRALUME-XFILE.", 0), FooterResult::format_2, 0, 0},
        {"plain old file", body, FooterResult::old_format, 0, 0},
    };
    for (const Case& c : cases) {
        ByteFile file(c.data);
        ImageFileInfo info;
        // A value that no case expects: the old-format rows want 0, so they pass only if the
        // reader overwrites the offset even when it finds no signature.
        info.footer.extension_offset = 99;
        EXPECT_EQ(footer_of(file.f, uint32_t(c.data.size()), info), c.result) << c.what;
        EXPECT_EQ(info.footer.extension_offset, c.ext) << c.what;
        EXPECT_EQ(info.footer.developer_offset, c.dev) << c.what;
    }
}

TEST(FileFooter, ShortFileFailsWithItsMessage) {
    // One byte less than the 26 a footer takes. This is a failure and not an old-format result,
    // unlike the 40-byte file without a signature in the table above.
    ByteFile file(Bytes(25, 0));
    ImageFileInfo info;
    bool format_2 = true;
    const Status s = read_file_footer(file.f, 25, info.footer, &format_2);
    EXPECT_EQ(status_message(s), "Error seeking to end of file for possible extension data.");
    EXPECT_EQ(footer_of(file.f, 25, info), FooterResult::failure);
}

// A fixture image with a full trailer, read through the whole reader chain.
static void read_all(const Bytes& file_bytes, ImageFileInfo& info, std::string& out) {
    // The order matters: the footer supplies the offsets that the two area readers follow, and the
    // header supplies the picture's height, which sets how many entries the scan-line table has.
    // The result goes out through a parameter because the ASSERT macros need a void function; a
    // failed one leaves only this helper, and the calling test runs on.
    ByteFile file(file_bytes);
    read_image_header(file.f, info);
    ASSERT_EQ(footer_of(file.f, uint32_t(file_bytes.size()), info), FooterResult::format_2);
    Notices notices;
    // An offset of 0 means that the file has no such area, so its reader is not called.
    if (info.footer.extension_offset) {
        ASSERT_EQ(read_extension_area(file.f, info, notices), Status::ok);
    }
    if (info.footer.developer_offset) {
        ASSERT_EQ(read_developer_directory(file.f, info), Status::ok);
    }
    out = printed(notices);
}

TEST(ExtensionArea, ReadsEveryFieldAndTable) {
    fixture::Image img = fixture::make_image(10, 24, 21, 9);
    // The full trailer gives every table a place, and the shuffled order below means the readers
    // can find the sections only through their stored offsets. The layout reports where the
    // builder put each one.
    img.trailer = fixture::full_trailer(img);
    // Sections in an unusual order: the extension first, blocks last.
    img.trailer->order = {
        fixture::Section::extension,  fixture::Section::color_correction,    fixture::Section::stamp,
        fixture::Section::scan_lines, fixture::Section::developer_directory, fixture::Section::developer_blocks};
    fixture::Layout lay;
    const Bytes bytes = fixture::build(img, &lay);
    ImageFileInfo info;
    std::string out;
    read_all(bytes, info, out);
    EXPECT_EQ(out, "");
    const ExtensionArea& e = info.ext;
    EXPECT_EQ(e.extension_size, 495);
    EXPECT_STREQ(e.author_name, "Ada Quillfeather");
    EXPECT_STREQ(e.author_comments[0], "Sample picture for the QLX suite.");
    EXPECT_STREQ(e.author_comments[1], "Second comment line.");
    EXPECT_STREQ(e.author_comments[3], "");
    EXPECT_EQ(e.date_time[2], 2026);
    EXPECT_EQ(e.date_time[5], 30);
    EXPECT_STREQ(e.job_name, "Harbour at dusk");
    EXPECT_EQ(e.job_time[2], 3);
    EXPECT_STREQ(e.software_id, "Fixture builder");
    EXPECT_EQ(e.software_version, 210);
    EXPECT_EQ(e.version_letter, 'b');
    EXPECT_EQ(e.key_color, 0x40302010u);   // file bytes 10 20 30 40
    EXPECT_EQ(e.gamma_numerator, 22);
    EXPECT_EQ(e.gamma_denominator, 10);
    EXPECT_EQ(e.color_correction_offset, lay.color_correction);
    EXPECT_EQ(e.postage_stamp_offset, lay.stamp);
    EXPECT_EQ(e.scan_line_offset, lay.scan_lines);
    // The key colour lies 470 bytes into the extension area. Its lowest byte comes first in the
    // file, which is why bytes 10 20 30 40 read as 0x40302010 above.
    EXPECT_EQ(bytes[lay.extension + 470], 0x10);
    ASSERT_TRUE(info.color_correction);
    // Both values fit a table numbered through row by row in steps of 64: row 0, column 1 is
    // number 1, giving 64, and row 255, column 3 is number 255 * 4 + 3 = 1023, giving 65472, which
    // still fits 16 bits.
    EXPECT_EQ(info.color_correction->entries[0][1], 64);
    EXPECT_EQ(info.color_correction->entries[255][3], uint16_t(1023 * 64));
    // Reading the extension area takes in the stamp's size only; its pixels stay unloaded.
    EXPECT_EQ(info.stamp.width, 64);
    EXPECT_EQ(info.stamp.height, 64);
    EXPECT_FALSE(info.stamp.pixels);
    ASSERT_TRUE(info.scan_lines);
    ASSERT_EQ(info.scan_lines->offsets.size(), 9u);
    EXPECT_EQ(info.scan_lines->offsets[0], lay.image_data_offset);
    ASSERT_TRUE(info.developer);
    ASSERT_EQ(info.developer->tags.size(), 2u);
    EXPECT_EQ(info.developer->tags[0].tag, 1001);
    EXPECT_EQ(info.developer->tags[0].offset, lay.developer_block_offsets[0]);
    EXPECT_EQ(info.developer->tags[1].size, 300u);
    EXPECT_EQ(lay.developer_directory + 22, lay.developer_block_offsets[0]);   // count 2: 22 bytes
}

TEST(ExtensionArea, SizeFieldIsStoredNotTrusted) {
    fixture::Image img = fixture::make_image(2, 8, 4, 4);
    img.trailer = fixture::full_trailer(img);
    // Smaller than the real 495. The scan-line table's offset sits at byte 490 of the area, beyond
    // a size of 400, so finding that table below shows that the stored size does not cut the
    // reading short.
    img.trailer->extension->extension_size = 400;
    ImageFileInfo info;
    std::string out;
    read_all(fixture::build(img), info, out);
    EXPECT_EQ(info.ext.extension_size, 400);
    EXPECT_EQ(info.ext.alpha_attributes, 0);
    EXPECT_STREQ(info.ext.software_id, "Fixture builder");
    EXPECT_TRUE(info.scan_lines);
}

TEST(ExtensionArea, UnterminatedTextStaysInsideItsBuffer) {
    fixture::Image img = fixture::make_image(2, 8, 2, 2);
    img.trailer = fixture::full_trailer(img);
    // Fills the name field to its last byte with no room for a terminator. The reader gives up the
    // 41st character for the zero, so 40 remain, and the job name further on shows that later
    // fields keep their place.
    img.trailer->extension->author_name = std::string(41, 'N');
    ImageFileInfo info;
    std::string out;
    read_all(fixture::build(img), info, out);
    EXPECT_EQ(std::strlen(info.ext.author_name), 40u);
    EXPECT_STREQ(info.ext.job_name, "Harbour at dusk");
}

// Patches a 32-bit field of the extension area of a built file.
static void patch_u32(Bytes& b, size_t at, uint32_t v) {
    // Lowest byte first: 0x7FFFFFF0 is stored as F0 FF FF 7F. All four bytes from the given
    // position must already exist, as the vector does not grow here.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ExtensionArea, TableFailuresDoNotStopTheRest) {
    fixture::Image img = fixture::make_image(2, 8, 3, 3);
    img.trailer = fixture::full_trailer(img);
    fixture::Layout lay;
    Bytes bytes = fixture::build(img, &lay);
    // The offsets of the three tables stand side by side in the extension area: colour correction
    // at 482, postage stamp at 486, scan lines at 490. A table that can't be reached becomes a
    // notice while the area's own status stays ok, which read_all asserts.
    patch_u32(bytes, lay.extension + 482, 0x7FFFFFF0);   // colour correction table past the end
    ImageFileInfo info;
    std::string out;
    read_all(bytes, info, out);
    EXPECT_EQ(out, "Error seeking to Color Correction Table, offset = 0x7ffffff0\n");
    EXPECT_FALSE(info.color_correction);
    EXPECT_EQ(info.stamp.width, 64);
    EXPECT_TRUE(info.scan_lines);

    // Puts the good offset back first, so the second round has exactly two bad tables, and the one
    // before them must load again.
    patch_u32(bytes, lay.extension + 482, lay.color_correction);
    patch_u32(bytes, lay.extension + 486, uint32_t(bytes.size() + 1));
    patch_u32(bytes, lay.extension + 490, 0xFFFFFFFF);
    ImageFileInfo info2;
    // The notices' text is assigned, not appended, so nothing of the first round is left in it. A
    // fresh info does the same for the tables.
    read_all(bytes, info2, out);
    EXPECT_EQ(
        out, "Error seeking to Postage Stamp, offset = 0x" + [&] {
            char hex[16];
            // The message pads the offset to eight hex digits, so the expected text has to do so
            // too. It is built at run time because it depends on the size of the built file.
            std::snprintf(hex, sizeof hex, "%08zx", bytes.size() + 1);
            return std::string(hex);
        }() + "\nError seeking to Scan Line Table, offset = 0xffffffff\n");
    EXPECT_EQ(info2.stamp.width, 0);
    EXPECT_FALSE(info2.scan_lines);
    EXPECT_TRUE(info2.color_correction);
}

TEST(TrailerReaders, UnreachableAreasFailWithTheirMessages) {
    // Eighteen header bytes, all zero but the image type at byte 2, and the footer make a 44-byte
    // file, so offsets 5000 (0x1388) and 6000 (0x1770) lie far beyond its end.
    Bytes bytes(18, 0);
    bytes[2] = 2;
    const Bytes tail = footer(5000, 6000, "KESTRALUME-XFILE.", 0);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ByteFile file(bytes);
    ImageFileInfo info;
    read_image_header(file.f, info);
    ASSERT_EQ(footer_of(file.f, uint32_t(bytes.size()), info), FooterResult::format_2);
    Notices notices;
    const Status ext = read_extension_area(file.f, info, notices);
    // The status doesn't carry the offset, so the caller hands it over for the message. An area
    // that can't be reached is reported by the status alone, which is why the notices stay empty.
    EXPECT_EQ(status_message(ext, info.footer.extension_offset),
              "Error seeking to Extended QLX Area, offset = 0x00001388");
    const Status dev = read_developer_directory(file.f, info);
    EXPECT_EQ(status_message(dev, info.footer.developer_offset),
              "Error seeking to Developer Area at offset 0x00001770");
    EXPECT_TRUE(notices.empty());
}

// A count or a height larger than the file: only the entries that begin
// inside the file are held (a last one cut short keeps the bytes it has);
// every other entry reads as zeros, as a field read past the end does.
struct CountCase {
    const char* name;
    uint16_t count;       // the directory's count, and the picture's height
    size_t entry_bytes;   // bytes of entries the file holds after the count
    // Entries expected in memory, a cut one included and never more than the count. Tags take 10
    // bytes each, after the count; offsets take 4 bytes each and start at the count itself, so
    // they have 2 bytes more. With 25 entry bytes that is 2.5 tags, so 3, and 27 / 4 = 6.75
    // offsets, so 7.
    size_t held_tags, held_offsets;
};
// GoogleTest finds this by its name and argument types and uses it to show the parameter; without
// it a failure would print the struct as raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class TrailerCounts : public testing::TestWithParam<CountCase> {};

TEST_P(TrailerCounts, HoldOnlyWhatTheFileHas) {
    const CountCase& c = GetParam();
    // The directory and the table share their place: a count, then entry
    // bytes 0x11, 0x12, ... up to the end of the file (no footer needed).
    Bytes bytes(30, 0);
    const uint32_t at = uint32_t(bytes.size());
    fixture::put_u16(bytes, c.count);
    for (size_t i = 0; i < c.entry_bytes; ++i) bytes.push_back(uint8_t(0x11 + i));
    ByteFile file(bytes);
    std::shared_ptr<DeveloperDirectory> dir;
    ASSERT_EQ(read_developer_directory(file.f, at, dir), Status::ok);
    EXPECT_EQ(dir->count, c.count);
    EXPECT_EQ(dir->tags.size(), c.held_tags);
    // The first tag is made of bytes 11 12 and its offset of 13 14 15 16, each lowest byte first.
    // With no entry bytes there is no entry 0 to compare.
    if (c.held_tags > 0) {
        EXPECT_EQ(dir->entry(0).tag, 0x1211);
        EXPECT_EQ(dir->entry(0).offset, 0x16151413u);
    }
    // Asking for an entry that the count promises but the file lacks is allowed and gives zeros.
    // Every case has a count of at least 2, so the subtraction can't wrap.
    const DeveloperTag last = dir->entry(c.count - 1u);
    if (c.held_tags < c.count) {
        EXPECT_EQ(last.tag, 0);
        EXPECT_EQ(last.offset, 0u);
        EXPECT_EQ(last.size, 0u);
    }
    // The scan-line table of a picture of that height at the count's place.
    std::shared_ptr<ScanLineTable> table;
    // The same position is now read as a table of 32-bit offsets, so the two count bytes become
    // the low half of its first entry. The count serves as the picture's height.
    ASSERT_EQ(read_scan_line_table(file.f, at, c.count, table), Status::ok);
    EXPECT_EQ(table->count, c.count);
    EXPECT_EQ(table->offsets.size(), c.held_offsets);
    // Its first entry is the count and the first two entry bytes, if there.
    uint32_t first = c.count;
    // Bytes missing from the file count as zero, so with none after a count of 65535 the first
    // offset is 0x0000FFFF.
    if (c.entry_bytes >= 1) first |= 0x11u << 16;
    if (c.entry_bytes >= 2) first |= 0x12u << 24;
    EXPECT_EQ(table->offset(0), first);
    if (c.held_offsets < c.count) {
        EXPECT_EQ(table->offset(c.count - 1u), 0u);
    }
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores. The prefix makes this suite Cases/TrailerCounts, which keeps it apart from the
// plain TEST cases under TrailerCounts, which don't use the fixture class.
INSTANTIATE_TEST_SUITE_P(Cases, TrailerCounts,
                         testing::Values(CountCase{"noEntriesBehindTheCount", 65535, 0, 0, 1},
                                         CountCase{"twoAndAHalfEntries", 65535, 25, 3, 7},
                                         CountCase{"everyEntryThere", 3, 30, 3, 3},
                                         CountCase{"moreBytesThanEntries", 2, 200, 2, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TrailerCounts, ACutEntryKeepsTheBytesItHas) {
    // One entry and its first three bytes: tag 0xBBAA, offset 0x000000CC.
    Bytes bytes = {0};
    // The count of 9 starts at byte 1, after one filler byte, and only 3 of the 90 entry bytes it
    // calls for follow. One entry is held, and the offset's three missing bytes read as zeros.
    fixture::put_u16(bytes, 9);
    for (uint8_t b : std::initializer_list<uint8_t>{0xAA, 0xBB, 0xCC}) bytes.push_back(b);
    ByteFile file(bytes);
    std::shared_ptr<DeveloperDirectory> dir;
    ASSERT_EQ(read_developer_directory(file.f, 1, dir), Status::ok);
    ASSERT_EQ(dir->tags.size(), 1u);
    EXPECT_EQ(dir->tags[0].tag, 0xBBAA);
    EXPECT_EQ(dir->tags[0].offset, 0xCCu);
    EXPECT_EQ(dir->tags[0].size, 0u);
}

// The writer puts out the count and every entry, the ones not held as rest.
TEST(TrailerCounts, WriterFillsTheEntriesNotHeld) {
    DeveloperDirectory dir;
    dir.count = 3;
    dir.tags = {{7, 100, 5}};
    // Stands in for each entry from the held ones up to the count: with one tag held and a count
    // of 3 it is written twice, which makes 2 + 3 * 10 = 32 bytes in all.
    dir.rest = {0, 105, 0};
    FILE* out = std::tmpfile();
    ASSERT_EQ(write_developer_directory(out, dir), Status::ok);
    Bytes want;
    fixture::put_u16(want, 3);
    for (const DeveloperTag& t : {DeveloperTag{7, 100, 5}, DeveloperTag{0, 105, 0}, DeveloperTag{0, 105, 0}}) {
        fixture::put_u16(want, t.tag);
        fixture::put_u32(want, t.offset);
        fixture::put_u32(want, t.size);
    }
    EXPECT_EQ(contents(out), want);
    std::fclose(out);
}

TEST(ImageFileInfo, ClearingDropsEverything) {
    ImageFileInfo info;
    // Sets something of each kind, a header number, an extension field, a text and two shared
    // tables, so that a clear which passes over one of these is noticed.
    info.header.width = 5;
    info.ext.key_color = 9;
    std::strcpy(info.image_id, "id");
    info.scan_lines = std::make_shared<ScanLineTable>();
    info.developer = std::make_shared<DeveloperDirectory>();
    info.developer->tags.resize(3);
    clear_image_file_info(info);
    EXPECT_EQ(info.header.width, 0);
    EXPECT_EQ(info.ext.key_color, 0u);
    EXPECT_STREQ(info.image_id, "");
    EXPECT_FALSE(info.scan_lines);
    EXPECT_FALSE(info.developer);
}
