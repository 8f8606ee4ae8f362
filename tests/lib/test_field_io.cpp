// Field readers and writers, skip_blanks, the file-name rule and the
// temporary name.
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

TEST(FieldReaders, ReadLittleEndianFields) {
    ByteFile file(Bytes{0x34, 0x12, 0x01, 0x00, 0x01, 0x00, 0xFE, 'a', 'b', 'c'});
    EXPECT_EQ(read_u16(file.f), 0x1234);
    EXPECT_EQ(read_u32(file.f), 65537u);
    EXPECT_EQ(read_u8(file.f), 0xFE);
    char text[4] = {};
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
    EXPECT_EQ(write_u8(f, 0x1FF), 0);
    EXPECT_EQ(write_u16(f, 0xABCD), 0);
    char name[41] = {};
    std::memcpy(name, "Jo", 2);
    EXPECT_EQ(write_text(f, name, 41), 0);
    EXPECT_EQ(write_text(f, name, 0), 0);
    Bytes expected{0x02, 0x00, 0x01, 0x00, 0xFF, 0xCD, 0xAB, 'J', 'o'};
    expected.resize(expected.size() + 39, 0);
    EXPECT_EQ(contents(f), expected);
    std::fclose(f);
}

TEST(FieldWriters, FailuresAreReported) {
    testrun::ScratchDir dir;
    FILE* f = devices::open_full_device(dir.file("full"));
    if (!f) GTEST_SKIP() << "mknod not allowed";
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
    EXPECT_EQ(skip_blanks(blank), blank + 4);
    EXPECT_EQ(*skip_blanks(""), '\0');
}

// A scratch folder that is the working directory for the test's duration.
class FileNames : public testing::Test {
protected:
    std::string dir, old_cwd;
    void SetUp() override {
        char tmpl[] = "/tmp/qlx_names_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void touch(const std::string& name, size_t size = 3) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < size; ++i) std::fputc('z', f);
        std::fclose(f);
    }
};

TEST_F(FileNames, ResolvesByTheRule) {
    touch("PIC.rvn", 7);
    touch("PIC.QLX");   // the wrong case is not a default extension
    touch("DOT.kdl");
    touch("DOT.win");
    touch("exact");
    touch("a.qlx");
    touch("b.qlx");
    mkdir("sub", 0755);
    touch("sub/inner.jwb");
    mkdir("dd.d", 0755);
    touch("dd.d/pic.win");
    touch(".hidden.kdl");
    struct Case {
        const char* typed;
        int found;
        const char* result;
    };
    const Case cases[] = {
        {"PIC", 1, "PIC.rvn"},         // .qlx tried first, then .rvn
        {"DOT", 1, "DOT.kdl"},         // the first match in list order wins
        {"exact", 1, "exact"},         // an existing name is used as is
        {"NONE", 0, "NONE"},           // none of the five: the name as typed
        {"PIC.BAK", 0, "PIC.BAK"},     // a dot: no extension tried
        {"../x/PIC", 0, "../x/PIC"},   // tried with every extension, none there
        {"sub/inner", 1, "sub/inner.jwb"},
        {"dd.d/pic", 1, "dd.d/pic.win"},   // a dot of a folder part does not count
        {"./PIC", 1, "./PIC.rvn"},
        {"../sub/inner", 0, "../sub/inner"},
        {"dd.d/pic.x", 0, "dd.d/pic.x"},   // the last part has its own extension
        {".hidden", 1, ".hidden.kdl"},     // a leading dot does not start an extension
        {"*.qlx", 0, "*.qlx"},             // no wildcards, even when files match
        {"?.qlx", 0, "?.qlx"},
        {"pic", 0, "pic"},   // names are case-sensitive
    };
    for (const Case& c : cases) {
        std::string name = c.typed;
        EXPECT_EQ(resolve_file_name(name), c.found) << c.typed;
        EXPECT_EQ(name, c.result) << c.typed;
    }
    std::string name = "PIC";
    FileStatus status;
    ASSERT_EQ(resolve_file_name(name, &status), 1);
    EXPECT_EQ(status.size, 7u);
}

TEST_F(FileNames, LongNamesWork) {
    const std::string stem(200, 'n');
    touch(stem + ".win");
    std::string name = stem;
    EXPECT_EQ(resolve_file_name(name), 1);
    EXPECT_EQ(name, stem + ".win");
}
