// Field readers and writers and skip_blanks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/field_io.h"
#include <gtest/gtest.h>

#include "tests/support/byte_files.h"
#include "tests/support/device_outputs.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

// The reads share one stream position, so each starts where the last stopped and their order must
// match the bytes. The bytes 01 00 01 00 give 1 + 65536 = 65537.
TEST(FieldReaders, ReadLittleEndianFields) {
    ByteFile file(Bytes{0x34, 0x12, 0x01, 0x00, 0x01, 0x00, 0xFE, 'a', 'b', 'c'});
    EXPECT_EQ(read_u16(file.f), 0x1234);
    EXPECT_EQ(read_u32(file.f), 65537u);
    EXPECT_EQ(read_u8(file.f), 0xFE);
    char text[4] = {};
    // Only three bytes are read into four; the zeroed last one supplies the terminator
    // EXPECT_STREQ needs.
    read_text(file.f, text, 3);
    EXPECT_STREQ(text, "abc");
}

TEST(FieldReaders, FieldsPastTheEndReadAsZeroBytes) {
    ByteFile file(Bytes{0x11, 0x22, 0x33});
    EXPECT_EQ(read_u16(file.f), 0x2211);
    EXPECT_EQ(read_u32(file.f), 0x33u);   // one byte there, three missing
    EXPECT_EQ(read_u8(file.f), 0);
    EXPECT_EQ(read_u16(file.f), 0);
    char text[5] = {'x', 'x', 'x', 'x', 0};
    read_text(file.f, text, 4);
    EXPECT_STREQ(text, "xxxx");   // nothing read, buffer left as it was
}

TEST(FieldWriters, WriteExactBytes) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_u32(f, 65538), 0);
    // Only the low byte of 0x1FF goes out, hence the single 0xFF expected below.
    EXPECT_EQ(write_u8(f, 0x1FF), 0);
    EXPECT_EQ(write_u16(f, 0xABCD), 0);
    char name[41] = {};
    name[0] = 'J';
    name[1] = 'o';
    EXPECT_EQ(write_text(f, name, 41), 0);
    EXPECT_EQ(write_text(f, name, 0), 0);
    Bytes expected{0x02, 0x00, 0x01, 0x00, 0xFF, 0xCD, 0xAB, 'J', 'o'};
    // The 41 name bytes are J, o and 39 zeros, and the zero-length write adds none: 7 + 41 = 48
    // bytes in all.
    expected.resize(expected.size() + 39, 0);
    EXPECT_EQ(contents(f), expected);
    std::fclose(f);
}

TEST(FieldWriters, FailuresAreReported) {
    testrun::ScratchDir dir;
    FILE* f = devices::open_full_device(dir.file("full"));
    if (!f) GTEST_SKIP() << "mknod not allowed";
    // Without a buffer each write reaches the device at once; a buffered stream could accept these
    // few bytes and fail only when flushed.
    std::setvbuf(f, nullptr, _IONBF, 0);
    EXPECT_EQ(write_u8(f, 1), -1);
    EXPECT_EQ(write_u16(f, 1), -1);
    EXPECT_EQ(write_u32(f, 1), -1);
    char text[8] = "abc";
    EXPECT_EQ(write_text(f, text, 8), -1);
    std::fclose(f);
}

TEST(SkipBlanks, Cases) {
    const char* letters = " \t x";
    EXPECT_EQ(skip_blanks(letters), letters + 3);
    const char* blank = " \t \t";
    // With nothing but blanks, the scan stops on the terminator.
    EXPECT_EQ(skip_blanks(blank), blank + 4);
    EXPECT_EQ(*skip_blanks(""), '\0');
}
