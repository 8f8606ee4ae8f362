// qlx2png writes back the chunks of png2qlx's developer block (tag 0x504E)
// and nothing a block should not hold: critical chunks, chunks the fields
// or pixels make, names, text keywords and text data PNG does not allow, a
// damaged tail.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

void put_chunk(Bytes& b, const std::string& type, const std::string& data) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(data.size() >> shift));
    b.insert(b.end(), type.begin(), type.end());
    b.insert(b.end(), data.begin(), data.end());
}

// What pngcheck -v says of qlx2png's PNG of the picture; the conversion and
// the check both succeed.
std::string converted_and_checked(const testrun::ScratchDir& dir, const fixture::Image& img) {
    dir.write("pic.qlx", fixture::build(img));
    const auto r = testrun::run("qlx2png", {"pic.qlx"}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    int status = 0;
    const std::string check = peers::shell("pngcheck -v '" + dir.file("pic.png") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    return check;
}

}   // namespace

TEST(Qlx2pngChunksBlock, WritesBackOnlyAncillaryChunksOfValidNames) {
    REQUIRE_PEER_TOOL("pngcheck");
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 24, 20, 10);
    img.trailer = fixture::full_trailer(img);
    img.trailer->extension->key_color = 0;   // no bKGD of the fields
    Bytes block;
    put_chunk(block, "tEXt", std::string("Copyright\0kept", 14));
    put_chunk(block, "IDAT", "not image data");
    put_chunk(block, "tIME", std::string("\x07\xc2\x01\x01\x00\x00\x00", 7));
    put_chunk(block, "bKGD", std::string("\0\0\0\0\0\0", 6));
    put_chunk(block, "prvt", "reserved bit set");
    put_chunk(block, "t3Xt", "not a letter");
    put_chunk(block, "tEXt", "no keyword end");
    // keywords PNG does not allow: a control character, a space at an end, two spaces, U+00A0
    put_chunk(block, "tEXt", std::string("esc\x1b[2J\0x", 9));
    put_chunk(block, "tEXt", std::string(" lead\0x", 7));
    put_chunk(block, "zTXt", std::string("two  spaces\0\0x", 14));
    put_chunk(block, "iTXt", std::string("nb\xa0sp\0\0\0\0\0x", 11));
    // text data PNG does not allow: a zero byte in a tEXt text, compression method 1, iTXt flag 2
    put_chunk(block, "tEXt", std::string("NulText\0a\0b", 11));
    put_chunk(block, "zTXt", std::string("BadMethod\0\1x", 12));
    put_chunk(block, "iTXt", std::string("BadFlag\0\2\0\0\0x", 13));
    put_chunk(block, "prVt", "kept too");
    block.insert(block.end(), {0, 0, 1, 0, 't', 'E', 'X', 't', 'c', 'u', 't'});   // claims 256 bytes
    img.trailer->developer_blocks.push_back({0x504E, block});
    const std::string check = converted_and_checked(dir, img);
    EXPECT_NE(check.find("keyword: Copyright"), std::string::npos) << check;
    EXPECT_NE(check.find("chunk prVt"), std::string::npos) << check;
    for (const char* absent : {"not image data", "chunk prvt", "t3Xt", "no keyword end", "cut", "esc", "lead", "two",
                               "nb", "NulText", "BadMethod", "BadFlag"})
        EXPECT_EQ(check.find(absent), std::string::npos) << absent << "\n" << check;
    for (const char* once : {"chunk IDAT", "chunk tIME"}) {
        size_t count = 0;
        for (size_t at = check.find(once); at != std::string::npos; at = check.find(once, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << once << "\n" << check;
    }
    EXPECT_NE(check.find("20 Dec 2026"), std::string::npos) << check;   // the file's own date
    EXPECT_EQ(check.find("chunk bKGD"), std::string::npos) << check;
}

// A gamma ratio whose gAMA value PNG cannot hold (below 16 or above
// 625000000, which libpng refuses to write) gives no gAMA, from the field
// as from the block, and the picture is still converted: its record keeps
// the ratio.
TEST(Qlx2pngChunksBlock, GammaPngCannotHoldIsLeftOut) {
    REQUIRE_PEER_TOOL("pngcheck");
    struct Case {
        uint16_t numerator, denominator;
        uint32_t block_gamma;   // 0: no gAMA in the block
    };
    const Case cases[] = {{32767, 1, 0}, {32767, 5, 0}, {1, 10000, 0}, {20000, 1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        testrun::ScratchDir dir;
        fixture::Image img = fixture::make_image(2, 24, 20, 10);
        img.trailer = fixture::full_trailer(img);
        img.trailer->extension->gamma_numerator = c.numerator;
        img.trailer->extension->gamma_denominator = c.denominator;
        if (c.block_gamma != 0) {
            Bytes block;
            std::string data;
            for (int shift = 24; shift >= 0; shift -= 8) data.push_back(char(c.block_gamma >> shift));
            put_chunk(block, "gAMA", data);
            img.trailer->developer_blocks.push_back({0x504E, block});
        }
        const std::string check = converted_and_checked(dir, img);
        EXPECT_EQ(check.find("gAMA"), std::string::npos) << check;
        EXPECT_NE(check.find("qlXT"), std::string::npos) << check;
    }
}
