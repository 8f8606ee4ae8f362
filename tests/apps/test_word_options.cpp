// The whole-word option parser: letter case, whole words, names anywhere,
// where -version, --help, --version and unknown options stop it, and the
// "--" that ends the options where a program asks for it; the in-place
// programs' loop over the files and the exit status it ends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/in_place_frame.h"
#include "apps/word_options.h"

namespace {

// One command line, without the program name, and what the parser must leave behind. The flags and
// names are given even for lines that stop early, because whatever came before the stop is kept.
struct Case {
    const char* name;
    std::vector<const char*> args;
    WordOptionsResult result;
    bool alpha, beta;
    std::vector<std::string> names;
    bool double_dash_ends = false;
};

// googletest finds this overload by its name and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WordOptions : public testing::TestWithParam<Case> {};

TEST_P(WordOptions, Parse) {
    const Case& c = GetParam();
    // The parser skips argv[0], so a program name goes in front. No null follows the last argument
    // here, so the count alone has to end the parse.
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    bool alpha = false, beta = false;
    std::vector<std::string> names;
    // Each option pairs its word, without the dash, with the flag it sets. Both flags start false,
    // so a true one was set by the parser.
    const WordOptionsResult r = parse_word_options(int(argv.size()), argv.data(), {{"alpha", &alpha}, {"beta", &beta}},
                                                   names, c.double_dash_ends);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(alpha, c.alpha);
    EXPECT_EQ(beta, c.beta);
    EXPECT_EQ(names, c.names);
}

// In DoubleDashEndsTheOptions the first "--" is dropped and everything after it is a name, even
// "-beta", a second "--" and a lone "-". In VersionAnyCase beta stays false because parsing stops
// at "-VerSion".
const Case CASES[] = {
    {"NamesAndOptionsMixed", {"a", "-alpha", "b", "-BETA"}, WordOptionsResult::files, true, true, {"a", "b"}},
    {"MixedCase", {"-AlPhA"}, WordOptionsResult::files, true, false, {}},
    {"PrefixIsUnknown", {"-alp", "x"}, WordOptionsResult::usage, false, false, {}},
    {"LongerWordIsUnknown", {"-alphas"}, WordOptionsResult::usage, false, false, {}},
    {"LoneDash", {"x", "-"}, WordOptionsResult::usage, false, false, {"x"}},
    {"VersionAnyCase", {"-alpha", "-VerSion", "-beta"}, WordOptionsResult::version, true, false, {}},
    {"FirstEndingOptionWins", {"-bogus", "-version"}, WordOptionsResult::usage, false, false, {}},
    {"OnlyNames", {"one", "two"}, WordOptionsResult::files, false, false, {"one", "two"}},
    {"HelpAfterNames", {"a", "-alpha", "--help", "b"}, WordOptionsResult::help, true, false, {"a"}},
    {"VersionLineAnyCase", {"--VERSION"}, WordOptionsResult::version_line, false, false, {}},
    {"SingleDashHelpIsUnknown", {"-help"}, WordOptionsResult::usage, false, false, {}},
    {"UnknownBeforeHelpWins", {"-bogus", "--help"}, WordOptionsResult::usage, false, false, {}},
    {"DoubleDashIsUnknownUnlessItEnds", {"--", "-x"}, WordOptionsResult::usage, false, false, {}},
    {"DoubleDashEndsTheOptions",
     {"a", "-alpha", "--", "-beta", "--help", "-version", "--", "-", "b"},
     WordOptionsResult::files,
     true,
     false,
     {"a", "-beta", "--help", "-version", "--", "-", "b"},
     true},
    {"OptionsBeforeADoubleDashStillStop", {"-bogus", "--", "x"}, WordOptionsResult::usage, false, false, {}, true},
};

// googletest allows only letters, digits and underscores in these names and needs them unique,
// which binds the name of every row.
INSTANTIATE_TEST_SUITE_P(Cases, WordOptions, testing::ValuesIn(CASES),
                         [](const auto& p) { return std::string(p.param.name); });

// The loop: which files are visited and the exit status, for the outcomes
// each file returns in turn.
struct LoopCase {
    const char* name;
    std::vector<FileOutcome> outcomes;   // of the files a, b, c
    std::vector<std::string> visited;
    int status;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class WordProgramLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(WordProgramLoop, VisitsAndEndsWith) {
    const LoopCase& c = GetParam();
    bool flag = false;
    std::vector<std::string> visited;
    // The two empty callbacks do nothing in this test; the last one is called for each file and
    // decides how the loop goes on.
    const WordProgram program = {
        "prog",
        {{"flag", &flag}},
        [] {},
        [] {},
        [&](const std::string& name) {
            // The number of files visited so far is the index of the current one: 0 for a, 1 for
            // b. It must be read before the push_back, or the third file would read past the end
            // of the outcomes.
            const FileOutcome outcome = c.outcomes[visited.size()];
            visited.push_back(name);
            return outcome;
        },
    };
    // The option stands between the names and in capitals: it must set the flag without being
    // visited as a file.
    const char* argv[] = {"prog", "a", "-FLAG", "b", "c"};
    EXPECT_EQ(run_word_program(5, argv, program), c.status);
    EXPECT_EQ(visited, c.visited);
    EXPECT_TRUE(flag);
}

using F = FileOutcome;
// A failure is remembered while the loop goes on, but fatal and interrupted end it at b, so c is
// not visited. An interruption outranks the earlier failure: the status is 130, which is 128 plus
// SIGINT's 2, and not 1.
const LoopCase LOOP_CASES[] = {
    {"AllDone", {F::done, F::done, F::done}, {"a", "b", "c"}, 0},
    {"AFailureGoesOn", {F::done, F::failed, F::done}, {"a", "b", "c"}, 1},
    {"AFailureIsNotUndoneByALaterSuccess", {F::failed, F::done, F::done}, {"a", "b", "c"}, 1},
    {"FatalStops", {F::done, F::fatal, F::done}, {"a", "b"}, 1},
    {"InterruptedStopsAsAnInterruptedProgram", {F::failed, F::interrupted, F::done}, {"a", "b"}, 130},
};

INSTANTIATE_TEST_SUITE_P(Cases, WordProgramLoop, testing::ValuesIn(LOOP_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

// The file a comes before the unknown option and still must not be visited, so the whole command
// line has to be parsed before the first file is touched. Otherwise a mistyped option could leave
// some files already changed.
TEST(WordProgram, AnUnknownOptionVisitsNoFile) {
    bool visited = false;
    const WordProgram program = {"prog",
                                 {},
                                 [] {},
                                 [] {},
                                 [&](const std::string&) {
                                     visited = true;
                                     return FileOutcome::done;
                                 }};
    const char* argv[] = {"prog", "a", "-bogus", "b"};
    // Whatever the run prints is kept out of the test's log and dropped; only the status and the
    // visits are checked.
    testing::internal::CaptureStdout();
    const int status = run_word_program(4, argv, program);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(visited);
}

}   // namespace
