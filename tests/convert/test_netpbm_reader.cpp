// The netpbm reader on small hand-made pictures: every format raw and plain,
// comments, maxval scaling, PAM tuple types, and malformed inputs refused
// with a message that says what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "apps/failure.h"
#include "convert/netpbm_reader.h"

using byte_files::Bytes;

namespace {

// Converts character by character up to the string's end. A plain literal becomes a std::string
// that stops at its first zero byte, so rasters that contain zeros are given as a Bytes list
// through cat instead.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The reader's failure as the programs show it: its text with its details.
std::string message(const NetpbmReader& reader) {
    // Works from the error and details left in the reader by the call that failed, so it is meant
    // to be used before that reader is opened on anything else.
    return failure_text({netpbm_read_strerror(reader.error), Channel::err}, reader.details);
}

// Every row of a picture, or the reader's error (prefixed "error: ").
std::string read_all(const Bytes& input, NetpbmHeader* header = nullptr, Bytes* samples = nullptr) {
    ByteFile file(input);
    NetpbmReader reader;
    // A header failure and a row failure come back in the same form, so one table of malformed
    // inputs can hold both kinds.
    if (netpbm_open(reader, file.f) != NetpbmReadError::ok) return "error: " + message(reader);
    // Copied before the first row is read, so a caller gets the header even when the raster then
    // fails.
    if (header) *header = reader.header;
    // One byte per sample whatever the maxval, since 16-bit samples are also delivered as single
    // bytes: a 3 x 1 grey picture of maxval 65535 has 6 raster bytes but a row of 3. The cast
    // comes before the multiplication so that the product is formed in size_t.
    Bytes row(size_t(reader.header.width) * reader.header.depth);
    Bytes all;
    for (uint32_t y = 0; y < reader.header.height; ++y) {
        if (netpbm_read_row(reader, row.data()) != NetpbmReadError::ok) return "error: " + message(reader);
        all.insert(all.end(), row.begin(), row.end());
    }
    // Set only after every row was read; on an error the caller's samples stay untouched.
    if (samples) *samples = all;
    return "ok";
}

// One accepted picture and what must come out of it. The maxval is the one the header reports,
// while the samples are expected already scaled to 0..255.
struct FormatCase {
    const char* name;
    Bytes input;
    // PBM has no maxval in its text, and its cases expect 1 here.
    uint32_t width, height, depth, maxval;
    NetpbmTuple tuple;
    Bytes samples;
};

// The head must end with the single white space that closes the header, because the raster's first
// byte follows it directly.
Bytes cat(const std::string& head, const Bytes& raster) {
    Bytes b = bytes(head);
    b.insert(b.end(), raster.begin(), raster.end());
    return b;
}

}   // namespace

