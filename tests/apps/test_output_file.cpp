// Output files that are complete or absent: the temporary name beside the
// target, the rename, permission bits, and failures that keep an older file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "output_file.h"
#include "run_program.h"

namespace {

using testrun::Bytes;

TEST(OutputFile, WrittenBesideItsTargetAndRenamedWhenDone) {
    testrun::ScratchDir dir;
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("pic.tif")), 0);
    EXPECT_EQ(out.temp_name.rfind(dir.path + "/.pic.tif.", 0), 0u) << out.temp_name;
    FILE* f = output_stream(out);
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    EXPECT_FALSE(dir.exists("pic.tif"));   // nothing under the name until it is complete
    ASSERT_EQ(output_commit(out), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.tif"});
    EXPECT_TRUE(dir.read("pic.tif") == (Bytes{'d', 'a', 't', 'a'}));
    struct stat st;
    ASSERT_EQ(stat(dir.file("pic.tif").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionBits) {
    testrun::ScratchDir dir;
    dir.write("old.ps", Bytes{'o'});
    chmod(dir.file("old.ps").c_str(), 0640);
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("old.ps")), 0);
    ASSERT_EQ(write(out.fd, "new", 3), 3);
    ASSERT_EQ(output_commit(out), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("old.ps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(dir.read("old.ps") == (Bytes{'n', 'e', 'w'}));
}

TEST(OutputFile, DiscardingKeepsTheOlderFileAndLeavesNoTemporary) {
    testrun::ScratchDir dir;
    dir.write("keep.gif", Bytes{'k'});
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("keep.gif")), 0);
    std::fputs("half", output_stream(out));
    output_discard(out);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"keep.gif"});
    EXPECT_TRUE(dir.read("keep.gif") == (Bytes{'k'}));
}

TEST(OutputFile, AFailedRenameRemovesTheTemporary) {
    testrun::ScratchDir dir;
    mkdir(dir.file("taken").c_str(), 0755);   // a folder of that name cannot be replaced by a file
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("taken")), 0);
    EXPECT_EQ(output_commit(out), -1);
    EXPECT_TRUE(dir.list().empty());
}

TEST(OutputFile, AMissingFolderFailsAtOnce) {
    testrun::ScratchDir dir;
    OutputFile out;
    EXPECT_EQ(output_create(out, dir.file("no/such/pic.tif")), -1);
    EXPECT_EQ(out.fd, -1);
}

TEST(OutputFile, NamesFileSeesTheSameFileUnderAnotherName) {
    testrun::ScratchDir dir;
    dir.write("in.qlx", Bytes{1});
    ASSERT_EQ(symlink("in.qlx", dir.file("alias").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("in.qlx").c_str(), &st), 0);
    EXPECT_TRUE(names_file(dir.file("alias"), st));
    EXPECT_TRUE(names_file(dir.file("in.qlx"), st));
    EXPECT_FALSE(names_file(dir.file("other"), st));
}

}   // namespace
