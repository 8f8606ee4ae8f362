// The TIFF writer: its rules and limits, both byte orders.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/device_outputs.h"
#include "tests/zeltiff/tiff_test_util.h"
#include "zeltiff/grey_directory.h"
#include "zeltiff/tiff_writer.h"

using namespace tiff_test;

// Enters five tags out of order, replaces one, then reads the closed file back byte by byte. With
// II order the header fills bytes 0 to 7, the directory's entry count sits at 8 and its 12-byte
// entries start at 10.
TEST(ZelTiffWriter, EntriesAreSortedAndReplacedInPlace) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 8);
    for (uint16_t tag : std::initializer_list<uint16_t>{300, 256, 40000, 1, 274})
        ASSERT_EQ(tiff_set_entry(*tiff, d, tag, TIFF_SHORT, 1, tag / 2), TiffFailure::ok);
    // a known tag: count and value replaced, the type kept
    ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_LONG, 1, 77), TiffFailure::ok);
    // Six calls leave five entries, because the second one for 274 reuses its slot.
    EXPECT_EQ(d->count, 5);
    ASSERT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
    f.fd = -1;
    Bytes b = f.bytes();
    EXPECT_EQ(u16(b, 8, false), 5u);
    const uint16_t order[] = {1, 256, 274, 300, 40000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(u16(b, 10 + 12 * i, false), order[i]);
    // Tag 274 sorts to index 2, so its entry starts at 10 + 24 = 34, with the type at 36 and the
    // value at 42. The value was 274 / 2 = 137 before the replacement made it 77.
    EXPECT_EQ(u16(b, 10 + 24 + 2, false), TIFF_SHORT);
    EXPECT_EQ(u16(b, 10 + 24 + 8, false), 77u);
}

// The value field is four bytes wide, and a SHORT occupies its first two. In II order a 1 gives
// the same bytes as SHORT or LONG, so the MM pass is the one that shows a value laid out for the
// wrong type.
TEST(ZelTiffWriter, ReplacedValueIsLaidOutForTheKeptType) {
    for (bool mm : {false, true}) {
        OutFile f;
        auto tiff = tiff_create(f.fd, mm ? TIFF_ORDER_MM : TIFF_ORDER_II);
        TiffDirectory* d = tiff_new_directory(*tiff, 4);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_SHORT, 1, 4), TiffFailure::ok);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 274, TIFF_LONG, 1, 1), TiffFailure::ok);   // stays a SHORT
        ASSERT_EQ(tiff_set_entry(*tiff, d, 273, TIFF_LONG, 1, 70000), TiffFailure::ok);
        ASSERT_EQ(tiff_set_entry(*tiff, d, 273, TIFF_SHORT, 1, 238), TiffFailure::ok);   // stays a LONG
        ASSERT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
        f.fd = -1;
        Bytes b = f.bytes();
        // 273 sorts first, 274 second
        EXPECT_EQ(u16(b, 10 + 2, mm), TIFF_LONG);
        // Laid out as a SHORT in MM order, 238 would fill the upper half and read back here as 238
        // * 65536.
        EXPECT_EQ(u32(b, 10 + 8, mm), 238u) << mm;
        EXPECT_EQ(u16(b, 22 + 2, mm), TIFF_SHORT);
        // A LONG 1 in MM order would put 0 in this half and 1 in the next, the reverse of what is
        // expected.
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
    for (uint16_t tag = 1; tag <= 16; ++tag)
        ASSERT_EQ(tiff_set_entry(*tiff, d, tag, TIFF_SHORT, 1, tag), TiffFailure::ok);
    // The directory was made for 16 entries and the loop has filled them all; a replacement needs
    // no new slot.
    EXPECT_EQ(tiff_set_entry(*tiff, d, 17, TIFF_SHORT, 1, 0), TiffFailure::write_failed);   // a seventeenth entry
    EXPECT_EQ(tiff_set_entry(*tiff, d, 16, TIFF_SHORT, 1, 9), TiffFailure::ok);             // a replacement still fits
    // Three LONGs take 12 bytes and cannot fit in the entry, so they would need space in the file.
    // The unchanged next_free shows that the refusal reserves none.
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
    // The largest count accepted is 32767; one more is refused above. Success returns the count of
    // values, not of bytes, as the two LONGs in StripAppendRules show.
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 271, TIFF_ASCII, 32767, big.data()), 32767u);
    EXPECT_EQ(tiff_write_entry_data(*tiff, e, 999, 12, 1, big.data()), 0u);   // unknown type

    // a directory of another file is not this file's
    OutFile g;
    auto other = tiff_create(g.fd, TIFF_ORDER_II);
    TiffDirectory* foreign = tiff_new_directory(*other, 2);
    EXPECT_EQ(tiff_set_entry(*tiff, foreign, 1, TIFF_SHORT, 1, 1), TiffFailure::write_failed);
    EXPECT_EQ(tiff_write_entry_data(*tiff, foreign, 1, TIFF_SHORT, 1, longs), 0u);
    EXPECT_EQ(tiff_set_entry(*tiff, nullptr, 1, TIFF_SHORT, 1, 1), TiffFailure::write_failed);

    // thirty-two directories at most
    for (int i = 2; i < TIFF_DIRECTORY_SLOTS; ++i) ASSERT_NE(tiff_new_directory(*tiff, 1), nullptr) << i;
    // d and e hold the first two slots, so the loop starts at 2 and takes the rest. The foreign
    // directory uses a slot of the other file.
    EXPECT_EQ(tiff_new_directory(*tiff, 1), nullptr);
}

