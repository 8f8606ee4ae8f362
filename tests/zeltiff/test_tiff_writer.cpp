// The TIFF writer: its rules and limits, the grey picture's file, both byte orders.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "zeltiff/tiff_writer.h"

using Bytes = std::vector<uint8_t>;

namespace {

struct OutFile {
    testrun::ScratchDir dir;
    std::string path = dir.file("out.tif");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ~OutFile() {
        if (fd >= 0) ::close(fd);
    }
    Bytes bytes() const { return testrun::read_file(path); }
};

uint32_t u16(const Bytes& b, size_t at, bool mm) { return mm ? (b[at] << 8) | b[at + 1] : b[at] | (b[at + 1] << 8); }
uint32_t u32(const Bytes& b, size_t at, bool mm) {
    return mm ? (u16(b, at, true) << 16) | u16(b, at + 2, true) : u16(b, at, false) | (u16(b, at + 2, false) << 16);
}

// Writes the grey picture file for a width x height picture whose rows are
// the given bytes; returns the file.
Bytes grey_picture_file(uint16_t order, uint16_t width, uint16_t height, const Bytes& pixels) {
    OutFile f;
    std::unique_ptr<TiffFile> tiff = tiff_create(f.fd, order);
    EXPECT_TRUE(tiff);
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(tiff_enter_grey_picture(*tiff, d, width, height), 1);
    for (uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, pixels.data() + y * width, width), width);
    EXPECT_EQ(tiff_close(std::move(tiff), true), 1);
    f.fd = -1;
    return f.bytes();
}

}   // namespace

TEST(ZelTiffWriter, GreyPictureFileLayoutInBothByteOrders) {
    for (bool mm : {false, true}) {
        Bytes file = grey_picture_file(mm ? TIFF_ORDER_MM : TIFF_ORDER_II, 1, 1, {0x5A});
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
            uint32_t value = e.type == 3 ? u16(file, at + 8, mm) : u32(file, at + 8, mm);
            EXPECT_EQ(value, e.value) << e.tag;
            if (e.type == 3) {
                EXPECT_EQ(u16(file, at + 10, mm), 0u) << e.tag;   // unused bytes zero
            }
        }
        EXPECT_EQ(u32(file, 178, mm), 0u);
        EXPECT_EQ(std::string(file.begin() + 206, file.begin() + 222), std::string("Kestralume Inc.\0", 16));
        EXPECT_EQ(u32(file, 222, mm), 603u);
        EXPECT_EQ(u32(file, 226, mm), 485u);
        EXPECT_EQ(u32(file, 230, mm), 1u);
        EXPECT_EQ(u32(file, 234, mm), 1u);
        EXPECT_EQ(file[238], 0x5A);
    }
}

TEST(ZelTiffWriter, ExactBytesOfTheWidthEntryAndResolution) {
    Bytes pixels(640 * 2, 0);
    Bytes mm = grey_picture_file(TIFF_ORDER_MM, 640, 2, pixels);
    EXPECT_EQ(Bytes(mm.begin(), mm.begin() + 4), (Bytes{0x4D, 0x4D, 0x00, 0x2A}));
    EXPECT_EQ(Bytes(mm.begin() + 8, mm.begin() + 10), (Bytes{0x00, 0x0E}));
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

TEST(ZelTiffWriter, EntriesAreSortedAndReplacedInPlace) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 8);
    for (uint16_t tag : {300, 256, 40000, 1, 274}) ASSERT_EQ(tiff_set_entry(*tiff, d, tag, TIFF_SHORT, 1, tag / 2), 1);
    // a known tag: count and value replaced, the type kept
    ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_LONG, 1, 77), 1);
    EXPECT_EQ(d->count, 5);
    ASSERT_EQ(tiff_close(std::move(tiff), true), 1);
    f.fd = -1;
    Bytes b = f.bytes();
    EXPECT_EQ(u16(b, 8, false), 5u);
    const uint16_t order[] = {1, 256, 274, 300, 40000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(u16(b, 10 + 12 * i, false), order[i]);
    EXPECT_EQ(u16(b, 10 + 24 + 2, false), TIFF_SHORT);
    EXPECT_EQ(u16(b, 10 + 24 + 8, false), 77u);
}

