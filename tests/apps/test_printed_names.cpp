// File names in the programs' messages: a name holding a terminal escape,
// line and tab controls, a backslash and a byte that is no UTF-8 is shown
// escaped, whichever program prints it and whatever went wrong.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/gravod/driver_fixture.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

// Runs each listed program with one awkward file name and checks that its messages show the name
// escaped, not raw. A table row gives the program, its arguments and what lies under the name
// beforehand; the parameterised test prepares a scratch folder, puts the real name into the
// arguments and judges exit status and output together. One resident driver is started before the
// first row and shared by them all. A separate test at the end hands the name over in an
// environment variable instead.
const std::string NAME = "pic\x1b[31m\nred\tx\\y\xff";
// Control bytes and the invalid byte become \x and two lower-case hex digits, and the backslash is
// doubled so that it cannot pass for the start of such an escape. In the upper-cased variant
// below, the x and the hex digits stay lower case, so it matches only when upper-casing comes
// before escaping.
const std::string SHOWN = "pic\\x1b[31m\\x0ared\\x09x\\\\y\\xff";
// Names that the messages show upper-cased, as the programs test them.
const std::string SHOWN_UPPER = "PIC\\x1b[31M\\x0aRED\\x09X\\\\Y\\xff";

// What the scratch folder holds under NAME before the run.
enum class Setup { nothing, short_file, folder, picture };

struct NameCase {
    const char* what;
    const char* program;
    std::vector<std::string> args;   // "@" stands for NAME, "nodir/@" for NAME in a missing folder
    Setup setup;
    // Searched for as a substring, so a row may stop before a part that varies, such as a system
    // error text.
    std::string expected;   // a message line (part) with the name escaped
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

// Built from the strings above, which must stay defined earlier: globals of one file are
// initialised in order. No setup creates nodir, so opening or creating a file in it fails.
const NameCase CASES[] = {
    {"qlxedit missing", "qlxedit", {"@"}, Setup::nothing, "Unable to open image file " + SHOWN + "\n"},
    {"qlxedit short file", "qlxedit", {"@"}, Setup::short_file, "Editing QLX File: " + SHOWN + "\n"},
    {"qlxedit folder", "qlxedit", {"@"}, Setup::folder, "Unable to read image file " + SHOWN + "\n"},
    {"qlxpack missing", "qlxpack", {"@"}, Setup::nothing, "Unable to open image file " + SHOWN + "\n"},
    {"qlxpack folder", "qlxpack", {"@"}, Setup::folder, "\n" + SHOWN + " is not a regular file.\n"},
    {"qlxinfo missing", "qlxinfo", {"@"}, Setup::nothing, "Unable to open image file " + SHOWN + "\n"},
    {"qlxinfo short file", "qlxinfo", {"@"}, Setup::short_file, SHOWN + " is not a QLX file: "},
    {"qlxinfo folder", "qlxinfo", {"@"}, Setup::folder, "Unable to read image file " + SHOWN + "\n"},
    {"qlxinfo report heading", "qlxinfo", {"@", "nodir/@"}, Setup::picture, SHOWN + ": "},
    {"qlxinfo -json short file", "qlxinfo", {"-json", "@"}, Setup::short_file, SHOWN + " is not a QLX file: "},
    {"ZelTiff missing", "ZelTiff", {"@"}, Setup::nothing, "Bad file name: " + SHOWN + "\n"},
    {"ZelTiff output",
     "ZelTiff",
     {"-o", "nodir/@", "@"},
     Setup::picture,
     "Bad output file name: nodir/" + SHOWN + ".tif\n"},
    {"ZelTiff option value", "ZelTiff", {"-g", "@", "@"}, Setup::picture, "Bad gamma value: " + SHOWN + "\n"},
    {"ZelPs folder", "ZelPs", {"@"}, Setup::folder, "Bad file name: " + SHOWN + "\n"},
    {"ZelPs option value", "ZelPs", {"-a", "0" + NAME, "@"}, Setup::picture, "Bad value for -a: 0" + SHOWN + "\n"},
    {"scaleqlx missing",
     "scaleqlx",
     {"@", "out.qlx", "0", "0", "4", "4"},
     Setup::nothing,
     "Can not open " + SHOWN_UPPER + "\n"},
    {"scaleqlx output",
     "scaleqlx",
     {"/u", "@", "nodir/@", "0", "0", "4", "4"},
     Setup::picture,
     "Can not create nodir/" + SHOWN + "\n"},
    {"scaleqlx over its input",
     "scaleqlx",
     {"/u", "@", "@", "0", "0", "4", "4"},
     Setup::picture,
     "Can not write " + SHOWN + " over its own input\n"},
    {"qlx2gif missing", "qlx2gif", {"@", "out.gif"}, Setup::nothing, "Can not open " + SHOWN_UPPER + "\n"},
    {"qlx2gif output",
     "qlx2gif",
     {"/d", "@", "nodir/@"},
     Setup::picture,
     "Unable to create NODIR/" + SHOWN_UPPER + "\n"},
    {"Kamvio missing", "Kamvio", {"@"}, Setup::nothing, "Unable to open image file " + SHOWN},
    {"Kamvio folder",
     "Kamvio",
     {"@"},
     Setup::folder,
     "Image File: " + SHOWN + "\nUnable to open image file " + SHOWN + "\n"},
    {"gravod log",
     "gravod",
     {"--foreground", "--log", "nodir/@"},
     Setup::nothing,
     "gravod: cannot open log file nodir/" + SHOWN + ": "},
    {"gravod snapshot", "gravod", {"--snapshot", "nodir/@"}, Setup::nothing, "/nodir/" + SHOWN + ": "},
    {"gravod unknown argument", "gravod", {"@"}, Setup::nothing, "gravod: unknown argument " + SHOWN + "\n"},
};

// Replaces whole arguments only. A name joined to other text, as in "0" + NAME, has to be written
// out in the table.
std::string with_name(const std::string& arg) {
    if (arg == "@") return NAME;
    if (arg == "nodir/@") return "nodir/" + NAME;
    return arg;
}

// The first byte a terminal could act on (a C0 control other than the line
// end, DEL, or a byte of no UTF-8 character), or -1.
int first_raw_control(const std::string& text) {
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as controls below
        // 0x20; the cast keeps valid UTF-8 text from being reported.
        const unsigned char c = static_cast<unsigned char>(ch);
        // A raw line end from the name passes here, since messages hold line ends of their own;
        // the search for the escaped name catches that one. Tabs are reported wherever they come
        // from.
        if ((c < 0x20 && c != '\n') || c == 0x7f || c == 0xff) return c;
    }
    return -1;
}

