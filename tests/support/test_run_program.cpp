// The test runner itself: input fed and outputs collected without deadlock, exit and signal
// statuses, hung runs killed, files left behind collected; scratch folders; peer tool lookup.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace {

using testrun::Bytes;
using testrun::Result;
using testrun::ScratchDir;

// Runs short shell scripts through testrun::run and checks the Result that comes back, then checks
// scratch folders and the peers lookup functions. Each script is built so that one promise of the
// runner shows from outside: output, status, end of input, time limit or files left. A ScratchDir
// gives a runner test its working folder and must outlive the run, because files are collected
// from that folder. Tests that change an environment variable put the old value back, since other
// tests run in the same process.
Result sh(const std::string& script, const std::string& input, const std::string& dir, int timeout_s = 60) {
    return testrun::run("/bin/sh", {"-c", script}, input, dir, timeout_s);
}

TEST(RunProgram, CollectsBothOutputsAndTheExitStatus) {
    ScratchDir dir;
    const Result r = sh("printf 'to out'; printf 'to err' >&2; exit 3", "", dir.path);
    EXPECT_EQ(r.out, "to out");
    EXPECT_EQ(r.err, "to err");
    EXPECT_EQ(r.status, 3);
}

TEST(RunProgram, BigInputAndOutputDoNotDeadlock) {
    // more than any pipe holds, in both directions at once
    ScratchDir dir;
    std::string input;
    for (int i = 0; i < 300000; ++i) input += static_cast<char>('a' + i % 26);
    const Result r = sh("cat; cat /dev/null >&2", input, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, input);

    // tee copies its input to both outputs at once, so the runner has to drain both pipes while it
    // is still feeding input. Finishing one stream before turning to the next would leave tee
    // blocked on a full pipe.
    const Result both = sh("tee /dev/stderr", input, dir.path);
    EXPECT_EQ(both.out, input);
    EXPECT_EQ(both.err, input);
}

TEST(RunProgram, AProgramThatIgnoresItsInputDoesNotKillTheTest) {
    ScratchDir dir;
    // The script exits without reading its 1,048,576 bytes. Writing to a pipe nobody reads raises
    // SIGPIPE, whose default action would end the test process, so the runner has to survive that
    // and still report status 0.
    const Result r = sh("printf done", std::string(1 << 20, 'x'), dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "done");
}

TEST(RunProgram, StandardInputEndsAfterTheInput) {
    ScratchDir dir;
    // wc prints its count only after end of input, so an input left open would hang both runs
    // until the 60 second limit.
    EXPECT_EQ(sh("wc -c | tr -d ' '", "12345", dir.path).out, "5\n");
    EXPECT_EQ(sh("wc -c | tr -d ' '", "", dir.path).out, "0\n");
}

TEST(RunProgram, ASignalIsReportedAs128PlusItsNumber) {
    ScratchDir dir;
    // $$ is the shell's own process id, so the shell itself dies of the signal, giving 143 here
    // and 139 below.
    EXPECT_EQ(sh("kill -TERM $$", "", dir.path).status, 128 + 15);
    EXPECT_EQ(sh("kill -SEGV $$", "", dir.path).status, 128 + 11);
}

TEST(RunProgram, AHungProgramIsKilledAtTheTimeout) {
    ScratchDir dir;
    // The one second limit cuts the sleep short with SIGKILL, giving 137, and what was printed
    // before the kill is kept.
    const Result r = sh("printf started; sleep 60", "", dir.path, 1);
    EXPECT_EQ(r.status, 128 + 9);
    EXPECT_EQ(r.out, "started");
}

TEST(RunProgram, ABackgroundProcessHoldingTheOutputsDoesNotHoldTheRun) {
    ScratchDir dir;
    const Result r = sh("sleep 60 & printf done", "", dir.path, 5);
    EXPECT_EQ(r.status, 0);   // not 137: the run ended when the program did
    EXPECT_EQ(r.out, "done");
}

TEST(RunProgram, RunsInTheFolderAndCollectsTheRegularFilesLeft) {
    ScratchDir dir;
    dir.write("input.qlx", Bytes{1, 2, 3});
    const Result r =
        sh("pwd; printf abc > out.bin; rm input.qlx; mkdir sub; printf x > sub/deeper; "
           "ln -s out.bin link",
           "", dir.path);
    char real[PATH_MAX];
    // pwd may print the folder with symbolic links resolved while dir.path still contains them, so
    // the expected text goes through realpath.
    ASSERT_NE(realpath(dir.path.c_str(), real), nullptr);
    EXPECT_EQ(r.out, std::string(real) + "\n");
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files.at("out.bin"), (Bytes{'a', 'b', 'c'}));
}