TEST(ZelTiffWriter, StripAppendRules) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_MM);
    TiffDirectory* d = tiff_new_directory(*tiff, 8);
    // Placeholders: appending to a strip for the first time puts its real offset here.
    const uint32_t two_offsets[2] = {0, 0};
    ASSERT_EQ(tiff_write_entry_data(*tiff, d, 273, TIFF_LONG, 2, two_offsets), 2u);
    ASSERT_EQ(tiff_set_entry(*tiff, d, 256, TIFF_SHORT, 1, 5), TiffFailure::ok);
    const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5}, c[4] = {6, 7, 8, 9};

    EXPECT_EQ(tiff_append_strip(*tiff, d, 999, 0, a, 3), 0u);   // no such entry
    EXPECT_EQ(tiff_append_strip(*tiff, d, 256, 0, a, 3), 0u);   // not LONG
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 2, a, 3), 0u);   // index = count
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, -1, a, 3), 0u);
    // Taken after the four refusals, just before the first accepted append, so this is where strip
    // 0 must start.
    uint32_t strip0 = tiff->next_free;
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, a, 3), 3u);
    // Continuing strip 0 must leave its recorded offset at the first piece, not move it to this
    // one.
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, b, 2), 2u);   // same key: continues
    uint32_t strip1 = tiff->next_free;
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 1, c, 4), 4u);
    ASSERT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
    f.fd = -1;

    Bytes file = f.bytes();
    // StripOffsets is the second entry after sorting; its data is out of line
    EXPECT_EQ(u16(file, 8 + 2 + 12, true), 273u);
    uint32_t data_at = u32(file, 8 + 2 + 12 + 8, true);
    EXPECT_EQ(u32(file, data_at, true), strip0);
    EXPECT_EQ(u32(file, data_at + 4, true), strip1);
    // Strip 0 holds 3 + 2 bytes and strip 1 follows directly, with no padding to an even offset.
    EXPECT_EQ(strip1, strip0 + 5);
    EXPECT_EQ(Bytes(file.begin() + strip0, file.begin() + strip0 + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ZelTiffWriter, DirectoriesAreChained) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* first = tiff_new_directory(*tiff, 4);
    TiffDirectory* second = tiff_new_directory(*tiff, 2);
    ASSERT_EQ(tiff_set_entry(*tiff, first, 256, TIFF_SHORT, 1, 3), TiffFailure::ok);
    ASSERT_EQ(tiff_set_entry(*tiff, first, 257, TIFF_SHORT, 1, 4), TiffFailure::ok);
    ASSERT_EQ(tiff_set_entry(*tiff, second, 256, TIFF_LONG, 1, 70000), TiffFailure::ok);
    // Read before tiff_close, which takes over the file object these directories belong to.
    uint32_t first_at = first->offset, second_at = second->offset;
    EXPECT_EQ(first_at, 8u);
    // The first directory reserves room for its full capacity: 2 bytes of count, 4 * 12 of entries
    // and 4 of link, so the second starts at 62.
    EXPECT_EQ(second_at, 8u + 2 + 48 + 4);
    ASSERT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
    f.fd = -1;
    Bytes b = f.bytes();
    EXPECT_EQ(u32(b, 4, false), first_at);
    // The link follows the entries in use, at 8 + 2 + 24 = 34, not the end of the reserved space.
    EXPECT_EQ(u32(b, first_at + 2 + 24, false), second_at);   // link behind the two entries
    EXPECT_EQ(u16(b, second_at, false), 1u);
    EXPECT_EQ(u32(b, second_at + 2 + 8, false), 70000u);
    // A zero link ends the chain.
    EXPECT_EQ(u32(b, second_at + 2 + 12, false), 0u);
}

