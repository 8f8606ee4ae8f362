// The test that a file is a QLX file: the footer's signature makes any file
// QLX; without it, a short file or a header code no QLX writer makes says
// it is something else.  Whole files and the first bytes of a stream.
#include <gtest/gtest.h>

#include <string>

#include "lib/file_kind.h"
#include "tests/support/byte_files.h"
#include "tests/support/qlx_fixture.h"

using fixture::Bytes;

namespace {

// The file comes in by value, so the caller's bytes stay as they were and one base image can serve
// several cases. The index must lie inside the file, as it is not checked.
Bytes with_header_byte(Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

}   // namespace

TEST(QlxFileTest, VerdictsAndTheirReasons) {
    const Bytes old_format = fixture::build(fixture::make_image(2, 24, 4, 2));
    fixture::Image img = fixture::make_image(2, 24, 4, 2);
    // The trailer has to be in the image before build turns it into bytes; it is what sets this
    // file apart from old_format, made with the same arguments.
    img.trailer = fixture::full_trailer(img);
    const Bytes format_2 = fixture::build(img);
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1};
    struct Case {
        const char* what;
        Bytes file;
        QlxFileVerdict verdict;
        std::string reason;
    };
    // Byte 1 of a file is its color map type and byte 2 its image type. The PNG is refused for its
    // 'P', which is 80, and at 20 bytes it is long enough not to count as short. Type 78 is
    // refused in old_format but accepted in format_2, where the signature outweighs the header.
    const Case cases[] = {
        {"old format", old_format, QlxFileVerdict::qlx, ""},
        {"format 2.0", format_2, QlxFileVerdict::qlx, ""},
        {"no image data (type 0)", with_header_byte(old_format, 2, 0), QlxFileVerdict::qlx, ""},
        {"application type", with_header_byte(old_format, 2, 200), QlxFileVerdict::qlx, ""},
        {"a PNG", png, QlxFileVerdict::undefined_color_map_type, "its color map type is 80, not 0 or 1"},
        {"unknown image type", with_header_byte(old_format, 2, 78), QlxFileVerdict::undefined_image_type,
         "its image type 78 is not one of the format's"},
        {"unknown type with the signature", with_header_byte(format_2, 2, 78), QlxFileVerdict::qlx, ""},
        {"map type 2 with the signature", with_header_byte(format_2, 1, 2), QlxFileVerdict::qlx, ""},
        {"short", Bytes(17, 1), QlxFileVerdict::shorter_than_header, "it is shorter than the 18-byte header"},
        {"empty", Bytes{}, QlxFileVerdict::shorter_than_header, "it is shorter than the 18-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        byte_files::ByteFile file(c.file);
        ASSERT_NE(file.f, nullptr);
        QlxFileTest test;
        test_qlx_file(file.f, c.file.size(), test);
        EXPECT_EQ(test.verdict, c.verdict);
        EXPECT_EQ(qlx_verdict_text(test), c.reason);
        // a stream's first bytes: the header alone decides
        QlxFileTest start;
        // The length is capped at the header size, and shorter files pass their own length, down
        // to 0 for the empty one.
        test_qlx_start(c.file.data(), std::min<size_t>(c.file.size(), IMAGE_HEADER_SIZE), start);
        const bool signed_file = test.format_2;
        // Files with the signature are left out: a stream's start does not reach the footer, so a
        // type of 78 there need not get the verdict the whole file gets.
        if (!signed_file) {
            EXPECT_EQ(start.verdict, c.verdict);
            EXPECT_EQ(qlx_verdict_text(start), c.reason);
        }
    }
}

TEST(QlxFileTest, GivesTheHeaderIdAndFooterItRead) {
    fixture::Image img = fixture::make_image(3, 8, 5, 3);
    img.id = {'p', 'i', 'c'};
    img.trailer = fixture::full_trailer(img);
    const Bytes bytes = fixture::build(img);
    byte_files::ByteFile file(bytes);
    QlxFileTest test;
    char id[IMAGE_ID_SIZE];
    test_qlx_file(file.f, bytes.size(), test, id);
    EXPECT_EQ(test.verdict, QlxFileVerdict::qlx);
    EXPECT_EQ(test.header.width, 5);
    EXPECT_EQ(test.header.height, 3);
    // The id buffer starts uninitialised, so just the three bytes the image was given are
    // compared, by explicit length and not up to a terminator.
    EXPECT_EQ(std::string(id, 3), "pic");
    EXPECT_TRUE(test.format_2);
    EXPECT_EQ(test.footer_status, Status::ok);
    EXPECT_NE(test.footer.extension_offset, 0u);
}
