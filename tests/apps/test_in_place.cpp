// The in-place loop's rewrite from the inside: while the copy is written the
// run holds the temporary file's lock, so that a second run on the same file
// is told the file is in use rather than that a killed run left the copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "apps/in_place.h"
#include "tests/support/run_program.h"

namespace {

// The file opened as open_image_file leaves it for the rewrite.
void open_for_rewrite(ImageFile& file, const std::string& name) {
    file.typed = name;
    file.name = name;
    file.in.f = std::fopen(name.c_str(), "rb");
    ASSERT_TRUE(file.in) << name;
    ASSERT_EQ(file_state(file.in.get(), file.opened), 0);
}

TEST(InPlaceRewrite, HoldsTheTemporaryFilesLockWhileWriting) {
    testrun::ScratchDir dir;
    const std::string name = dir.file("b.qlx");
    dir.write("b.qlx", {'o', 'l', 'd'});
    ImageFile file;
    open_for_rewrite(file, name);
    bool written = false;
    const InPlaceFailure result = replace_in_place(file, [&](FILE* in, FILE* out) {
        written = true;
        EXPECT_EQ(file.temp_name, dir.file("b.$$$"));
        EXPECT_TRUE(temporary_file_locked(file.temp_name)) << "the copy is written without its lock";
        // a second run on the file meanwhile finds the name taken and locked
        ImageFile second;
        open_for_rewrite(second, name);
        const InPlaceFailure other = replace_in_place(second, [](FILE*, FILE*) { return true; });
        EXPECT_EQ(other, InPlaceFailure::in_use);
        return in != nullptr && std::fputs("new", out) >= 0;
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(result, InPlaceFailure::ok);
    EXPECT_EQ(dir.read("b.qlx"), (testrun::Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"b.qlx"});
}

}   // namespace