// Creating and closing leaves the file empty, without even a header, and still counts as success.
TEST(ZelTiffWriter, NothingIsWrittenWithoutADirectory) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    EXPECT_EQ(tiff_close(std::move(tiff), true), TiffFailure::ok);
    f.fd = -1;
    EXPECT_TRUE(f.bytes().empty());
}

TEST(ZelTiffWriter, ShortWritesAreReported) {
    testrun::ScratchDir dir;
    const std::string full = dir.file("full");
    if (!devices::make_char_device(full, devices::FULL_MINOR)) GTEST_SKIP() << "no device node can be made here";
    int fd = ::open(full.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    auto tiff = tiff_create(fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    const uint32_t resolution[2] = {603, 485};
    // A RATIONAL takes 8 bytes, too many for the entry, so it is written at once and the failure
    // shows here. The single LONG below stays in memory until the close.
    EXPECT_EQ(tiff_write_entry_data(*tiff, d, 282, TIFF_RATIONAL, 1, resolution), 0u);
    const uint32_t zero = 0;
    ASSERT_EQ(tiff_write_entry_data(*tiff, d, 273, TIFF_LONG, 1, &zero), 1u);   // fits the entry
    const uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, row, 4), 0u);
    EXPECT_EQ(tiff_close(std::move(tiff), true), TiffFailure::write_failed);
}

TEST(ZelTiffWriter, FileNeverPassesFourGigabytes) {
    OutFile f;
    auto tiff = tiff_create(f.fd, TIFF_ORDER_II);
    TiffDirectory* d = tiff_new_directory(*tiff, 16);
    ASSERT_EQ(tiff_enter_grey_picture(*tiff, d, 65535, 65535), TiffFailure::ok);
    // Moves the end of the file by hand, so that no gigabytes need writing. Adding 100 bytes in 32
    // bits would wrap round to offset 89.
    tiff->next_free = UINT32_MAX - 10;
    const uint8_t row[100] = {};
    EXPECT_EQ(tiff_append_strip(*tiff, d, 273, 0, row, 100), 0u);
    EXPECT_EQ(tiff->next_free, UINT32_MAX - 10);
    // Slots remain, but 2 + 16 * 12 + 4 = 198 bytes no longer fit below the limit.
    EXPECT_EQ(tiff_new_directory(*tiff, 16), nullptr);
}