TEST(ZelTiffWriter, ReplacedValueIsLaidOutForTheKeptType) {
    for (bool mm : {false, true}) {
        OutFile f;
        auto tiff = tiff_create(f.fd, mm ? TIFF_ORDER_MM : TIFF_ORDER_II);
        TiffDirectory* d = tiff_new_directory(*tiff, 4);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_SHORT, 1, 4), 1);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_LONG, 1, 1), 1);   // stays a SHORT
        ASSERT_EQ(tiff_set_entry(*tiff, d, 273, TIFF_LONG, 1, 70000), 1);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 273, TIFF_SHORT, 1, 238), 1);   // stays a LONG
        ASSERT_EQ(tiff_close(std::move(tiff), true), 1);
        f.fd = -1;
        Bytes b = f.bytes();
        // 273 sorts first, 274 second
        EXPECT_EQ(u16(b, 10 + 2, mm), TIFF_LONG);
        EXPECT_EQ(u32(b, 10 + 8, mm), 238u) << mm;
        EXPECT_EQ(u16(b, 22 + 2, mm), TIFF_SHORT);
        EXPECT_EQ(u16(b, 22 + 8, mm), 1u) << mm;
        EXPECT_EQ(u16(b, 22 + 10, mm), 0u) << mm;
    }
}

TEST(ZelTiffWriter, LimitsAreRefusedWithoutChanges) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    ASSERT_TRUE(tiff);
    EXPECT_FALSE(tiff_create(f.fd, 0x1234));

    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    for (uint16_t tag = 1; tag <= 16; ++tag) ASSERT_EQ(tiff_set_entry(*tiff, d, tag, TIFF_SHORT, 1, tag), 1);
    EXPECT_EQ(tiff_set_entry(*tiff, d, 17, TIFF_SHORT, 1, 0), 0);   // a seventeenth entry
    EXPECT_EQ(tiff_set_entry(*tiff, d, 16, TIFF_SHORT, 1, 9), 1);   // a replacement still fits
    uint32_t free_before = tiff->next_free;
    const uint32_t longs[3] = {1, 2, 3};
    EXPECT_EQ(tiff_write_entry_data(*tiff, d, 18, TIFF_LONG, 3, longs), 0u);
    EXPECT_EQ(d->count, 16);
    EXPECT_EQ(tiff->next_free, free_before);

    TiffDirectory* e = tiff_new_directory(*tiff, 4);
    std::vector<uint8_t> big(40000, 'x');
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 271, TIFF_ASCII, 40000, big.data()), 0u);
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 271, TIFF_ASCII, 32768, big.data()), 0u);
    EXPECT_EQ(e->count, 0);
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 271, TIFF_ASCII, 32767, big.data()), 32767u);
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 999, 12, 1, big.data()), 0u);   // unknown type

    // a directory of another file is not this file's
    OutFile g;
    auto other = tiff_create(g.fd, TIFF_ORDER_II);
    TiffDirectory* foreign = tiff_new_directory(*other, 2);
    EXPECT_EQ(tiff_set_entry(*tiff, foreign, 1, TIFF_SHORT, 1, 1), 0);
    EXPECT_EQ(tiff_write_entry_data(*tiff, foreign, 1, TIFF_SHORT, 1, longs), 0u);
    EXPECT_EQ(tiff_set_entry(*tiff, nullptr, 1, TIFF_SHORT, 1, 1), 0);
    tiff_discard(std::move(other));

    // thirty-two directories at most
    for (int i = 2; i < TIFF_DIRECTORY_SLOTS; ++i) ASSERT_NE(tiff_new_directory(*tiff, 1), nullptr) << i;
    EXPECT_EQ(tiff_new_directory(*tiff, 1), nullptr);
    tiff_discard(std::move(tiff));
}

