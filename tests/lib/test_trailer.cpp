// The format-2.0 trailer readers: footer test, extension area and tables,
// developer directory, and their failures.
#include <cstring>

#include "field_io.h"
#include "image_file.h"
#include <gtest/gtest.h>

#include "byte_files.h"
#include "qlx_fixture.h"
#include "trailer.h"

using fixture::Bytes;

namespace {

enum class FooterResult { format_2, old_format, failure };

// The footer test as one result.
FooterResult footer_of(FILE* f, uint64_t size, ImageFileInfo& info) {
    bool format_2 = false;
    if (read_file_footer(f, size, info.footer, &format_2) != Status::ok) return FooterResult::failure;
    return format_2 ? FooterResult::format_2 : FooterResult::old_format;
}

// The lines a program prints for the warnings of a reader.
std::string printed(const Notices& notices) {
    std::string out;
    for (const Notice& n : notices) out += status_message(n.status, n.detail) + "\n";
    return out;
}

}  // namespace

static Bytes footer(uint32_t ext, uint32_t dev, const std::string& sig, uint8_t last) {
    Bytes b;
    fixture::put_u32(b, ext);
    fixture::put_u32(b, dev);
    fixture::put_text(b, sig, 17);
    b.push_back(last);
    return b;
}

TEST(FileFooter, TellsFormat2FromOldFormat) {
    struct Case { const char* what; Bytes data; FooterResult result; uint32_t ext, dev; };
    Bytes body(40, 0x33);
    auto with = [&](Bytes tail) { Bytes b = body; b.insert(b.end(), tail.begin(), tail.end()); return b; };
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
        info.footer.extension_offset = 99;
        EXPECT_EQ(footer_of(file.f, uint32_t(c.data.size()), info), c.result) << c.what;
        EXPECT_EQ(info.footer.extension_offset, c.ext) << c.what;
        EXPECT_EQ(info.footer.developer_offset, c.dev) << c.what;
    }
}

TEST(FileFooter, ShortFileFailsWithItsMessage) {
    ByteFile file(Bytes(25, 0));
    ImageFileInfo info;
    bool format_2 = true;
    const Status s = read_file_footer(file.f, 25, info.footer, &format_2);
    EXPECT_EQ(status_message(s), "Error seeking to end of file for possible extension data.");
    EXPECT_EQ(footer_of(file.f, 25, info), FooterResult::failure);
}

// A fixture image with a full trailer, read through the whole reader chain.
static void read_all(const Bytes& file_bytes, ImageFileInfo& info, std::string& out) {
    ByteFile file(file_bytes);
    read_image_header(file.f, info);
    ASSERT_EQ(footer_of(file.f, uint32_t(file_bytes.size()), info), FooterResult::format_2);
    Notices notices;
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
    img.trailer = fixture::full_trailer(img);
    // Sections in an unusual order: the extension first, blocks last.
    img.trailer->order = {fixture::Section::extension, fixture::Section::color_correction,
                          fixture::Section::stamp, fixture::Section::scan_lines,
                          fixture::Section::developer_directory, fixture::Section::developer_blocks};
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
    EXPECT_EQ(bytes[lay.extension + 470], 0x10);
    ASSERT_TRUE(info.color_correction);
    EXPECT_EQ(info.color_correction->entries[0][1], 64);
    EXPECT_EQ(info.color_correction->entries[255][3], uint16_t(1023 * 64));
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
    img.trailer->extension->author_name = std::string(41, 'N');
    ImageFileInfo info;
    std::string out;
    read_all(fixture::build(img), info, out);
    EXPECT_EQ(std::strlen(info.ext.author_name), 40u);
    EXPECT_STREQ(info.ext.job_name, "Harbour at dusk");
}

// Patches a 32-bit field of the extension area of a built file.
static void patch_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ExtensionArea, TableFailuresDoNotStopTheRest) {
    fixture::Image img = fixture::make_image(2, 8, 3, 3);
    img.trailer = fixture::full_trailer(img);
    fixture::Layout lay;
    Bytes bytes = fixture::build(img, &lay);
    patch_u32(bytes, lay.extension + 482, 0x7FFFFFF0);   // colour correction table past the end
    ImageFileInfo info;
    std::string out;
    read_all(bytes, info, out);
    EXPECT_EQ(out, "Error seeking to Color Correction Table, offset = 0x7ffffff0\n");
    EXPECT_FALSE(info.color_correction);
    EXPECT_EQ(info.stamp.width, 64);
    EXPECT_TRUE(info.scan_lines);

    patch_u32(bytes, lay.extension + 482, lay.color_correction);
    patch_u32(bytes, lay.extension + 486, uint32_t(bytes.size() + 1));
    patch_u32(bytes, lay.extension + 490, 0xFFFFFFFF);
    ImageFileInfo info2;
    read_all(bytes, info2, out);
    EXPECT_EQ(out, "Error seeking to Postage Stamp, offset = 0x" + [&] {
                  char hex[16];
                  std::snprintf(hex, sizeof hex, "%08zx", bytes.size() + 1);
                  return std::string(hex);
              }() + "\nError seeking to Scan Line Table, offset = 0xffffffff\n");
    EXPECT_EQ(info2.stamp.width, 0);
    EXPECT_FALSE(info2.scan_lines);
    EXPECT_TRUE(info2.color_correction);
}

TEST(TrailerReaders, UnreachableAreasFailWithTheirMessages) {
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
    EXPECT_EQ(status_message(ext, info.footer.extension_offset),
              "Error seeking to Extended QLX Area, offset = 0x00001388");
    const Status dev = read_developer_directory(file.f, info);
    EXPECT_EQ(status_message(dev, info.footer.developer_offset), "Error seeking to Developer Area at offset 0x00001770");
    EXPECT_TRUE(notices.empty());
}

TEST(TrailerReaders, HugeCountsOnTruncatedDataAreSafe) {
    // A developer directory claiming 65535 entries right before the footer,
    // and a scan-line table for 65535 lines that the file does not hold.
    Bytes bytes(18, 0);
    bytes[2] = 2;
    bytes[14] = 0xFF;
    bytes[15] = 0xFF;   // height 65535
    const uint32_t dir_at = uint32_t(bytes.size());
    fixture::put_u16(bytes, 0xFFFF);
    const Bytes tail = footer(0, dir_at, "KESTRALUME-XFILE.", 0);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ByteFile file(bytes);
    ImageFileInfo info;
    read_image_header(file.f, info);
    ASSERT_EQ(footer_of(file.f, uint32_t(bytes.size()), info), FooterResult::format_2);
    ASSERT_EQ(read_developer_directory(file.f, info), Status::ok);
    EXPECT_EQ(info.developer->tags.size(), 65535u);
    ASSERT_EQ(read_scan_line_table(file.f, dir_at, info.header.height, info.scan_lines), Status::ok);
    EXPECT_EQ(info.scan_lines->offsets.size(), 65535u);
    EXPECT_EQ(info.scan_lines->offsets.back(), 0u);   // past the end: zero
}

TEST(ImageFileInfo, ClearingDropsEverything) {
    ImageFileInfo info;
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
