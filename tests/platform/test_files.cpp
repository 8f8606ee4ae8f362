// The status query and the in-place replacement of a file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "run_program.h"

TEST(FileStatusQuery, ExistenceSizeAndWildcards) {
    testrun::ScratchDir dir;
    dir.write("pic.qlx", testrun::Bytes(1234, 7));
    FileStatus st;
    EXPECT_EQ(file_status(dir.file("pic.qlx"), st), 0);
    EXPECT_TRUE(st.exists);
    EXPECT_TRUE(st.is_regular);
    EXPECT_EQ(st.size, 1234u);
    EXPECT_EQ(file_status(dir.file("nope.qlx"), st), -1);
    EXPECT_FALSE(st.exists);
    for (const char* wild : {"*.qlx", "pic.ql?", "p*"}) {
        EXPECT_EQ(file_status(dir.file(wild), st), -1) << wild;
        EXPECT_FALSE(st.exists);
    }
    EXPECT_EQ(file_status(dir.path, st), 0);   // a folder exists but is not a regular file
    EXPECT_FALSE(st.is_regular);
}

TEST(Replacement, TakesThePermissionBitsAndTheName) {
    testrun::ScratchDir dir;
    const std::string target = dir.file("pic.qlx"), temp = dir.file("pic.$$$");
    dir.write("pic.qlx", testrun::Bytes{1, 2, 3});
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    FileHolder out(std::fopen(temp.c_str(), "wb"));
    ASSERT_TRUE(out);
    std::fputs("new", out.get());
    ASSERT_EQ(replace_with_temporary(out, temp, target), 0);
    EXPECT_FALSE(out);
    EXPECT_EQ(dir.read("pic.qlx"), (testrun::Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(dir.exists("pic.$$$"));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Replacement, FailedRenameLeavesTheTargetAndNoTemporary) {
    testrun::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("target").c_str(), 0755), 0);   // a folder cannot be replaced by a file
    dir.write("target/keep", testrun::Bytes{9});
    const std::string temp = dir.file("tmp$$$");
    FileHolder out(std::fopen(temp.c_str(), "wb"));
    ASSERT_TRUE(out);
    std::fputs("data", out.get());
    EXPECT_EQ(replace_with_temporary(out, temp, dir.file("target")), -1);
    EXPECT_FALSE(dir.exists("tmp$$$"));
    EXPECT_EQ(dir.read("target/keep"), testrun::Bytes{9});
}

TEST(Replacement, DiscardRemovesTheTemporary) {
    testrun::ScratchDir dir;
    const std::string temp = dir.file("x.$$$");
    FileHolder out(std::fopen(temp.c_str(), "wb"));
    ASSERT_TRUE(out);
    discard_temporary(out, temp);
    EXPECT_FALSE(out);
    EXPECT_FALSE(dir.exists("x.$$$"));
}
