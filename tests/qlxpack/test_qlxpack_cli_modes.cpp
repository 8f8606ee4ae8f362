// qlxpack end to end: each conversion's output file, the round trip, the
// refusals, and pictures of unusual size.
#include <gtest/gtest.h>

#include "tests/qlxpack/pack_test_support.h"

using namespace packtest;
using fixture::Image;

namespace {

// The ID's length is given as 20 because a plain C string would end at the zero byte: 10
// characters, the zero, then 9 more. Every picture made here has 18 + 20 = 38 bytes before its
// colour map.
Image sample(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint32_t seed = 1) {
    Image img = fixture::make_image(type, depth, width, height, seed);
    img.id = id_bytes(std::string("picture id\0with zero", 20));
    return img;
}

// The same picture stored the other way.
Image restored(Image img, uint8_t type, bool crossing = false) {
    // Depths round up to whole bytes: 15 gives 22 / 8 = 2, 24 gives 31 / 8 = 3 and 0 gives 0.
    const uint32_t bpp = (img.header.pixel_depth + 7u) / 8u;
    const Bytes px = pixels_of(img);
    img.header.image_type = type;
    // The last argument keeps packets within a line, hence the negation. Crossing packets serve
    // only as input for -unpack; what the program packs itself is compared with the form that
    // stops at line ends.
    img.image_data = type >= 9 ? fixture::rle_encode(px, img.header.width, img.header.height, bpp, !crossing) : px;
    return img;
}

struct TypeDepth {
    uint8_t type;
    uint8_t depth;
};

}   // namespace

