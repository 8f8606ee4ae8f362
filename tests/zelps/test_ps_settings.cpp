// ZelPs settings: options and defaults, usage requests, values the document
// cannot use, page-size arithmetic and pass file names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/byte_files.h"
#include "tests/zelps/zelps_test_util.h"
#include "zelps/ps_settings.h"

namespace {

using zelps_test::USAGE;

// Everything one parse leaves behind, kept together so that a test can compare the settings, the
// usage stream and the error output of the same call.
struct Parsed {
    PsSettings settings;
    PsFailure status = PsFailure::ok;
    int index = 0;
    std::string usage;
    std::string messages;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "ZelPs");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    OptionParser parser;
    testing::internal::CaptureStderr();
    p.usage = written_text(
        [&](FILE* usage) { p.status = parse_ps_options(int(args.size()), argv.data(), parser, p.settings, usage); });
    p.messages = testing::internal::GetCapturedStderr();
    p.index = parser.index;
    return p;
}

TEST(ZelPsOptions, Defaults) {
    const Parsed p = parse({"pic.qlx"});
    const PsSettings& s = p.settings;
    EXPECT_EQ(p.status, PsFailure::ok);
    // argv[0] is the program name, so the index of the first argument that is no option is 1 here.
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(s.passes, 1);
    EXPECT_FALSE(s.printer_colours || s.negative || s.enhance || s.compressed || s.eps);
    EXPECT_TRUE(s.transform && s.title);
    EXPECT_EQ(s.brightness, 0);
    EXPECT_EQ(s.copies, 1);
    EXPECT_FLOAT_EQ(s.aspect, 1.0673f);
    EXPECT_EQ(s.x_origin, 0.0f);
    EXPECT_EQ(s.y_origin, 0.0f);
    EXPECT_FLOAT_EQ(s.x_width, 281.0831f);
    EXPECT_FLOAT_EQ(s.y_width, 281.0831f);
    EXPECT_FALSE(s.x_width_given || s.y_width_given);
    EXPECT_EQ(s.rotation, 0.0f);
    EXPECT_EQ(s.screen_angle, NO_SCREEN_ANGLE);
    EXPECT_EQ(s.screen_lines, -1);
    EXPECT_EQ(s.screen_procedure, 0);
    EXPECT_FALSE(s.have_output_name);
    EXPECT_EQ(p.usage, "");
}

TEST(ZelPsOptions, EveryOption) {
    // Seven flags share one argument, -c3 carries its value attached, and -7.9 is taken as the
    // value of -b although it begins with a dash. With the program name at 0, pic.qlx is argument
    // 27.
    const Parsed p = parse({"-eECPNnt", "-3", "-d", "-o",   "out/name", "-a", "2.5",     "-b", "-7.9", "-c3",
                            "-x",       "1",  "-y", "0.5",  "-X",       "4",  "-Y",      "3",  "-r",   "90",
                            "-A",       "30", "-L", "85.9", "-p",       "1",  "pic.qlx", "-4"});
    const PsSettings& s = p.settings;
    EXPECT_EQ(p.status, PsFailure::ok);
    EXPECT_EQ(p.index, 27);
    EXPECT_TRUE(s.eps && s.enhance && s.compressed && s.printer_colours && s.negative);
    EXPECT_FALSE(s.transform || s.title);
    EXPECT_EQ(s.passes, 3);   // the -4 after the file is no option
    EXPECT_TRUE(s.have_output_name);
    EXPECT_EQ(s.output_name, "out/name");
    EXPECT_FLOAT_EQ(s.aspect, 2.5f);
    // The fraction is cut towards zero: -7.9 gives -7, where rounding down would give -8. In the
    // same way 85.9 lines become 85.
    EXPECT_EQ(s.brightness, -7);
    EXPECT_EQ(s.copies, 3);
    // Positions and widths are given in inches and kept in points, 72 to the inch: 0.5 becomes 36
    // and 4 becomes 288.
    EXPECT_FLOAT_EQ(s.x_origin, 72.0f);
    EXPECT_FLOAT_EQ(s.y_origin, 36.0f);
    EXPECT_FLOAT_EQ(s.x_width, 288.0f);
    EXPECT_FLOAT_EQ(s.y_width, 216.0f);
    EXPECT_TRUE(s.x_width_given && s.y_width_given);
    EXPECT_FLOAT_EQ(s.rotation, 90.0f);
    EXPECT_FLOAT_EQ(s.screen_angle, 30.0f);
    EXPECT_EQ(s.screen_lines, 85);
    EXPECT_EQ(s.screen_procedure, 1);
    EXPECT_EQ(p.usage, "");
    EXPECT_EQ(p.messages, "");
}

