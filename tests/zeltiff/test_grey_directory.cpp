// ZelTiff's own directory: the grey picture's entries and their bytes in both byte orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zeltiff/tiff_test_util.h"
#include "zeltiff/grey_directory.h"
#include "zeltiff/tiff_writer.h"

using namespace tiff_test;

namespace {

// Writes the grey picture file for a width x height picture whose rows are
// the given bytes; returns the file.
Bytes grey_picture_file(uint16_t order, uint16_t width, uint16_t height, const Bytes& pixels) {
    // The rows go in one by one under the same tag and index 0, so they add up to a single strip.
    // pixels must hold at least width times height bytes.
    OutFile f;
    std::unique_ptr<TiffFile> tiff = tiff_create(f.fd, order);
    EXPECT_TRUE(tiff);
    // Sixteen slots take 2 + 16 * 12 + 4 = 198 bytes from offset 8, so data outside the entries
    // starts at 206 even though the picture fills only fourteen of them.
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    EXPECT_NE(d, nullptr);
    // The entries must exist before the first strip is appended, because an append looks up tag
    // 273 and returns 0 when the directory lacks it.
    EXPECT_EQ(tiff_enter_grey_picture(*tiff, d, width, height), TiffFailure::ok);
    for (uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, pixels.data() + y * width, width), width);
    EXPECT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
    f.fd = -1;
    return f.bytes();
}

}   // namespace

TEST(ZelTiffGreyDirectory, GreyPictureFileLayoutInBothByteOrders) {
    for (bool mm : {false, true}) {
        Bytes file = grey_picture_file(mm ? TIFF_ORDER_MM : TIFF_ORDER_II, 1, 1, {0x5A});
        // 8 header bytes, 198 for the directory, 16 of text, two rationals of 8 bytes and one
        // pixel make 239.
        ASSERT_EQ(file.size(), 239u);
        EXPECT_EQ(file[0], mm ? 'M' : 'I');
        EXPECT_EQ(file[1], mm ? 'M' : 'I');
        EXPECT_EQ(u16(file, 2, mm), 42u);
        EXPECT_EQ(u32(file, 4, mm), 8u);
        EXPECT_EQ(u16(file, 8, mm), 14u);
        struct Expected {
            uint16_t tag, type;
            uint32_t count, value;
        };
        // In ascending tag order, as TIFF demands. The values 206, 222 and 230 are file offsets of
        // data too long for an entry, and 238 is where the strip starts.
        const Expected entries[] = {
            {255, 3, 1, 1},    {256, 3, 1, 1},   {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1},
            {271, 2, 16, 206}, {273, 4, 1, 238}, {274, 3, 1, 1}, {277, 3, 1, 1}, {279, 4, 1, 1},
            {282, 5, 1, 222},  {283, 5, 1, 230}, {284, 3, 1, 1}, {296, 3, 1, 1},
        };
        for (size_t i = 0; i < 14; ++i) {
            size_t at = 10 + 12 * i;
            const Expected& e = entries[i];
            EXPECT_EQ(u16(file, at, mm), e.tag) << i;
            EXPECT_EQ(u16(file, at + 2, mm), e.type) << e.tag;
            EXPECT_EQ(u32(file, at + 4, mm), e.count) << e.tag;
            // A SHORT fills the first two bytes of the value field in either byte order. Read as a
            // LONG from an MM file, the value 8 would come out as 8 * 65536.
            uint32_t value = e.type == 3 ? u16(file, at + 8, mm) : u32(file, at + 8, mm);
            EXPECT_EQ(value, e.value) << e.tag;
            if (e.type == 3) {
                EXPECT_EQ(u16(file, at + 10, mm), 0u) << e.tag;   // unused bytes zero
            }
        }
        // The link follows the fourteenth entry at 10 + 14 * 12 = 178, not the sixteenth slot.
        // Zero ends the chain of directories.
        EXPECT_EQ(u32(file, 178, mm), 0u);
        // The length is given so that the closing NUL, which the entry's count of 16 includes, is
        // compared too.
        EXPECT_EQ(std::string(file.begin() + 206, file.begin() + 222), std::string("Kestralume Inc.\0", 16));
        EXPECT_EQ(u32(file, 222, mm), 603u);
        EXPECT_EQ(u32(file, 226, mm), 485u);
        EXPECT_EQ(u32(file, 230, mm), 1u);
        EXPECT_EQ(u32(file, 234, mm), 1u);
        EXPECT_EQ(file[238], 0x5A);
    }
}

TEST(ZelTiffGreyDirectory, ExactBytesOfTheWidthEntryAndResolution) {
    Bytes pixels(640 * 2, 0);
    Bytes mm = grey_picture_file(TIFF_ORDER_MM, 640, 2, pixels);
    EXPECT_EQ(Bytes(mm.begin(), mm.begin() + 4), (Bytes{0x4D, 0x4D, 0x00, 0x2A}));
    EXPECT_EQ(Bytes(mm.begin() + 8, mm.begin() + 10), (Bytes{0x00, 0x0E}));
    // Width is the second entry, at 10 + 12 = 22. 640 is 0x0280, whose two bytes swap between the
    // orders while the padding stays behind them.
    EXPECT_EQ(Bytes(mm.begin() + 22, mm.begin() + 34),
              (Bytes{0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Bytes(mm.begin() + 222, mm.begin() + 230), (Bytes{0x00, 0x00, 0x02, 0x5B, 0x00, 0x00, 0x01, 0xE5}));
    Bytes ii = grey_picture_file(TIFF_ORDER_II, 640, 2, pixels);
    EXPECT_EQ(Bytes(ii.begin(), ii.begin() + 4), (Bytes{0x49, 0x49, 0x2A, 0x00}));
    EXPECT_EQ(Bytes(ii.begin() + 22, ii.begin() + 34),
              (Bytes{0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00}));
    EXPECT_EQ(ii.size(), 238u + 1280u);
    // the unused tail of the directory area stays zero
    for (size_t at = 182; at < 206; ++at) EXPECT_EQ(ii[at], 0) << at;
}