// The expected file is built with fixture::rle_encode, so the exact packets are fixed, not merely
// the pixels they decode to.
TEST(PackModes, CompressGivesRunLengthTypeWithLinePackets) {
    for (TypeDepth c : {TypeDepth{1, 8}, {2, 15}, {2, 16}, {2, 24}, {2, 32}, {3, 8}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << int(c.depth));
        testrun::ScratchDir dir;
        const Image img = sample(c.type, c.depth, 61, 7, c.depth);
        dir.write("pic.qlx", fixture::build(img));
        const auto r = pack(dir, {"pic.qlx"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Processing QLX File: pic.qlx\n");
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files.at("pic.qlx"), fixture::build(restored(img, uint8_t(c.type + 8))));
    }
}

TEST(PackModes, UnpackDecodesPacketsThatCrossLines) {
    for (TypeDepth c : {TypeDepth{9, 8}, {10, 16}, {10, 24}, {10, 32}, {11, 8}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << int(c.depth));
        testrun::ScratchDir dir;
        Image img = sample(uint8_t(c.type - 8), c.depth, 45, 9, c.type);
        // Long flat stretches so that runs cross the line ends.
        const uint32_t bpp = (c.depth + 7u) / 8u;
        // Copies the first pixel over pixels 40 to 149, byte by byte: with 3 bytes a pixel, byte
        // 121 takes byte 121 % 3 = 1. At 45 pixels a line, the 110 equal pixels pass the line ends
        // at 45, 90 and 135, well inside the picture's 405 pixels.
        for (size_t i = 40 * bpp; i < 150 * bpp; ++i) img.image_data[i] = img.image_data[i % bpp];
        const Image packed = restored(img, c.type, true);
        dir.write("pic.qlx", fixture::build(packed));
        const auto r = pack(dir, {"-unpack", "pic.qlx"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Processing QLX File: pic.qlx\n");
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files.at("pic.qlx"), fixture::build(img));
    }
}

TEST(PackModes, CompressThenUnpackGivesTheFileBack) {
    struct Case {
        const char* what;
        Image img;
    };
    // Four entries of 16 bits make 8 map bytes, which must be carried over although the map type
    // says there is none. A program that ignored them would take them for the first pixels.
    Image unused_map = sample(2, 24, 33, 5);
    unused_map.header.color_map_type = 0;   // map bytes present all the same
    unused_map.header.color_map_length = 4;
    unused_map.header.color_map_entry_size = 16;
    unused_map.color_map = {1, 2, 3, 4, 5, 6, 7, 8};
    Image placed = sample(3, 8, 20, 20);
    placed.header.x_origin = 300;
    placed.header.y_origin = 2;
    placed.header.image_descriptor = 0x23;
    const Case cases[] = {
        {"mapped", sample(1, 8, 64, 48)},
        {"true colour 24", sample(2, 24, 64, 48)},
        {"true colour 32", sample(2, 32, 31, 17)},
        {"true colour 16", sample(2, 16, 130, 3)},
        {"grey", sample(3, 8, 300, 2)},
        {"colour map type 0 with map bytes", unused_map},
        {"origins and descriptor", placed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        const Bytes original = fixture::build(c.img);
        dir.write("p.qlx", original);
        ASSERT_EQ(pack(dir, {"p.qlx"}).status, 0);
        const Bytes packed = dir.read("p.qlx");
        ASSERT_EQ(packed.size() > 2, true);
        // Only the image type byte and the image data differ.
        const size_t data_at = 18 + c.img.id.size() + c.img.color_map.size();
        EXPECT_EQ(packed[2], original[2] + 8);
        EXPECT_TRUE(std::equal(packed.begin() + 3, packed.begin() + data_at, original.begin() + 3));
        // The option stands after the file name here and must still take effect.
        const auto r = pack(dir, {"p.qlx", "-unpack"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files.at("p.qlx"), original);
    }
}

TEST(PackModes, ThirtyTwoToTwentyFourKeepsThreeBytesAndDescriptorHighBits) {
    for (const std::vector<std::string>& opts :
         {std::vector<std::string>{"-32to24"}, std::vector<std::string>{"-unpack", "-32to24"}}) {
        testrun::ScratchDir dir;
        Image img = sample(2, 32, 50, 6);
        img.header.image_descriptor = 0x28;
        dir.write("a.qlx", fixture::build(img));
        std::vector<std::string> args = opts;
        args.push_back("a.qlx");
        const auto r = pack(dir, args);
        EXPECT_EQ(r.status, 0);
        Image want = img;
        want.header.pixel_depth = 24;
        // The low four bits count the attribute bits of a pixel. They go from 8 to 0 with the
        // fourth byte, while the upper bits, which include the corner, stay.
        want.header.image_descriptor = 0x20;
        want.image_data.clear();
        for (size_t i = 0; i < img.image_data.size(); ++i)
            if (i % 4 != 3) want.image_data.push_back(img.image_data[i]);
        EXPECT_EQ(r.files.at("a.qlx"), fixture::build(want));
    }
}

TEST(PackModes, RefusedInputsAreLeftUnchanged) {
    struct Case {
        std::vector<std::string> options;
        uint8_t type, depth;
        const char* message;
    };
    // An empty option list asks for compression. With -32to24, type 10 fails by its type although
    // it has 32 bits, and type 2 fails by its depth of 24. Depths 40 and 255 come with types that
    // suit the operation, so only the depth is left to refuse.
    const Case cases[] = {
        {{"-32to24"}, 10, 32, "Image file must be in 32 bit uncompressed format.\n"},
        {{"-32to24"}, 2, 24, "Image file must be in 32 bit uncompressed format.\n"},
        {{"-32to24"}, 3, 8, "Image file must be in 32 bit uncompressed format.\n"},
        {{"-unpack"}, 2, 24, "File type is inconsistent with requested operation.\n"},
        {{"-unpack"}, 0, 8, "File type is inconsistent with requested operation.\n"},
        {{}, 9, 8, "File type is inconsistent with requested operation.\n"},
        {{}, 0, 24, "File type is inconsistent with requested operation.\n"},
        {{}, 32, 8, "File type is inconsistent with requested operation.\n"},
        {{}, 2, 40, "Pixel depth 40 is not supported.\n"},
        {{"-unpack"}, 10, 255, "Pixel depth 255 is not supported.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << int(c.depth));
        testrun::ScratchDir dir;
        Image img;
        img.header.image_type = c.type;
        img.header.pixel_depth = c.depth;
        img.header.width = 8;
        img.header.height = 4;
        // Supplies the bytes raw pixels would take and 16 more, for depth 40 160 + 16 = 176, so
        // that missing data cannot be the cause of a refusal.
        img.image_data = Bytes(8 * 4 * ((c.depth + 7) / 8) + 16, 0x11);
        const Bytes original = fixture::build(img);
        dir.write("in.qlx", original);
        std::vector<std::string> args = c.options;
        args.push_back("in.qlx");
        const auto r = pack(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("Processing QLX File: in.qlx\n") + c.message);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files.at("in.qlx"), original);
    }
}

TEST(PackModes, HeightZeroGivesHeaderIdAndMapOnly) {
    for (uint8_t type : std::initializer_list<uint8_t>{1, 9}) {
        testrun::ScratchDir dir;
        Image img = sample(type, 8, 40, 0);
        img.image_data = {0x81, 3, 3};   // bytes after the image data are not carried over
        dir.write("z.qlx", fixture::build(img));
        const auto r =
            pack(dir, type == 9 ? std::vector<std::string>{"-unpack", "z.qlx"} : std::vector<std::string>{"z.qlx"});
        EXPECT_EQ(r.status, 0);
        Image want = img;
        want.header.image_type = type == 9 ? 1 : 9;
        want.image_data.clear();
        EXPECT_EQ(r.files.at("z.qlx"), fixture::build(want));
    }
}

TEST(PackModes, DataAfterTheImageIsNotCarriedOver) {
    testrun::ScratchDir dir;
    const Image img = sample(2, 24, 16, 4);
    Bytes file = fixture::build(img);
    // The last 26 bytes, where a footer would be, are all 0x5A and hold no signature. The file
    // therefore counts as original format and is converted, ending with its last packet.
    file.insert(file.end(), 40, 0x5A);
    dir.write("t.qlx", file);
    const auto r = pack(dir, {"t.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("t.qlx"), fixture::build(restored(img, 10)));
}

TEST(PackModes, ScanLinesLongerThan32767Bytes) {
    testrun::ScratchDir dir;
    // A line length of 80000 fits neither a signed nor an unsigned 16-bit number, so keeping it in
    // either would cut it short.
    const Image img = sample(2, 32, 20000, 3);   // 80000 bytes a line
    const Bytes original = fixture::build(img);
    dir.write("w.qlx", original);
    ASSERT_EQ(pack(dir, {"w.qlx"}).status, 0);
    EXPECT_EQ(dir.read("w.qlx"), fixture::build(restored(img, 10)));
    ASSERT_EQ(pack(dir, {"-unpack", "w.qlx"}).status, 0);
    EXPECT_EQ(dir.read("w.qlx"), original);
    ASSERT_EQ(pack(dir, {"-32to24", "w.qlx"}).status, 0);
    const Bytes out = dir.read("w.qlx");
    ASSERT_EQ(out.size(), 18 + img.id.size() + 20000u * 3 * 3);
    EXPECT_EQ(out[16], 24);
}

TEST(PackModes, TallestPicture) {
    testrun::ScratchDir dir;
    const Image img = sample(3, 8, 2, 65535);
    const Bytes original = fixture::build(img);
    dir.write("t.qlx", original);
    ASSERT_EQ(pack(dir, {"t.qlx"}).status, 0);
    EXPECT_EQ(dir.read("t.qlx"), fixture::build(restored(img, 11)));
    // Upper case must work the same as -unpack.
    ASSERT_EQ(pack(dir, {"-UNPACK", "t.qlx"}).status, 0);
    EXPECT_EQ(dir.read("t.qlx"), original);
}

TEST(PackModes, DepthZeroPixelsHaveNoBytes) {
    // Pixels of no bytes are all alike: each line becomes run packets with
    // no pixel values, and unpacking gives the empty image data back.
    testrun::ScratchDir dir;
    Image img = sample(3, 0, 300, 2);
    // Depth 0 gives (0 + 7) / 8 = 0 bytes a pixel, so 600 pixels take no space. The ID still
    // brings the file to 38 bytes, above the 26 of a footer; shorter files are refused before
    // conversion.
    img.image_data.clear();
    const Bytes original = fixture::build(img);
    dir.write("z.qlx", original);
    auto r = pack(dir, {"z.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Processing QLX File: z.qlx\n");
    Image want = img;
    want.header.image_type = 11;
    // A packet holds at most 128 pixels, so a line of 300 splits into 128 + 128 + 44. The packet
    // byte is 0x80 plus the count less one: 0xFF for 128 and 0x80 + 43 = 0xAB for 44. The second
    // line starts again with three packets of its own.
    want.image_data = {0xFF, 0xFF, 0xAB, 0xFF, 0xFF, 0xAB};
    EXPECT_EQ(r.files.at("z.qlx"), fixture::build(want));
    r = pack(dir, {"-unpack", "z.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("z.qlx"), original);
}

// Pictures of many lines are read and written in blocks of lines (of about
// 128 KB): the output is the same as line by line, with packets that cross
// from one block into the next, a last block that is not full, and a file
// that ends inside a later block failing as it would line by line.
TEST(PackModes, PicturesOfSeveralBlocksOfLines) {
    // 3000 or 4000 bytes a line: 43 or 32 lines a block, the last one short.
    const uint16_t width = 1000, height = 100;
    auto flat_across_blocks = [](Image img) {
        const size_t line = size_t(img.header.width) * ((img.header.pixel_depth + 7u) / 8u);
        const size_t bpp = (img.header.pixel_depth + 7u) / 8u;
        for (size_t i = 30 * line; i < 46 * line; ++i) img.image_data[i] = img.image_data[i % bpp];
        return img;
    };
    const Image raw24 = flat_across_blocks(sample(2, 24, width, height, 5));
    const Image raw32 = flat_across_blocks(sample(2, 32, width, height, 6));
    Image stripped = raw32;
    stripped.header.pixel_depth = 24;
    stripped.header.image_descriptor &= 0xF0;
    stripped.image_data.clear();
    for (size_t i = 0; i < raw32.image_data.size(); ++i)
        if (i % 4 != 3) stripped.image_data.push_back(raw32.image_data[i]);
    const Image packed24 = restored(raw24, 10, true);   // packets cross lines and blocks
    const size_t data_at = 18 + raw24.id.size();
    struct Case {
        const char* what;
        std::string option;
        Image in;
        Image want;
        size_t keep;   // bytes kept of the input file, 0: all
        const char* message;
    };
    const Case cases[] = {
        {"compress", "", raw24, restored(raw24, 10), 0, ""},
        {"unpack", "-unpack", packed24, raw24, 0, ""},
        {"32to24", "-32to24", raw32, stripped, 0, ""},
        {"compress, cut in the second block", "", raw24, raw24, data_at + 50 * 3000 + 7,
         "Error reading uncompressed data.\n"},
        {"unpack, cut in the last block", "-unpack", packed24, packed24, fixture::build(packed24).size() - 5,
         "Error reading RLE data.\n"},
        {"32to24, cut in the last block", "-32to24", raw32, raw32, data_at + 99 * 4000,
         "Error reading uncompressed data.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        Bytes file = fixture::build(c.in);
        if (c.keep != 0) file.resize(c.keep);
        dir.write("b.qlx", file);
        std::vector<std::string> args;
        if (!c.option.empty()) args.push_back(c.option);
        args.push_back("b.qlx");
        const auto r = pack(dir, args);
        EXPECT_EQ(r.out, std::string("Processing QLX File: b.qlx\n") + c.message);
        EXPECT_EQ(r.status, c.keep == 0 ? 0 : 1);
        ASSERT_EQ(r.files.size(), 1u);
        // With the comparison inside EXPECT_TRUE, a mismatch does not print hundreds of kilobytes.
        // After a failed run the file must equal the cut input.
        EXPECT_TRUE(r.files.at("b.qlx") == (c.keep == 0 ? fixture::build(c.want) : file));
    }
}
