// The image header: field order, the image ID, derived quantities, the
// size check of old-format uncompressed files, and the named type and
// descriptor codes.
#include <cstring>

#include "lib/field_io.h"
#include "lib/image_file.h"
#include <gtest/gtest.h>

#include "tests/support/byte_files.h"
#include "tests/support/device_outputs.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

// The two bytes of each 16-bit field differ, and no two fields share a value, so swapped bytes or
// swapped fields show up. The ID has a zero in its middle, and the last byte, 0xEE, lies beyond
// the header and ID to mark where reading must stop.
static Bytes sample_header() {
    // id 3, map type 1, type 9, origin 0x0102, length 0x0304, entry 24,
    // x 0x0506, y 0x0708, width 0x090A, height 0x0B0C, depth 8, desc 0x28
    return Bytes{3,    1,    9,    0x02, 0x01, 0x04, 0x03, 24,  0x06, 0x05, 0x08,
                 0x07, 0x0A, 0x09, 0x0C, 0x0B, 8,    0x28, 'I', 0,    'D',  0xEE};
}

TEST(ImageHeader, ReadsFieldsInOrderAndLeavesStreamAtColourMap) {
    ByteFile file(sample_header());
    ImageFileInfo info;
    read_image_header(file.f, info);
    const ImageHeader& h = info.header;
    EXPECT_EQ(h.id_length, 3);
    EXPECT_EQ(h.color_map_type, 1);
    EXPECT_EQ(h.image_type, 9);
    EXPECT_EQ(h.color_map_origin, 0x0102);
    EXPECT_EQ(h.color_map_length, 0x0304);
    EXPECT_EQ(h.color_map_entry_size, 24);
    EXPECT_EQ(h.x_origin, 0x0506);
    EXPECT_EQ(h.y_origin, 0x0708);
    EXPECT_EQ(h.width, 0x090A);
    EXPECT_EQ(h.height, 0x0B0C);
    EXPECT_EQ(h.pixel_depth, 8);
    EXPECT_EQ(h.image_descriptor, 0x28);
    EXPECT_EQ(std::memcmp(info.image_id, "I\0D\0", 4), 0);   // the zero inside is kept; the rest cleared
    // 18 header bytes and 3 ID bytes make 21. The header announces a color map, yet none of it has
    // been consumed, so the next read gives the marker byte.
    EXPECT_EQ(std::ftell(file.f), 21);
    EXPECT_EQ(read_u8(file.f), 0xEE);
}

TEST(ImageHeader, WriteIsTheExactInverseOfRead) {
    ByteFile file(sample_header());
    ImageFileInfo info;
    read_image_header(file.f, info);
    FILE* out = std::tmpfile();
    ASSERT_EQ(write_image_header(out, info.header, info.image_id), Status::ok);
    Bytes expected = sample_header();
    // The marker 0xEE follows the ID and is not part of what the writer puts out, which leaves 21
    // bytes to compare.
    expected.pop_back();
    EXPECT_EQ(contents(out), expected);
    std::fclose(out);
}

TEST(ImageHeader, LongestIdStaysTerminatedInMemory) {
    Bytes b(18, 0);
    b[0] = 255;
    for (int i = 0; i < 255; ++i) b.push_back(uint8_t('A' + i % 26));
    ByteFile file(b);
    ImageFileInfo info;
    // Filling the buffer with 'Z' first means the zero at index 255 can come only from the read,
    // not from memory that happened to be clear. The 255 letters contain no zero, so strlen has to
    // run through them all.
    std::memset(info.image_id, 'Z', sizeof info.image_id);
    read_image_header(file.f, info);
    EXPECT_EQ(std::strlen(info.image_id), 255u);
    EXPECT_EQ(info.image_id[255], 0);
}