TEST(ZelPsOptions, LaterPassCountWins) {
    EXPECT_EQ(parse({"-3", "-4", "p"}).settings.passes, 4);
    EXPECT_EQ(parse({"-43", "p"}).settings.passes, 3);
}

// -h, -s, -B and rejected letters print the usage lines, once each, and
// parsing goes on.
TEST(ZelPsOptions, UsageRequestsGoOn) {
    struct Case {
        std::vector<std::string> args;
        int usages;
        std::string messages;
    };
    // Each row also sets -N, so the check of negative shows that the other options of the run
    // still count. In -hsBN the three usage requests and the flag share one argument.
    const Case cases[] = {
        {{"-h", "-N", "p"}, 1, ""},
        {{"-s", "-N", "p"}, 1, ""},
        {{"-B", "-N", "p"}, 1, ""},
        {{"-hsBN", "p"}, 3, ""},
        {{"-q", "-N", "p"}, 1, "ZelPs: illegal option -- q\n"},
        {{"-N", "-c"}, 1, "ZelPs: option requires an argument -- c\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        std::string expected;
        for (int i = 0; i < c.usages; ++i) expected += USAGE;
        EXPECT_EQ(p.usage, expected) << c.args[0];
        EXPECT_EQ(p.messages, c.messages) << c.args[0];
        EXPECT_TRUE(p.settings.negative) << c.args[0];
        EXPECT_EQ(p.status, PsFailure::ok) << c.args[0];
    }
}

TEST(ZelPsOptions, ValuesTheDocumentCannotUse) {
    struct Case {
        std::vector<std::string> args;
        int letter;
        std::string text;
    };
    // 1e37 inches is a valid float, but times 72 it is 7.2e38, above the float limit of about
    // 3.4e38. In the last row -Y 2 is fine, so -x is the first bad value and the later -a 0 goes
    // unnamed.
    const Case cases[] = {
        {{"-a", "0", "p"}, 'a', "0"},
        {{"-a", "-1", "p"}, 'a', "-1"},
        {{"-a", "abc", "p"}, 'a', "abc"},
        {{"-X", "1e37", "p"}, 'X', "1e37"},
        {{"-y", "-1e37", "p"}, 'y', "-1e37"},
        {{"-X", "nan", "p"}, 'X', "nan"},
        {{"-Y", "0", "p"}, 'Y', "0"},
        {{"-X", "-2", "p"}, 'X', "-2"},
        {{"-Y", "2", "-x", "1e38", "-a", "0", "p"}, 'x', "1e38"},   // the first one is named
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, PsFailure::bad_value) << c.args[1];
        EXPECT_EQ(p.settings.bad_value.letter, c.letter) << c.args[1];
        EXPECT_EQ(p.settings.bad_value.text, c.text) << c.args[1];
    }
    // Each value is judged by itself: 1e30 inches is 7.2e31 points, which fits, and 0.001 is above
    // 0.
    EXPECT_EQ(parse({"-X", "1e30", "-a", "0.001", "p"}).status, PsFailure::ok);
    // a position may be 0 or below
    EXPECT_EQ(parse({"-x", "-1", "-y", "0", "p"}).status, PsFailure::ok);
}

