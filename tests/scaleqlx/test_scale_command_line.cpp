// The command line: the optional switch, the two names and how they are
// shown, and the four numbers taken only together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scaleqlx/scale_command_line.h"

namespace {

// Checks parse_command_line on its own, with no picture opened: a table of argument lists is run
// through one parameterised test. LineCase holds the arguments after the program name and the
// values expected back, CommandLine hands a row to Parse, and Parse compares the filled
// ScaleRequest with it. A row that expects a failure stops after the result code. PrintTo and the
// name lambda label a row by its name in the test report.
constexpr ScaleFailure OK = ScaleFailure::ok;

struct LineCase {
    const char* name;
    std::vector<const char*> args;
    // A row with arguments alone expects the usage failure, so the rows with too few file names
    // can leave out the rest.
    ScaleFailure result = ScaleFailure::usage;
    bool compress = false, uncompress = false;
    std::string input = "", input_shown = "", output = "";
    int32_t left = 0, top = 0, width = 0, height = 0;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, Parse) {
    const LineCase& c = GetParam();
    std::vector<const char*> argv = {"scaleqlx"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ScaleRequest r;
    ASSERT_EQ(parse_command_line(int(argv.size()), argv.data(), r), c.result);
    // After a failure the contents of the request are not part of what is tested.
    if (c.result != ScaleFailure::ok) return;
    EXPECT_EQ(r.compress, c.compress);
    EXPECT_EQ(r.uncompress, c.uncompress);
    EXPECT_EQ(r.input_name, c.input);
    EXPECT_EQ(r.input_shown, c.input_shown);
    EXPECT_EQ(r.output_name, c.output);
    // The output name is shown as typed, so it needs no expected field of its own. The input does:
    // a first argument a.qlx is shown as A.QLX, while one after a switch keeps its case.
    EXPECT_EQ(r.output_shown, c.output);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
}

// Numbers are read as decimal, with a plus sign or a leading space allowed, so 0200 gives 200.
// Three numbers count as none and leave zeros; a fifth is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        LineCase{"none", {}}, LineCase{"oneName", {"a.qlx"}}, LineCase{"switchAndOneName", {"/c", "a.qlx"}},
        LineCase{"names", {"a.qlx", "b.qlx"}, OK, false, false, "a.qlx", "A.QLX", "b.qlx", 0, 0, 0, 0},
        LineCase{"compress", {"/c", "a.qlx", "b.qlx"}, OK, true, false, "a.qlx", "a.qlx", "b.qlx", 0, 0, 0, 0},
        LineCase{"compressWord", {"/Compress", "a", "b"}, OK, true, false, "a", "a", "b", 0, 0, 0, 0},
        LineCase{"uncompress", {"/U", "a", "B"}, OK, false, true, "a", "a", "B", 0, 0, 0, 0},
        LineCase{"otherSlashWordIsAName", {"/x", "b"}, OK, false, false, "/x", "/X", "b", 0, 0, 0, 0},
        // A path with a further slash is a file name, not a switch.
        LineCase{
            "pathIsAName", {"/usr/pic.qlx", "b"}, OK, false, false, "/usr/pic.qlx", "/USR/PIC.QLX", "b", 0, 0, 0, 0},
        LineCase{"pathAfterSwitch",
                 {"/c", "/cd/pic.qlx", "b"},
                 OK,
                 true,
                 false,
                 "/cd/pic.qlx",
                 "/cd/pic.qlx",
                 "b",
                 0,
                 0,
                 0,
                 0},
        LineCase{
            "fourNumbers", {"a", "b", "+3", " 4", "65535", "0200"}, OK, false, false, "a", "A", "b", 3, 4, 65535, 200},
        LineCase{"threeNumbersGiveZeros", {"/u", "a", "b", "1", "2", "3"}, OK, false, true, "a", "a", "b", 0, 0, 0, 0},
        LineCase{
            "extraArgumentsIgnored", {"a", "b", "1", "2", "3", "4", "5"}, OK, false, false, "a", "A", "b", 1, 2, 3, 4},
        // a bad number is refused even when the picture would be asked for
        LineCase{"numberOutOfRange", {"a", "b", "1", "2", "65536", "0"}, ScaleFailure::bad_number}),
    [](const auto& p) { return std::string(p.param.name); });

}   // namespace