TEST(ImageHeader, TruncatedHeaderReadsAsZeros) {
    // The 13 bytes end halfway through the width: its low byte 0x80 is there and its high byte is
    // missing, so the width reads as 0x0080.
    ByteFile file(Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80});
    ImageFileInfo info;
    // These values must be replaced by zeros, which shows that fields past the end are overwritten
    // and do not keep what the structure held before.
    info.header.height = 77;
    info.header.pixel_depth = 9;
    read_image_header(file.f, info);
    EXPECT_EQ(info.header.image_type, 2);
    EXPECT_EQ(info.header.width, 0x80);
    EXPECT_EQ(info.header.height, 0);
    EXPECT_EQ(info.header.pixel_depth, 0);
}

TEST(ImageHeader, WriteFailureIsReported) {
    testrun::ScratchDir dir;
    FILE* f = devices::open_full_device(dir.file("full"));
    if (!f) GTEST_SKIP() << "mknod not allowed";
    // A buffered stream could take the whole header in memory and report success, with the error
    // surfacing only at fclose.
    std::setvbuf(f, nullptr, _IONBF, 0);
    ImageHeader h;
    EXPECT_EQ(write_image_header(f, h, ""), Status::write_failed);
    std::fclose(f);
}

TEST(DerivedQuantities, Table) {
    struct Case {
        uint8_t id;
        uint16_t map_len;
        uint8_t entry;
        uint16_t w, h;
        uint8_t depth;
        uint32_t bpp, bpe, offset, expected;
    };
    // Bit counts round up to whole bytes, so 15 bits take 2. The offset is 18 + ID length + map
    // entries * bytes per entry: 256 entries of 3 bytes give 18 + 768 = 786. The size adds width *
    // height * bytes per pixel: 36 + 640 * 480 * 3 = 921636. A depth of 0 adds no pixel bytes, and
    // the last row comes to 4294443030 after wrapping.
    const Case cases[] = {
        {0, 0, 0, 4, 2, 8, 1, 0, 18, 26},
        {18, 0, 0, 640, 480, 24, 3, 0, 36, 921636},
        {0, 256, 24, 1, 1, 8, 1, 3, 786, 787},
        {0, 16, 15, 2, 2, 15, 2, 2, 50, 58},
        {5, 0, 0, 10, 10, 0, 0, 0, 23, 23},
        {0, 0, 0, 65535, 65535, 32, 4, 0, 18, 18 + 65535u * 65535u * 4u},   // wraps in 32 bits
    };
    for (const Case& c : cases) {
        ImageHeader h;
        h.id_length = c.id;
        h.color_map_length = c.map_len;
        h.color_map_entry_size = c.entry;
        h.width = c.w;
        h.height = c.h;
        h.pixel_depth = c.depth;
        EXPECT_EQ(bytes_per_pixel(h), c.bpp);
        EXPECT_EQ(bytes_per_entry(h), c.bpe);
        EXPECT_EQ(image_data_offset(h), c.offset);
        EXPECT_EQ(expected_file_size(h), c.expected);
    }
}

TEST(SizeCheck, WarnsOnlyForOldUncompressedFilesOfTheWrongSize) {
    ImageHeader h;
    h.id_length = 18;
    h.image_type = 2;
    h.width = 640;
    h.height = 480;
    h.pixel_depth = 24;
    uint32_t expected = 0;
    EXPECT_EQ(check_uncompressed_size(h, 921636, false, &expected), Status::ok);
    EXPECT_EQ(check_uncompressed_size(h, 921637, false, &expected), Status::size_mismatch);
    // The number in the message is the one the checks above stored in expected: 18 + 18 + 921600.
    EXPECT_EQ(status_message(Status::size_mismatch, expected),
              "Image File Format Error.\n  Uncompressed File Size Should Be 921636 Bytes");
    // The same wrong size passes once the third argument is true.
    EXPECT_EQ(check_uncompressed_size(h, 921637, true, &expected), Status::ok);
    // Type 10 is the run-length partner of type 2; its packed size depends on the pixels, so even
    // 5 bytes raise no warning.
    h.image_type = 10;
    EXPECT_EQ(check_uncompressed_size(h, 5, false, &expected), Status::ok);
    h.image_type = 0;
    EXPECT_EQ(check_uncompressed_size(h, 5, false, &expected), Status::ok);
}