TEST(RunProgram, AProgramThatCannotBeStartedReports127) {
    ScratchDir dir;
    const Result r = testrun::run(dir.file("no_such_program"), {}, "", dir.path);
    EXPECT_EQ(r.status, 127);
}

TEST(RunProgram, ArgumentsArePassedUnchanged) {
    ScratchDir dir;
    // The argument after the script becomes $0 and the loop sees the other four. Joining them into
    // one command line would split the first, lose the empty one and expand the last two.
    const Result r = testrun::run(
        "/bin/sh", {"-c", "for a; do printf '[%s]' \"$a\"; done", "sh", "a b", "", "*", "$HOME"}, "", dir.path);
    EXPECT_EQ(r.out, "[a b][][*][$HOME]");
}

TEST(RunProgram, ProgramsAreFoundInTheBinFolder) {
    const char* old = std::getenv("QLX_BIN_DIR");
    // Copied because setenv may invalidate the pointer from getenv; after this, old only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("QLX_BIN_DIR", "/some/bin", 1);
    EXPECT_EQ(testrun::program_path("qlxedit"), "/some/bin/qlxedit");
    EXPECT_EQ(testrun::program_path("/bin/sh"), "/bin/sh");
    unsetenv("QLX_BIN_DIR");
    EXPECT_EQ(testrun::program_path("qlxpack"), "build/bin/qlxpack");
    if (old) setenv("QLX_BIN_DIR", saved.c_str(), 1);
}

TEST(ScratchDir, HoldsFilesAndIsRemovedWithEverythingInIt) {
    std::string path;
    {
        ScratchDir dir;
        path = dir.path;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        dir.write("b.qlx", Bytes{0, 255, 7});
        dir.write("a.qlx", {});
        EXPECT_EQ(dir.read("b.qlx"), (Bytes{0, 255, 7}));
        EXPECT_TRUE(dir.exists("a.qlx"));
        EXPECT_FALSE(dir.exists("c.qlx"));
        EXPECT_TRUE(dir.read("c.qlx").empty());
        ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0700), 0);
        dir.write("locked/inner.qlx", Bytes{1});
        // Without write permission on the folder an ordinary owner cannot delete inner.qlx, so
        // removing the ScratchDir has to get past this mode.
        ASSERT_EQ(chmod(dir.file("locked").c_str(), 0500), 0);   // as a test of a failing write might leave it
        ASSERT_EQ(symlink("/etc/hostname", dir.file("link").c_str()), 0);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.qlx", "b.qlx"}));
    }
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    EXPECT_EQ(stat("/etc/hostname", &st), 0);   // links are removed, never followed
}

TEST(ScratchDir, EachOneIsNew) {
    ScratchDir a, b;
    EXPECT_NE(a.path, b.path);
    EXPECT_TRUE(a.list().empty());
}

TEST(Peers, ToolsAreFoundOnThePath) {
    EXPECT_TRUE(peers::have_tool("sh"));
    EXPECT_TRUE(peers::have_tool("/bin/sh"));
    EXPECT_FALSE(peers::have_tool("no-such-tool-for-qlx"));
    ScratchDir dir;
    dir.write("plain", Bytes{'#', '!'});
    ASSERT_EQ(chmod(dir.file("plain").c_str(), 0644), 0);
    EXPECT_FALSE(peers::have_tool(dir.file("plain")));   // not executable, even for root
    EXPECT_FALSE(peers::have_tool(""));
}

TEST(Peers, ShellGivesTheOutputAndTheStatus) {
    int status = -1;
    EXPECT_EQ(peers::shell("printf 'one\\ntwo'; exit 4", &status), "one\ntwo");
    EXPECT_EQ(status, 4);
    EXPECT_EQ(peers::shell("true"), "");
}

TEST(Peers, TheRequirementFollowsTheEnvironment) {
    const char* old = std::getenv("REQUIRE_PEERS");
    const std::string saved = old ? old : "";
    setenv("REQUIRE_PEERS", "1", 1);
    EXPECT_TRUE(peers::peers_required());
    // The value 0 counts as not required, the same as no variable at all.
    setenv("REQUIRE_PEERS", "0", 1);
    EXPECT_FALSE(peers::peers_required());
    unsetenv("REQUIRE_PEERS");
    EXPECT_FALSE(peers::peers_required());
    if (old) setenv("REQUIRE_PEERS", saved.c_str(), 1);
}

TEST(Peers, ThePythonFoundCanReadImages) {
    REQUIRE_PEER_PIL();
    int status = -1;
    const std::string out = peers::shell(
        peers::python_with_pil() + " -c 'from PIL import Image; print(Image.new(\"L\", (3, 2)).size)'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "(3, 2)\n");
}

}   // namespace