// Expected samples are worked out by hand. In P4 the row byte 0xA0 is 1010 0000, whose first three
// bits 1 0 1 give 0, 255, 0; the other five are padding. Scaling is sample * 255 / maxval,
// rounded: 1 of 3 gives 85, 7 of 15 gives 119, and in 16 bits 0x0080 gives 0.498, so 0, while
// 0x8000 gives 127.502, so 128.
TEST(NetpbmReader, EveryFormatGivesTheSamePixels) {
    const FormatCase cases[] = {
        // PBM: 1 is black; raw rows padded to whole bytes
        {"P1 digits without spaces",
         bytes("P1\n3 2\n101\n0 1 0\n"),
         3,
         2,
         1,
         1,
         NetpbmTuple::grey,
         {0, 255, 0, 255, 0, 255}},
        {"P4 padded rows", cat("P4 3 2\n", {0xA0, 0x40}), 3, 2, 1, 1, NetpbmTuple::grey, {0, 255, 0, 255, 0, 255}},
        {"P2 with comments",
         bytes("P2 # a comment\n# another\n2 2\n255\n0 17\n# in the raster\n254 255\n"),
         2,
         2,
         1,
         255,
         NetpbmTuple::grey,
         {0, 17, 254, 255}},
        {"P5", cat("P5\n2 2\n255\n", {0, 17, 254, 255}), 2, 2, 1, 255, NetpbmTuple::grey, {0, 17, 254, 255}},
        {"P5 maxval 3 stretched", cat("P5\n4 1\n3\n", {0, 1, 2, 3}), 4, 1, 1, 3, NetpbmTuple::grey, {0, 85, 170, 255}},
        {"P5 16-bit big-endian, rounded",
         cat("P5\n3 1\n65535\n", {0x00, 0x80, 0x80, 0x00, 0xFF, 0xFF}),
         3,
         1,
         1,
         65535,
         NetpbmTuple::grey,
         {0, 128, 255}},
        {"P3", bytes("P3\n2 1\n15\n15 0 0   0 7 15\n"), 2, 1, 3, 15, NetpbmTuple::rgb, {255, 0, 0, 0, 119, 255}},
        {"P6", cat("P6\n1 2\n255\n", {1, 2, 3, 4, 5, 6}), 1, 2, 3, 255, NetpbmTuple::rgb, {1, 2, 3, 4, 5, 6}},
        {"P6 comment ends the maxval", cat("P6 1 1 255#x\n", {9, 8, 7}), 1, 1, 3, 255, NetpbmTuple::rgb, {9, 8, 7}},
        {"P7 RGB_ALPHA",
         cat("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 4}),
         1,
         1,
         4,
         255,
         NetpbmTuple::rgb_alpha,
         {1, 2, 3, 4}},
        {"P7 GRAYSCALE_ALPHA, comments and blank lines",
         cat("P7\n# c\n\nWIDTH 2\n  HEIGHT   1  \nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
             {10, 20, 30, 40}),
         2,
         1,
         2,
         255,
         NetpbmTuple::grey_alpha,
         {10, 20, 30, 40}},
        {"P7 BLACKANDWHITE: 0 is black",
         cat("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {0, 1}),
         2,
         1,
         1,
         1,
         NetpbmTuple::grey,
         {0, 255}},
        {"P7 without TUPLTYPE: the depth decides",
         cat("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", {5, 6, 7}),
         1,
         1,
         3,
         255,
         NetpbmTuple::rgb,
         {5, 6, 7}},
        {"P7 16-bit",
         cat("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1023\nTUPLTYPE GRAYSCALE\nENDHDR\n", {0x03, 0xFF}),
         1,
         1,
         1,
         1023,
         NetpbmTuple::grey,
         {255}},
        {"CRLF line ends",
         cat("P7\r\nWIDTH 1\r\nHEIGHT 1\r\nDEPTH 1\r\nMAXVAL 255\r\nENDHDR\n", {42}),
         1,
         1,
         1,
         255,
         NetpbmTuple::grey,
         {42}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        NetpbmHeader h;
        Bytes samples;
        // Comparing the text rather than a flag makes a failure show the reader's own message, and
        // stopping here avoids comparing a header that was never filled.
        ASSERT_EQ(read_all(c.input, &h, &samples), "ok");
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.depth, c.depth);
        EXPECT_EQ(h.maxval, c.maxval);
        EXPECT_EQ(h.tuple, c.tuple);
        EXPECT_EQ(samples, c.samples);
        // Only a maxval above 255 counts as reducing, here 1023 and 65535. Smaller ones such as 3
        // or 15 are stretched, which keeps their levels distinct.
        EXPECT_EQ(netpbm_reduces_samples(h), c.maxval > 255);
    }
}

// The short rasters are counted in whole rows: a 2 x 2 P6 needs 6 bytes a row, so 7 bytes make 1
// of 2 rows, and a 16-bit row of 2 samples needs 4, so 3 bytes make 0 of 1. Rows named in messages
// count from 1. The height 4000000000 still fits 32 bits and meets the size limit, while the width
// 99999999999 does not fit and is refused as a number.
TEST(NetpbmReader, MalformedInputsAreRefusedWithTheirReason) {
    const struct {
        const char* name;
        Bytes input;
        const char* message;   // a part of the error
    } cases[] = {
        {"empty", {}, "it is empty"},
        {"bad magic", bytes("P8\n1 1\n255\n"), "not a netpbm picture"},
        {"not netpbm", bytes("\x89PNG\r\n"), "not a netpbm picture"},
        {"width missing", bytes("P5\n"), "ends before its width"},
        {"letter for height", bytes("P5 3 x 255\n"), "'x' where the height must be"},
        {"maxval 0", cat("P5 1 1 0\n", {0}), "maxval is 0"},
        {"maxval too large", cat("P5 1 1 65536\n", {0}), "maxval is 65536"},
        {"width 0", bytes("P5 0 1 255\n"), "size is 0 x 1"},
        {"huge height", bytes("P6 1 4000000000 255\n"), "larger than the 65535"},
        {"number overflow", bytes("P6 99999999999 1 255\n"), "width is too large"},
        {"raw raster short", cat("P6 2 2 255\n", {1, 2, 3, 4, 5, 6, 7}), "ends after 1 of 2 rows"},
        {"16-bit raster short", cat("P5 2 1 1000\n", {0, 1, 0}), "ends after 0 of 1 rows"},
        {"raw sample above maxval", cat("P5 2 1 100\n", {100, 101}), "sample 101 above its maxval 100 in row 1"},
        {"16-bit sample above maxval", cat("P5 1 1 1000\n", {0x03, 0xE9}), "sample 1001 above its maxval 1000"},
        {"plain sample above maxval", bytes("P2 1 2 7\n7\n8\n"), "sample 8 above its maxval 7 in row 2"},
        {"plain raster short", bytes("P3 1 1 255\n1 2\n"), "ends after 0 of 1 rows"},
        {"plain raster garbage", bytes("P2 2 1 255\n1 x\n"), "'x' where a number must be"},
        {"plain PBM digit 2", bytes("P1 2 1\n12\n"), "'2' where 0 or 1 must be"},
        {"PAM without HEIGHT", bytes("P7\nWIDTH 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n"), "no HEIGHT line"},
        {"PAM without ENDHDR", bytes("P7\nWIDTH 1\nHEIGHT 1\n"), "ends inside its PAM header"},
        {"PAM unknown line", bytes("P7\nWIDTH 1\nCOLOUR 1\n"), "unknown line 'COLOUR 1'"},
        {"PAM twice", bytes("P7\nWIDTH 1\nWIDTH 2\n"), "gives WIDTH twice"},
        {"PAM bad number", bytes("P7\nWIDTH 1x\n"), "WIDTH has the value '1x'"},
        {"PAM depth 5", bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n"), "DEPTH is 5"},
        {"PAM depth against type", bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"),
         "RGB_ALPHA needs DEPTH 4, not 3"},
        {"PAM black and white maxval",
         bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"), "needs MAXVAL 1"},
        {"PAM unknown tuple type", bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n"),
         "TUPLTYPE 'CMYK' is none of"},
        {"PAM line too long", bytes("P7\n#" + std::string(2000, 'c') + "\n"), "line longer than 1024"},
        {"endless comments", bytes("P5\n" + std::string(70000, '#')), "header is longer than 65536"},
    };
    // Header and raster faults take the same path, as read_all goes on to the rows whenever the
    // header opens.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = read_all(c.input);
        // A search, not an equality, because the table holds only the telling part of each
        // message.
        EXPECT_NE(result.find(c.message), std::string::npos) << result;
        // The prefix is 7 characters long and is added only by read_all's failure returns, so this
        // confirms that the reader refused the input.
        EXPECT_EQ(result.compare(0, 7, "error: "), 0) << result;
    }
}

// Uses the reader directly instead of read_all, because the stream position and the calls after
// the last row matter here.
TEST(NetpbmReader, ReadsNothingBeyondTheHeaderAndSeesAFollowingPicture) {
    const Bytes two = cat("P5 1 1 255\n", {7});
    Bytes stream = two;
    // The newline puts white space between the two pictures, which the look for a following
    // picture has to get past.
    stream.push_back('\n');
    stream.insert(stream.end(), two.begin(), two.end());
    struct {
        const char* name;
        Bytes input;
        // True only when another picture follows; neither white space nor stray bytes such as 'x',
        // 'y' count as one.
        bool more;
    } cases[] = {{"one picture", two, false},
                 {"two pictures", stream, true},
                 {"trailing white space", cat("P2 1 1 255\n7\n\n  \n", {}), false},
                 {"trailing bytes", cat("P5 1 1 255\n", {7, 'x', 'y'}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteFile file(c.input);
        NetpbmReader reader;
        // The message is built only if the assertion fails, when the reader does hold an error.
        ASSERT_EQ(netpbm_open(reader, file.f), NetpbmReadError::ok) << message(reader);
        // Holds for every case because both heads, "P5 1 1 255" and "P2 1 1 255", are 10
        // characters plus the newline.
        EXPECT_EQ(std::ftell(file.f), 11);   // the header alone
        // A single byte is enough for a row, as each picture is 1 x 1 with one sample.
        uint8_t sample = 0;
        ASSERT_EQ(netpbm_read_row(reader, &sample), NetpbmReadError::ok);
        EXPECT_EQ(sample, 7);
        EXPECT_EQ(netpbm_read_row(reader, &sample), NetpbmReadError::all_rows_read);   // past the last row
        // Asked after the raster has been read, when what remains in the stream lies behind the
        // picture. The extra row read above must not have used up any of the second picture, or
        // this would miss it.
        EXPECT_EQ(netpbm_more_images(reader), c.more);
    }
}