// Every code a header can hold: which pixels it names and its raw and
// run-length partners.
TEST(ImageTypes, EveryCodeIsClassifiedOnce) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        const uint8_t t = uint8_t(code);
        const bool readable = (t >= 1 && t <= 3) || (t >= 9 && t <= 11);
        // Adding the three answers catches overlaps as well as gaps: a readable code must give
        // exactly 1, not 2, and every other code 0.
        const int kinds = int(is_color_mapped_type(t)) + int(is_true_color_type(t)) + int(is_grey_type(t));
        EXPECT_EQ(kinds, readable ? 1 : 0) << code;
        EXPECT_EQ(is_uncompressed_type(t) || is_run_length_type(t), readable) << code;
        if (is_run_length_type(t)) {
            // Partners lie 8 apart: 10 maps to 2 and back to 10. Each mapping also leaves a code
            // alone that is already of the wanted form.
            EXPECT_EQ(raw_type_of(t), t - 8) << code;
            EXPECT_EQ(run_length_type_of(raw_type_of(t)), t) << code;
            EXPECT_EQ(run_length_type_of(t), t) << code;
        } else if (is_uncompressed_type(t)) {
            EXPECT_EQ(run_length_type_of(t), t + 8) << code;
            EXPECT_EQ(raw_type_of(t), t) << code;
        } else {
            EXPECT_EQ(raw_type_of(t), t) << code;   // no partner: the code itself
            EXPECT_EQ(run_length_type_of(t), t) << code;
        }
        EXPECT_EQ(is_obsolete_type(t), t >= 32 && t <= 35) << code;
        EXPECT_EQ(is_application_type(t), t >= 128) << code;
    }
    // The sum above cannot tell which kind claimed a code, so two predicates with swapped answers
    // would still pass it; these loops pin each code to its kind.
    for (uint8_t t : std::initializer_list<uint8_t>{1, 9}) EXPECT_TRUE(is_color_mapped_type(t)) << int(t);
    for (uint8_t t : std::initializer_list<uint8_t>{2, 10}) EXPECT_TRUE(is_true_color_type(t)) << int(t);
    for (uint8_t t : std::initializer_list<uint8_t>{3, 11}) EXPECT_TRUE(is_grey_type(t)) << int(t);
}

TEST(ImageDescriptor, BitsAndCodes) {
    struct Case {
        uint8_t descriptor;
        uint8_t attribute_bits, corner, interleave;
        bool top_down, right_to_left;
    };
    // The low four bits are the attribute count, the next two the corner and the top two the
    // interleave. 0x28 is 00 10 1000: interleave 0, corner 2, 8 attribute bits. Within the corner,
    // 2 means top-down and 1 right-to-left, so 0x30 with corner 3 is both.
    const Case cases[] = {
        {0x00, 0, 0, 0, false, false}, {0x28, 8, 2, 0, true, false},  {0x1F, 15, 1, 0, false, true},
        {0x30, 0, 3, 0, true, true},   {0xC0, 0, 0, 3, false, false}, {0x41, 1, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        ImageHeader h;
        h.image_descriptor = c.descriptor;
        // The cast makes a failure print the descriptor as a number; a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(attribute_bits_of(h), c.attribute_bits) << int(c.descriptor);
        EXPECT_EQ(descriptor_corner(c.descriptor), c.corner) << int(c.descriptor);
        EXPECT_EQ(descriptor_interleave(c.descriptor), c.interleave) << int(c.descriptor);
        EXPECT_EQ(stored_top_down(h), c.top_down) << int(c.descriptor);
        EXPECT_EQ(stored_right_to_left(h), c.right_to_left) << int(c.descriptor);
    }
}
