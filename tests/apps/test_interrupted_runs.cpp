// Interrupted and size-limited runs of the programs that write files: the
// unfinished output goes, the input and any older output stay byte for byte,
// and the exit status tells what happened.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/unfinished_outputs.h"
#include "tests/support/run_program.h"

namespace {

using outputtest::big_picture;
using outputtest::Bytes;
using outputtest::has_file_starting;

struct WriterCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* temp_prefix;   // the unfinished output's name starts with this
    const char* old_output;    // an older output of the same name, kept through a failure
    const char* result;        // the file a completed run changes or makes
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

const WriterCase WRITERS[] = {
    {"qlxpack", "qlxpack", {"b.qlx"}, "b.$$$", nullptr, "b.qlx"},
    {"qlxedit", "qlxedit", {"-noprompt", "-nostamp", "b.qlx"}, "b.$$$", nullptr, "b.qlx"},
    {"ZelTiff", "ZelTiff", {"b.qlx"}, ".b.tif.", "b.tif", "b.tif"},
};

// What a run that is not interrupted leaves in the file it changes or makes.
Bytes completed_result(const WriterCase& c, const Bytes& picture) {
    testrun::ScratchDir dir;
    dir.write("b.qlx", picture);
    const testrun::Result r = testrun::run(c.program, c.args, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return dir.read(c.result);
}

class Interrupted : public testing::TestWithParam<std::tuple<WriterCase, int>> {};

TEST_P(Interrupted, LeaveNothingHalfWritten) {
    const WriterCase& c = std::get<0>(GetParam());
    const int sig = std::get<1>(GetParam());
    const Bytes picture = big_picture();
    const Bytes old_output = {'o', 'l', 'd'};
    testrun::ScratchDir dir;
    dir.write("b.qlx", picture);
    if (c.old_output) dir.write(c.old_output, old_output);
    bool sent = false;
    const testrun::Result r = testrun::run(c.program, c.args, "", dir.path, 120, [&](int pid) {
        if (!sent && has_file_starting(dir, c.temp_prefix)) {
            kill(pid, sig);
            sent = true;
        }
    });
    ASSERT_TRUE(sent) << "the run ended before its output appeared";
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_FALSE(has_file_starting(dir, c.temp_prefix));
    // The signal normally lands while the output is written; one that lands
    // after its rename finds the complete result in place.  Never anything else.
    const Bytes before = c.old_output ? old_output : picture;
    const Bytes after = dir.read(c.result);
    if (after != before) {
        EXPECT_TRUE(after == completed_result(c, picture)) << "a half-written " << c.result;
    }
    if (c.old_output) {
        EXPECT_TRUE(dir.read("b.qlx") == picture);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Interrupted, testing::Combine(testing::ValuesIn(WRITERS), testing::Values(SIGINT, SIGTERM, SIGHUP)),
    [](const auto& p) {
        const int sig = std::get<1>(p.param);
        return std::string(std::get<0>(p.param).name) + (sig == SIGINT ? "Int" : sig == SIGTERM ? "Term" : "Hup");
    });

// A file-size limit makes the write fail like a full disk: the write error's
// message and status 1, instead of death by SIGXFSZ.
class SizeLimited : public testing::TestWithParam<WriterCase> {};

TEST_P(SizeLimited, FailsAsAWriteError) {
    const WriterCase& c = GetParam();
    const Bytes picture = big_picture();
    const Bytes old_output = {'o', 'l', 'd'};
    testrun::ScratchDir dir;
    dir.write("b.qlx", picture);
    if (c.old_output) dir.write(c.old_output, old_output);
    std::vector<std::string> args = {"-c", "ulimit -f 1400; exec \"$0\" \"$@\"", testrun::program_path(c.program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testrun::Result r = testrun::run("/bin/sh", args, "", dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("rror writing"), std::string::npos) << r.out;
    EXPECT_FALSE(has_file_starting(dir, c.temp_prefix));
    EXPECT_TRUE(dir.read("b.qlx") == picture);
    if (c.old_output) {
        EXPECT_TRUE(dir.read(c.old_output) == old_output);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SizeLimited, testing::ValuesIn(WRITERS),
                         [](const auto& p) { return std::string(p.param.name); });

}   // namespace
