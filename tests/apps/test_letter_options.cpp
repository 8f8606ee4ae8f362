// The converters' option parser, option values and output base names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/letter_options.h"

namespace {

// One parser run flattened to plain values, so a table row can hold the expected outcome. The
// letters stand in the order the parser returned them, and a rejected letter shows as '?'.
struct Parsed {
    std::string seen;   // letters with their values, e.g. "b=20 E ?"
    int index = 0;      // first file argument
    std::string messages;
};

// The arguments come by value because argv needs writable pointers into strings that live until
// the loop ends. A colon in the letters marks the option before it as taking a value, so g, b and
// o do and E does not.
Parsed parse(std::vector<std::string> args, const char* letters = "Eg:Nb:o:mhd34P") {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null follows the C convention for argv and is not counted: the parser gets
    // args.size(), one less than argv.size().
    argv.push_back(nullptr);
    OptionParser parser;
    Parsed p;
    testing::internal::CaptureStderr();
    int c;
    while ((c = get_option(parser, int(args.size()), argv.data(), letters)) != -1) {
        if (!p.seen.empty()) p.seen += ' ';
        p.seen += char(c);
        // The value is null for an option without one, and a null pointer must not be appended to
        // a string.
        if (parser.value) p.seen += std::string("=") + parser.value;
    }
    p.messages = testing::internal::GetCapturedStderr();
    // Read only after the loop, when it has settled on the first file: "-b", "20", "pic" gives 3.
    // A "--" is stepped over, while a lone "-" is left in place as a file.
    p.index = parser.index;
    return p;
}

}   // namespace

TEST(ZelOptionParser, Cases) {
    struct Case {
        std::vector<std::string> args;
        std::string seen;
        int index;
        std::string messages;
    };
    const Case cases[] = {
        {{"ZelTiff", "-b20", "pic"}, "b=20", 2, ""},
        {{"ZelTiff", "-b", "20", "pic"}, "b=20", 3, ""},
        {{"ZelTiff", "-b", "-7.9", "pic"}, "b=-7.9", 3, ""},
        {{"ZelTiff", "-EN", "pic"}, "E N", 2, ""},
        {{"ZelTiff", "-Eb5", "-N", "pic"}, "E b=5 N", 3, ""},
        {{"ZelTiff", "-o", "-N", "pic"}, "o=-N", 3, ""},   // a value may begin with '-'
        {{"ZelTiff", "-x", "pic"}, "?", 2, "ZelTiff: illegal option -- x\n"},
        {{"./bin/ZelTiff", "-ExN", "pic"}, "E ? N", 2, "./bin/ZelTiff: illegal option -- x\n"},
        {{"ZelTiff", "-:", "pic"}, "?", 2, "ZelTiff: illegal option -- :\n"},
        // letters and names that would drive the terminal are shown escaped
        {{"ZelTiff", "-\x1b", "pic"}, "?", 2, "ZelTiff: illegal option -- \\x1b\n"},
        {{"ZelTiff", "-N\x9b", "pic"}, "N ?", 2, "ZelTiff: illegal option -- \\x9b\n"},
        {{"ZelTiff", "-\xc3\xa9", "pic"},
         "? ?",
         2,
         "ZelTiff: illegal option -- \\xc3\nZelTiff: illegal option -- \\xa9\n"},
        {{"Zel\x1b]0;t\x07", "-x", "pic"}, "?", 2, "Zel\\x1b]0;t\\x07: illegal option -- x\n"},
        {{"ZelTiff", "-N", "-g"}, "N ?", 3, "ZelTiff: option requires an argument -- g\n"},
        {{"ZelTiff", "-Ng"}, "N ?", 2, "ZelTiff: option requires an argument -- g\n"},
        {{"ZelTiff", "--", "-N"}, "", 2, ""},
        {{"ZelTiff", "-", "-N"}, "", 1, ""},
        {{"ZelTiff", "pic", "-N"}, "", 1, ""},   // options stop at the file
        {{"ZelTiff"}, "", 1, ""},
        {{"ZelTiff", "-d", "-3", "-4", "-P", "-m", "-h"}, "d 3 4 P m h", 7, ""},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        // The row with the program name alone has no args[1], hence the size check.
        std::string where = c.args.size() > 1 ? c.args[1] : "(none)";
        EXPECT_EQ(p.seen, c.seen) << where;
        EXPECT_EQ(p.index, c.index) << where;
        EXPECT_EQ(p.messages, c.messages) << where;
    }
}

// With a count of 0 even argv[0] is null, so the parser must end before it looks at a program
// name.
TEST(ZelOptionParser, EmptyArgumentVectorEndsAtOnce) {
    OptionParser parser;
    char* argv[] = {nullptr};
    EXPECT_EQ(get_option(parser, 0, argv, "E"), -1);
}

// The number at the front of the text counts and the rest is ignored, so "  12abc" gives 12.
// Values outside -32768 to 32767 stop at the nearer limit, and text without a number gives 0.
TEST(ZelOptionValues, ShortsTruncateTowardZeroAndSaturate) {
    const std::pair<const char*, int> cases[] = {
        {"20", 20},     {"-7.9", -7},     {"7.9", 7}, {"  12abc", 12}, {"abc", 0},  {"", 0},
        {"1e9", 32767}, {"-1e9", -32768}, {"nan", 0}, {"inf", 32767},  {"-0.5", 0},
    };
    for (auto [text, value] : cases) EXPECT_EQ(option_short(text), value) << text;
}

// 1e300 does not fit a float; the expected 3.0e38 is finite, just under the largest float.
TEST(ZelOptionValues, Floats) {
    EXPECT_FLOAT_EQ(option_float("2"), 2.0f);
    EXPECT_FLOAT_EQ(option_float("0.45"), 0.45f);
    EXPECT_FLOAT_EQ(option_float("junk"), 0.0f);
    EXPECT_FLOAT_EQ(option_float("nan"), 0.0f);
    EXPECT_FLOAT_EQ(option_float("1e300"), 3.0e38f);
}

// The search for the dot begins after the last slash and passes over a leading dot: "dir.v2/pic"
// stays whole and ".hidden.qlx" keeps ".hidden".
TEST(ZelBaseName, CutAtTheFirstDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"PIC.QLX", "PIC"},
        {"PIC", "PIC"},
        {"pic.v2.qlx", "pic"},
        {"C:\\WORK.V2\\PIC.QLX", "C:\\WORK"},   // backslashes are name characters here
        {"./pic.qlx", "./pic"},
        {"../pictures.old/pic.qlx", "../pictures.old/pic"},
        {"dir.v2/pic", "dir.v2/pic"},
        {".hidden.qlx", ".hidden"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(picture_base_name(in), out) << in;
}