class PrintedNames : public testing::TestWithParam<NameCase> {
protected:
    static void SetUpTestSuite() {
        // Static and made once for the suite, because googletest builds a new fixture object for
        // every row.
        driver = new drivertest::ResidentDriver;
        ASSERT_EQ(driver->start().status, 0);
    }
    static void TearDownTestSuite() {
        delete driver;
        driver = nullptr;
    }
    static drivertest::ResidentDriver* driver;
};

drivertest::ResidentDriver* PrintedNames::driver = nullptr;

TEST_P(PrintedNames, AreShownEscaped) {
    const NameCase& c = GetParam();
    testrun::ScratchDir dir;
    switch (c.setup) {
        case Setup::nothing:
            break;
        case Setup::short_file:
            dir.write(NAME, {'a', 'b', 'c', 'd', 'e'});
            break;
        case Setup::folder:
            ASSERT_EQ(mkdir(dir.file(NAME).c_str(), 0755), 0);
            break;
        case Setup::picture:
            // A picture the program can read lets it get past its input to the output name or
            // option value under test.
            dir.write(NAME, fixture::build(fixture::make_image(1, 8, 8, 8)));
            break;
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_name(a));
    const testrun::Result r = testrun::run(c.program, args, "", dir.path, 30);
    // Joined so that a row need not say which stream carries its message.
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 1) << all;
    EXPECT_EQ(first_raw_control(all), -1) << all;
    // Needed beside the check for raw bytes, which a program that left the name out altogether
    // would also pass.
    EXPECT_NE(all.find(c.expected), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Programs, PrintedNames, testing::ValuesIn(CASES));

// The driver's runtime folder comes from the environment and is shown
// escaped as well.
TEST(PrintedNamesRuntimeFolder, IsShownEscaped) {
    testrun::ScratchDir dir;
    // A plain file stands where the driver expects its runtime folder, which provokes the message.
    dir.write(NAME, {'x'});
    char gravod[PATH_MAX];
    // Here env starts the driver, so its path is resolved beforehand; an absolute path holds
    // whatever folder env runs in.
    ASSERT_NE(realpath(testrun::program_path("gravod").c_str(), gravod), nullptr);
    const testrun::Result r =
        testrun::run("/usr/bin/env", {"GRAVO_RUNTIME_DIR=" + dir.file(NAME), gravod, "--foreground"}, "", dir.path, 30);
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 1) << all;
    EXPECT_EQ(first_raw_control(all), -1) << all;
    EXPECT_NE(all.find(dir.path + "/" + SHOWN + " is not a folder\n"), std::string::npos) << all;
}

}   // namespace