TEST(ZelTiffWriter, StripAppendRules) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_MM);
    TiffDirectory* d = tiff_new_directory(*tiff, 8);
    const uint32_t two_offsets[2] = {0, 0};
    ASSERT_EQ(tiff_write_entry_data(*tiff, d, 273, TIFF_LONG, 2, two_offsets), 2u);
    ASSERT_EQ(tiff_set_entry(*tiff, d, 256, TIFF_SHORT, 1, 5), 1);
    const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5}, c[4] = {6, 7, 8, 9};

    EXPECT_EQ(tiff_append_strip(*tiff, d, 999, 0, a, 3), 0u);   // no such entry
    EXPECT_EQ(tiff_append_strip(*tiff, d, 256, 0, a, 3), 0u);   // not LONG
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 2, a, 3), 0u);   // index = count
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, -1, a, 3), 0u);
    uint32_t strip0 = tiff->next_free;
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, a, 3), 3u);
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, b, 2), 2u);   // same key: continues
    uint32_t strip1 = tiff->next_free;
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 1, c, 4), 4u);
    ASSERT_EQ(tiff_close(std::move(tiff), true), 1);
    f.fd = -1;

    Bytes file = f.bytes();
    // StripOffsets is the second entry after sorting; its data is out of line
    EXPECT_EQ(u16(file, 8 + 2 + 12, true), 273u);
    uint32_t data_at = u32(file, 8 + 2 + 12 + 8, true);
    EXPECT_EQ(u32(file, data_at, true), strip0);
    EXPECT_EQ(u32(file, data_at + 4, true), strip1);
    EXPECT_EQ(strip1, strip0 + 5);
    EXPECT_EQ(Bytes(file.begin() + strip0, file.begin() + strip0 + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ZelTiffWriter, DirectoriesAreChained) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* first = tiff_new_directory(*tiff, 4);
    TiffDirectory* second = tiff_new_directory(*tiff, 2);
    ASSERT_EQ(tiff_set_entry(*tiff, first, 256, TIFF_SHORT, 1, 3), 1);
    ASSERT_EQ(tiff_set_entry(*tiff, first, 257, TIFF_SHORT, 1, 4), 1);
    ASSERT_EQ(tiff_set_entry(*tiff, second, 256, TIFF_LONG, 1, 70000), 1);
    uint32_t first_at = first->offset, second_at = second->offset;
    EXPECT_EQ(first_at, 8u);
    EXPECT_EQ(second_at, 8u + 2 + 48 + 4);
    ASSERT_EQ(tiff_close(std::move(tiff), true), 1);
    f.fd = -1;
    Bytes b = f.bytes();
    EXPECT_EQ(u32(b, 4, false), first_at);
    EXPECT_EQ(u32(b, first_at + 2 + 24, false), second_at);   // link behind the two entries
    EXPECT_EQ(u16(b, second_at, false), 1u);
    EXPECT_EQ(u32(b, second_at + 2 + 8, false), 70000u);
    EXPECT_EQ(u32(b, second_at + 2 + 12, false), 0u);
}

TEST(ZelTiffWriter, NothingIsWrittenWithoutADirectory) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    EXPECT_EQ(tiff_close(std::move(tiff), true), 1);
    f.fd = -1;
    EXPECT_TRUE(f.bytes().empty());
}

TEST(ZelTiffWriter, ShortWritesAreReported) {
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    auto tiff = tiff_create(fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    const uint32_t resolution[2] = {603, 485};
    EXPECT_EQ(tiff_write_entry_data(*tiff, d, 282, TIFF_RATIONAL, 1, resolution), 0u);
    const uint32_t zero = 0;
    ASSERT_EQ(tiff_write_entry_data(*tiff, d, 273, TIFF_LONG, 1, &zero), 1u);   // fits the entry
    const uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, row, 4), 0u);
    EXPECT_EQ(tiff_close(std::move(tiff), true), 0);
}

TEST(ZelTiffWriter, FileNeverPassesFourGigabytes) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    ASSERT_EQ(tiff_enter_grey_picture(*tiff, d, 65535, 65535), 1);
    tiff->next_free = UINT32_MAX - 10;
    const uint8_t row[100] = {};
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, row, 100), 0u);
    EXPECT_EQ(tiff->next_free, UINT32_MAX - 10);
    EXPECT_EQ(tiff_new_directory(*tiff, 16), nullptr);
    tiff_discard(std::move(tiff));
}
