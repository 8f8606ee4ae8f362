// Every program's manual page formats without a warning and documents what
// the program offers; every program answers --help and --version.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/man/man_test_support.h"
#include "tests/support/device_outputs.h"
#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using mantest::Program;
using mantest::quoted;

class ManualPage : public testing::TestWithParam<Program> {};

TEST_P(ManualPage, FormatsWithoutWarnings) {
    REQUIRE_PEER_TOOL("groff");
    const std::string page = mantest::page_path(GetParam().name);
    ASSERT_FALSE(testrun::read_file(page).empty()) << "no manual page " << page;
    int status = -1;
    EXPECT_EQ(peers::shell("groff -man -ww -z " + quoted(page) + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    // as man shows it on an 80-column terminal
    if (peers::have_tool("man") || peers::peers_required()) {
        EXPECT_EQ(peers::shell("MANWIDTH=80 man --warnings=w -l " + quoted(page) + " 2>&1 >/dev/null", &status), "");
        EXPECT_EQ(status, 0);
    }
}

TEST_P(ManualPage, HasTheSectionsOfAManualPage) {
    REQUIRE_PEER_TOOL("groff");
    const std::string& name = GetParam().name;
    const std::string text = mantest::rendered_page(mantest::page_path(name));
    // the NAME line names the program exactly, as the file does
    EXPECT_NE(text.find("NAME " + name + " - "), std::string::npos) << text.substr(0, 200);
    for (const char* section :
         {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "DIAGNOSTICS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_NE(text.find(std::string(" ") + section + " "), std::string::npos) << "no section " << section;
    // the footer carries the suite's version, so a page left behind by a new version shows
    EXPECT_NE(text.find("QLX image suite " QLX_VERSION), std::string::npos);
}

// Every option that the usage text names is described on the page.
TEST_P(ManualPage, DocumentsEveryOptionOfTheUsageText) {
    REQUIRE_PEER_TOOL("groff");
    const std::string& name = GetParam().name;
    testrun::ScratchDir dir;
    const testrun::Result help = testrun::run(name, {"--help"}, "", dir.path);
    ASSERT_EQ(help.status, 0);
    const std::string text = " " + mantest::rendered_page(mantest::page_path(name)) + " ";
    // -word, --word, -x and the scaler's /c style switches
    const std::regex option(R"((?:^|[\s\[|(])((?:--?|/)[A-Za-z0-9][A-Za-z0-9-]*)(?=[\s\]|,=.)]|$))");
    std::set<std::string> options;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
        options.insert((*it)[1].str());
    for (const std::string& o : options) {
        const std::regex on_page("[\\s\\[|(,]" + std::regex_replace(o, std::regex("[-/]"), "\\$&") + "[\\s\\]|,.)]");
        EXPECT_TRUE(std::regex_search(text, on_page)) << name << ": the page does not describe " << o;
    }
}

// Each page leaves the shared conventions to qlx(7) and says so.
TEST_P(ManualPage, RefersToTheConventionsPage) {
    REQUIRE_PEER_TOOL("groff");
    const std::string text = mantest::rendered_page(mantest::page_path(GetParam().name));
    const size_t see_also = text.find(" SEE ALSO ");
    ASSERT_NE(see_also, std::string::npos);
    EXPECT_NE(text.find("qlx(7)", see_also), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, testing::ValuesIn(mantest::programs()),
                         [](const auto& p) { return p.param.name; });

// The conventions page formats cleanly, carries the suite's version, and
// names every program, so a new program is not left out of it.
TEST(ConventionsPage, FormatsWithoutWarningsAndNamesEveryProgram) {
    REQUIRE_PEER_TOOL("groff");
    const std::string page = mantest::conventions_page_path();
    int status = -1;
    EXPECT_EQ(peers::shell("groff -man -ww -z " + quoted(page) + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    const std::string text = mantest::rendered_page(page);
    EXPECT_NE(text.find("NAME qlx - "), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("QLX image suite " QLX_VERSION), std::string::npos);
    for (const Program& p : mantest::programs())
        EXPECT_NE(text.find(" " + p.name + "(1)"), std::string::npos) << "qlx(7) does not name " << p.name;
}

// The interchange programs print every message as a clause after
// "PROGRAM: NAME: ", with no closing period: the texts their pages quote
// read the same way (an ellipsis standing for the rest aside).
TEST(InterchangePages, QuotedMessagesHaveNoClosingPeriod) {
    REQUIRE_PEER_TOOL("groff");
    for (const char* name : {"qlx2png", "png2qlx", "qlxtopam", "pamtoqlx"}) {
        SCOPED_TRACE(name);
        const std::string text = mantest::rendered_page(mantest::page_path(name));
        const size_t from = text.find(" DIAGNOSTICS "), to = text.find(" EXIT STATUS ");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        const std::string diagnostics = text.substr(from, to - from);
        size_t quotes = 0;
        for (size_t at = diagnostics.find('"'); at != std::string::npos; at = diagnostics.find('"', at + 1)) {
            const bool ellipsis = at >= 3 && diagnostics.compare(at - 3, 3, "...") == 0;   // "left out ..."
            if (++quotes % 2 == 0 && at > 0 && diagnostics[at - 1] == '.' && !ellipsis)
                ADD_FAILURE() << "a quoted message ends with a period: "
                              << diagnostics.substr(diagnostics.rfind('"', at - 1),
                                                    at + 1 - diagnostics.rfind('"', at - 1));
        }
        EXPECT_EQ(quotes % 2, 0u);
    }
}

// How each program shows its usage text after a wrong command line; --help
// shows the same text on the standard output.
struct WrongCommandLine {
    std::vector<std::string> args;
    bool on_standard_error;   // else on the standard output
};

const std::map<std::string, WrongCommandLine> WRONG_COMMAND_LINES = {
    {"qlxedit", {{"-bogus"}, false}},  {"qlxpack", {{"-bogus"}, false}},
    {"ZelTiff", {{}, false}},          {"ZelPs", {{"-Z", "pic.qlx"}, false}},
    {"scaleqlx", {{"in.qlx"}, false}}, {"qlx2gif", {{"in.qlx"}, false}},
    {"gravod", {{"--bogus"}, true}},   {"qlxinfo", {{"-bogus"}, true}},
    {"qlxtopam", {{"-bogus"}, true}},  {"pamtoqlx", {{"-bogus"}, true}},
    {"qlx2png", {{"-bogus"}, true}},   {"png2qlx", {{"-bogus"}, true}},
    {"Kamvio", {{}, false}},   // takes any argument: no wrong command line
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StandardOptions : public testing::TestWithParam<Program> {};

TEST_P(StandardOptions, HelpPrintsTheUsageTextOnTheStandardOutput) {
    const std::string& name = GetParam().name;
    testrun::ScratchDir dir;
    const testrun::Result help = testrun::run(name, {"--help"}, "", dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_FALSE(help.out.empty());
    EXPECT_NE(help.out[0], '\n') << "a banner before the usage text";
    EXPECT_TRUE(dir.list().empty());

    const auto wrong = WRONG_COMMAND_LINES.find(name);
    ASSERT_NE(wrong, WRONG_COMMAND_LINES.end()) << "add how " << name << " shows its usage after a wrong command line";
    if (name == "Kamvio") {
        EXPECT_EQ(help.out.rfind("Usage: Kamvio [file [scale]]\n", 0), 0u) << help.out;
        return;
    }
    // the wrong command line keeps its stream and its status
    const testrun::Result usage = testrun::run(name, wrong->second.args, "", dir.path);
    EXPECT_EQ(usage.status, 1);
    const std::string& stream = wrong->second.on_standard_error ? usage.err : usage.out;
    EXPECT_TRUE(ends_with(stream, help.out)) << "after " << testing::PrintToString(wrong->second.args) << ":\n"
                                             << stream << "\n--help:\n"
                                             << help.out;
}

TEST_P(StandardOptions, VersionPrintsTheVersionLine) {
    const std::string& name = GetParam().name;
    testrun::ScratchDir dir;
    const testrun::Result version = testrun::run(name, {"--version"}, "", dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " version " QLX_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// A full standard output is an error, not a success.
TEST_P(StandardOptions, HelpIntoAFullOutputFails) {
    const std::string& name = GetParam().name;
    testrun::ScratchDir dir;
    if (!devices::make_char_device(dir.file("full"), devices::FULL_MINOR)) GTEST_SKIP() << "mknod not allowed";
    int status = -1;
    peers::shell(quoted(testrun::program_path(name)) + " --help >" + quoted(dir.file("full")) + " 2>/dev/null",
                 &status);
    EXPECT_EQ(status, 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardOptions, testing::ValuesIn(mantest::programs()),
                         [](const auto& p) { return p.param.name; });

// --help and --version end the run before any named file is read or changed.
struct EndingCase {
    std::string name;
    std::string program;
    std::vector<std::string> args;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndsBeforeAnyFile : public testing::TestWithParam<EndingCase> {};

TEST_P(EndsBeforeAnyFile, FilesStayAsTheyWere) {
    const EndingCase& c = GetParam();
    testrun::ScratchDir dir;
    const fixture::Bytes picture = fixture::build(fixture::make_image(2, 24, 16, 8));
    dir.write("pic.qlx", picture);
    const testrun::Result r = testrun::run(c.program, c.args, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.files.size(), 1u);
    EXPECT_EQ(dir.read("pic.qlx"), testrun::Bytes(picture.begin(), picture.end()));
}

const EndingCase ENDING_CASES[] = {
    // the whole-word programs take them anywhere, in any letter case
    {"EditorHelpAfterName", "qlxedit", {"-noprompt", "pic.qlx", "--help"}},
    {"EditorVersionAnyCase", "qlxedit", {"pic.qlx", "--VERSION"}},
    {"PackHelpAfterName", "qlxpack", {"pic.qlx", "--help"}},
    {"PackVersion", "qlxpack", {"-unpack", "pic.qlx", "--version"}},
    // the others as their first argument
    {"TiffHelp", "ZelTiff", {"--help", "pic.qlx"}},
    {"PsVersion", "ZelPs", {"--version", "pic.qlx"}},
    {"ScalerHelp", "scaleqlx", {"--help", "pic.qlx", "out.qlx", "0", "0", "8", "4"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EndsBeforeAnyFile, testing::ValuesIn(ENDING_CASES),
                         [](const auto& p) { return p.param.name; });

}   // namespace
