// The opening of a picture read more than once: only what is a regular file
// (links followed) is opened; a FIFO must be refused before an open that
// would wait for a writer.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "apps/stream_buffer.h"
#include "convert/picture_file.h"
#include "tests/support/run_program.h"

namespace {

struct OpenCase {
    const char* name;   // in the scratch folder, made by the fixture below
    PictureFailure expected;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class PictureFileOpening : public testing::TestWithParam<OpenCase> {
protected:
    testrun::ScratchDir dir;
    void SetUp() override {
        dir.write("pic.qlx", {1, 2, 3});
        ASSERT_EQ(symlink("pic.qlx", dir.file("link.qlx").c_str()), 0);
        ASSERT_EQ(symlink("missing.qlx", dir.file("dangling.qlx").c_str()), 0);
        ASSERT_EQ(mkfifo(dir.file("pipe.qlx").c_str(), 0644), 0);
        ASSERT_EQ(mkdir(dir.file("folder.qlx").c_str(), 0755), 0);
    }
};

}   // namespace

TEST_P(PictureFileOpening, OnlyRegularFilesOpen) {
    const OpenCase& c = GetParam();
    PictureFile picture;
    ASSERT_EQ(open_picture_file(dir.file(c.name), picture), c.expected);
    if (c.expected != PictureFailure::ok) return;
    // the status is the open file's, so an output naming it is recognised
    struct stat target {};
    ASSERT_EQ(stat(dir.file("pic.qlx").c_str(), &target), 0);
    EXPECT_EQ(picture.status.st_ino, target.st_ino);
    EXPECT_EQ(picture.buffer.size(), STREAM_BUFFER_SIZE);
    EXPECT_EQ(std::fgetc(picture.file.get()), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFileOpening,
                         testing::Values(OpenCase{"pic.qlx", PictureFailure::ok},
                                         OpenCase{"link.qlx", PictureFailure::ok},
                                         OpenCase{"missing.qlx", PictureFailure::cannot_open},
                                         OpenCase{"dangling.qlx", PictureFailure::cannot_open},
                                         OpenCase{"pipe.qlx", PictureFailure::cannot_open},
                                         OpenCase{"folder.qlx", PictureFailure::cannot_open}));

TEST(PictureFile, ReopeningReplacesTheEarlierFileAndNoBufferKeepsTheStandardOne) {
    testrun::ScratchDir dir;
    dir.write("a.qlx", {'a'});
    dir.write("b.qlx", {'b'});
    PictureFile picture;
    ASSERT_EQ(open_picture_file(dir.file("a.qlx"), picture), PictureFailure::ok);
    ASSERT_EQ(open_picture_file(dir.file("b.qlx"), picture, 0), PictureFailure::ok);
    EXPECT_TRUE(picture.buffer.empty());
    EXPECT_EQ(std::fgetc(picture.file.get()), 'b');
}
