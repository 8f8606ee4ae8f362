// convert_interchange_file: one named file converted by the interchange
// frame, its lines handed back instead of printed, worded and escaped as
// the programs print them, the output complete or absent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/interchange_frame.h"
#include "tests/support/run_program.h"

namespace {

void no_usage(FILE*) {}

const InterchangeProgram PNG_PROGRAM{
    .name = "topng",
    .print_usage = no_usage,
    .extension = ".png",
    .input = InputKind::png,
};

const std::string PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// A job that copies its input, reports two notices and, when asked, fails
// with a row on the standard output whose details are a sentence (a clause
// at the text's end) and a byte a terminal acts on (inside the text).
constexpr FailureText JOB_FAILS{"byte %s of it: %s", Channel::out};

InterchangeJob copying_job(bool fail, int& runs) {
    return [fail, &runs](FILE* in, FILE* out, JobReport& report) -> const FailureText* {
        ++runs;
        for (int c; (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
        report.notices = {"Image type 3 read as 2.", "IHDR\x1b kept"};
        if (!fail) return nullptr;
        report.details = {"\x1b", "Data ends early."};
        return &JOB_FAILS;
    };
}

}   // namespace

TEST(InterchangeOutcome, ASuccessCarriesTheNoticesAsClauses) {
    testrun::ScratchDir dir;
    dir.write("in.png", testrun::Bytes(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end()));
    int runs = 0;
    const InterchangeOutcome outcome =
        convert_interchange_file(PNG_PROGRAM, dir.file("in.png"), dir.file("out.x"), copying_job(false, runs));
    EXPECT_TRUE(outcome.converted);
    EXPECT_EQ(outcome.failure, "");
    const std::string shown = dir.file("in.png");
    EXPECT_EQ(outcome.notices,
              (std::vector<std::string>{shown + ": image type 3 read as 2", shown + ": IHDR\\x1b kept"}));
    EXPECT_EQ(dir.read("out.x").size(), PNG_SIGNATURE.size());
}

TEST(InterchangeOutcome, AJobsFailureIsWordedAsTheFramePrintsIt) {
    testrun::ScratchDir dir;
    dir.write("in.png", testrun::Bytes(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end()));
    int runs = 0;
    const InterchangeOutcome outcome =
        convert_interchange_file(PNG_PROGRAM, dir.file("in.png"), dir.file("out.x"), copying_job(true, runs));
    EXPECT_FALSE(outcome.converted);
    const std::string shown = dir.file("in.png");
    EXPECT_EQ(outcome.failure, shown + ": byte \\x1b of it: data ends early");
    EXPECT_EQ(outcome.failure_channel, Channel::out);
    EXPECT_EQ(outcome.notices.size(), 2u);
    EXPECT_FALSE(dir.exists("out.x"));
    EXPECT_TRUE(dir.list().size() == 1);   // no temporary left beside it
}

TEST(InterchangeOutcome, TheFramesFailuresComeBeforeTheJob) {
    struct Case {
        const char* what;
        const char* input;     // the input's name in the folder
        const char* output;    // the output's
        std::string failure;   // after the folder's path and "/"
    };
    const Case cases[] = {
        {"missing input", "none.png", "out.x", "none.png: No such file or directory"},
        {"folder input", "sub", "out.x", "sub: it is a folder"},
        {"other kind", "text.png", "out.x", "text.png: it is not a PNG file: it does not start with the PNG signature"},
        {"empty", "empty.png", "out.x", "empty.png: it is not a PNG file: it is empty"},
        {"output is input", "in.png", "in.png", "in.png: it is the input file"},
        {"output is folder", "in.png", "sub", "sub: it is a folder"},
        {"output's folder missing", "in.png", "none/out.x", "none/out.x: No such file or directory"},
        {"escaped name", "a\x1b.png", "out.x", "a\\x1b.png: No such file or directory"},
    };
    for (const Case& c : cases) {
        testrun::ScratchDir dir;
        dir.write("in.png", testrun::Bytes(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end()));
        dir.write("text.png", testrun::Bytes{'h', 'i'});
        dir.write("empty.png", {});
        mkdir(dir.file("sub").c_str(), 0755);
        int runs = 0;
        const InterchangeOutcome outcome =
            convert_interchange_file(PNG_PROGRAM, dir.file(c.input), dir.file(c.output), copying_job(false, runs));
        EXPECT_FALSE(outcome.converted) << c.what;
        EXPECT_EQ(outcome.failure, dir.path + "/" + c.failure) << c.what;
        EXPECT_EQ(outcome.failure_channel, Channel::err) << c.what;
        EXPECT_TRUE(outcome.notices.empty()) << c.what;
        EXPECT_EQ(runs, 0) << c.what;
        EXPECT_FALSE(dir.exists("out.x")) << c.what;
    }
}