TEST(ZelPsPageSize, MissingWidthFromTheProportions) {
    struct Case {
        const char* name;
        uint32_t width, height;
        float x_width, y_width;   // 0: not given
        double want_x, want_y;
    };
    // A derived height is width * (rows / columns) / aspect, and a derived width is the reverse.
    // For the square, 281.0831 / 1.0673 = 263.359; for only_y, 216 * 1.0673 = 230.537. With
    // neither given, the default width is the starting point; with both given, nothing is derived.
    const Case cases[] = {
        {"square", 512, 512, 0, 0, 281.083, 263.359},
        {"only_y", 512, 512, 0, 216, 230.537, 216},
        {"both", 512, 512, 288, 216, 288, 216},
        {"only_x", 640, 480, 144, 0, 144, 144 * 0.75 / 1.0673},
        {"tall_only_y", 300, 600, 0, 360, 180 * 1.0673, 360},
        {"wide_only_x", 65535, 1, 72, 0, 72, 72.0 / 65535 / 1.0673},
    };
    for (const Case& c : cases) {
        PsSettings s;
        // The flag, not the number, marks a width as given, so value and flag are set together. A
        // 0 in the table leaves the default and a clear flag.
        if (c.x_width > 0) s.x_width = c.x_width, s.x_width_given = true;
        if (c.y_width > 0) s.y_width = c.y_width, s.y_width_given = true;
        ASSERT_EQ(derive_page_size(s, c.width, c.height), PsFailure::ok) << c.name;
        EXPECT_NEAR(s.x_width, c.want_x, 5e-4) << c.name;
        EXPECT_NEAR(s.y_width, c.want_y, 5e-4) << c.name;
    }
    // as written with three decimals
    PsSettings s;
    s.y_width = 216;
    s.y_width_given = true;
    ASSERT_EQ(derive_page_size(s, 512, 512), PsFailure::ok);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(s.x_width));
    EXPECT_STREQ(text, "230.537");
}

TEST(ZelPsPageSize, RefusesPagesTooLargeToWrite) {
    PsSettings tall;
    // 3e38 itself fits a float; the height derived from it, about 65535 times as large, does not.
    tall.x_width = 3e38f;
    tall.x_width_given = true;
    EXPECT_EQ(derive_page_size(tall, 1, 65535), PsFailure::bad_page_size);
    PsSettings far;
    // Both numbers fit and so does the derived height of about 2.8e38, but the right edge at 6e38
    // overflows.
    far.x_origin = 3e38f;
    far.x_width = 3e38f;
    EXPECT_EQ(derive_page_size(far, 10, 10), PsFailure::bad_page_size);
    // A picture without columns has no proportions to derive a height from.
    PsSettings empty;
    EXPECT_EQ(derive_page_size(empty, 0, 10), PsFailure::bad_page_size);
}

TEST(ZelPsPassNames, ExtensionsAndBaseNames) {
    struct Case {
        int passes;
        bool printer, eps;
        std::vector<std::string> extensions;
    };
    // -e changes the extension of a single pass only, and the printer colours change the names
    // only when there are several passes.
    const Case cases[] = {
        {1, false, false, {".ps"}},
        {1, true, false, {".ps"}},
        {1, false, true, {".eps"}},
        {3, false, false, {".red", ".grn", ".blu"}},
        {4, false, true, {".red", ".grn", ".blu", ".wht"}},
        {4, true, false, {".cyn", ".mag", ".yel", ".blk"}},
    };
    for (const Case& c : cases) {
        PsSettings s;
        s.passes = c.passes;
        s.printer_colours = c.printer;
        s.eps = c.eps;
        for (int p = 0; p < c.passes; ++p) EXPECT_EQ(pass_extension(s, p), c.extensions[size_t(p)]) << c.passes << p;
    }
    // The name is cut at the first dot after its first character, so b.c.d becomes b while .hidden
    // keeps its leading dot. Dots in folder names do not count.
    const std::pair<const char*, const char*> names[] = {
        {"PIC.QLX", "PIC"},         {"pic", "pic"},     {"work.v2/pic.qlx", "work.v2/pic"},
        {".hidden.qlx", ".hidden"}, {"a/b.c.d", "a/b"},
    };
    PsSettings s;
    for (const auto& [input, base] : names) EXPECT_EQ(output_base_name(s, input), base) << input;
    // A name given with -o is used whole, its own dot included.
    s.have_output_name = true;
    s.output_name = "out.x";
    EXPECT_EQ(output_base_name(s, "PIC.QLX"), "out.x");
}

}   // namespace
