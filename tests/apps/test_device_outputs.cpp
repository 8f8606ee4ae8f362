// Outputs that are not regular files and outputs given through symbolic
// links, for every program that writes a named file: FIFOs and devices are
// written directly and stay what they are, a link stays a link while the
// file it names gets the output, and the in-place programs replace the file
// a link names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/device_outputs.h"
#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using testrun::Bytes;

struct Writer {
    const char* program;
    std::vector<std::string> args;
    const char* output;   // the file the arguments name
    uint8_t image_type;   // of the input picture
    uint8_t pixel_depth;
    const char* write_error;   // the message when the output takes no bytes
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.program; }

const Writer WRITERS[] = {
    {"scaleqlx", {"/u", "in.qlx", "out.qlx", "0", "0", "5", "3"}, "out.qlx", 2, 24, "WRITE ERROR:  Disk Full\n"},
    {"qlx2gif", {"in.qlx", "out.gif"}, "out.gif", 1, 8, "WRITE ERROR:  Disk full\n"},
    // bottom-up pictures: the TIFF writer seeks back into the strip
    {"ZelTiff", {"-o", "out", "in.qlx"}, "out.tif", 2, 24, "Error writing TIFF data!\n"},
    {"ZelPs", {"-o", "out", "in.qlx"}, "out.ps", 2, 24, "Error writing output file: out.ps\n"},
};

Bytes picture(const Writer& w) { return fixture::build(fixture::make_image(w.image_type, w.pixel_depth, 9, 7)); }

// The document's creation time changes from run to run.
Bytes without_date(const Bytes& b) {
    std::string text(b.begin(), b.end());
    const size_t at = text.find("%%CreationDate:");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return Bytes(text.begin(), text.end());
}

class DeviceOutputs : public testing::TestWithParam<Writer> {
protected:
    // A folder holding the input picture.
    void SetUp() override { dir.write("in.qlx", picture(GetParam())); }
    testrun::Result run() const { return testrun::run(GetParam().program, GetParam().args, "", dir.path); }
    // What the program writes into a regular file.
    Bytes regular_output() const {
        testrun::ScratchDir plain;
        plain.write("in.qlx", picture(GetParam()));
        const testrun::Result r = testrun::run(GetParam().program, GetParam().args, "", plain.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return without_date(plain.read(GetParam().output));
    }
    testrun::ScratchDir dir;
};

TEST_P(DeviceOutputs, AFifoGetsTheBytesOfARegularOutput) {
    const Writer& w = GetParam();
    devices::FifoReader reader(dir.file(w.output));
    ASSERT_TRUE(reader.ok());
    const testrun::Result r = run();
    const Bytes got = without_date(reader.finish());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(got == regular_output());
    struct stat st;
    ASSERT_EQ(lstat(dir.file(w.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"in.qlx"});   // no temporary, no file in its place
}

TEST_P(DeviceOutputs, ACharacterDeviceStaysADevice) {
    struct Case {
        unsigned minor;
        int status;
        bool write_error;
    };
    for (const Case c : {Case{devices::NULL_MINOR, 0, false}, Case{devices::FULL_MINOR, 1, true}}) {
        SCOPED_TRACE(c.minor);
        const Writer& w = GetParam();
        unlink(dir.file(w.output).c_str());
        if (!devices::make_char_device(dir.file(w.output), c.minor)) GTEST_SKIP() << "mknod not allowed";
        const testrun::Result r = run();
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string messages = r.out + r.err;
        if (c.write_error) {
            EXPECT_NE(messages.find(w.write_error), std::string::npos) << messages;
        } else {
            EXPECT_EQ(messages.find("rror"), std::string::npos) << messages;
        }
        EXPECT_TRUE(devices::is_char_device(dir.file(w.output)));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"in.qlx"});
    }
}

TEST_P(DeviceOutputs, ALinkStaysAndTheFileItNamesGetsTheOutput) {
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case c : {Case{"to an existing file", true}, Case{"dangling", false}}) {
        SCOPED_TRACE(c.name);
        const Writer& w = GetParam();
        testrun::ScratchDir here;
        here.write("in.qlx", picture(w));
        mkdir(here.file("keep").c_str(), 0755);
        if (c.existing) {
            here.write("keep/real", Bytes{'o', 'l', 'd'});
            chmod(here.file("keep/real").c_str(), 0640);
        }
        ASSERT_EQ(symlink("keep/real", here.file(w.output).c_str()), 0);
        const testrun::Result r = testrun::run(w.program, w.args, "", here.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(devices::is_link(here.file(w.output)));
        EXPECT_TRUE(without_date(here.read("keep/real")) == regular_output());
        struct stat st;
        ASSERT_EQ(stat(here.file("keep/real").c_str(), &st), 0);
        if (c.existing) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        EXPECT_EQ(here.list(), std::vector<std::string>{"in.qlx"});
        EXPECT_EQ(here.list("keep"), std::vector<std::string>{"real"});
    }
}

TEST_P(DeviceOutputs, ALinkToTheInputIsRefused) {
    const Writer& w = GetParam();
    ASSERT_EQ(symlink("in.qlx", dir.file(w.output).c_str()), 0);
    const testrun::Result r = run();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(dir.read("in.qlx") == picture(w));
    EXPECT_TRUE(devices::is_link(dir.file(w.output)));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"in.qlx"});
}

INSTANTIATE_TEST_SUITE_P(Programs, DeviceOutputs, testing::ValuesIn(WRITERS),
                         [](const auto& p) { return std::string(p.param.program); });

// The GIF written to the standard output through a name that leads there
// (what /dev/stdout is) goes down a pipe into a decoder.
TEST(GifToStandardOutput, APipeIntoGiftopnmGetsTheWholeGif) {
    REQUIRE_PEER_TOOL("giftopnm");
    testrun::ScratchDir dir;
    dir.write("in.qlx", fixture::build(fixture::make_image(1, 8, 9, 7)));
    ASSERT_EQ(symlink("/proc/self/fd/1", dir.file("stdout.gif").c_str()), 0);
    const std::string qlx2gif = "'" + std::filesystem::absolute(testrun::program_path("qlx2gif")).string() + "'";
    int status = -1;
    peers::shell("cd '" + dir.path + "' && { " + qlx2gif +
                     " in.qlx stdout.gif; echo $? >status; } | giftopnm >piped.pnm 2>piped.err && " + qlx2gif +
                     " in.qlx plain.gif && giftopnm plain.gif >plain.pnm",
                 &status);
    const Bytes err = dir.read("piped.err");
    EXPECT_EQ(status, 0) << std::string(err.begin(), err.end());
    EXPECT_TRUE(dir.read("status") == (Bytes{'0', '\n'}));
    EXPECT_FALSE(dir.read("plain.pnm").empty());
    EXPECT_TRUE(dir.read("piped.pnm") == dir.read("plain.pnm"));
    EXPECT_TRUE(devices::is_link(dir.file("stdout.gif")));
}

// The in-place programs given a link: the file it names is replaced by the
// rewritten copy (made beside it), the link stays, and a read-only target
// is left alone.
struct InPlace {
    const char* program;
    std::vector<std::string> args;   // before the file name
};

void PrintTo(const InPlace& p, std::ostream* os) { *os << p.program; }

class InPlaceThroughLinks : public testing::TestWithParam<InPlace> {};

TEST_P(InPlaceThroughLinks, TheFileALinkNamesIsReplaced) {
    const InPlace& p = GetParam();
    const Bytes original = fixture::build(fixture::make_image(2, 24, 130, 130));
    testrun::ScratchDir plain;
    plain.write("pic.qlx", original);
    std::vector<std::string> args = p.args;
    args.push_back("pic.qlx");
    const testrun::Result direct = testrun::run(p.program, args, "", plain.path);
    ASSERT_EQ(direct.status, 0) << direct.out;
    const Bytes rewritten = plain.read("pic.qlx");
    ASSERT_FALSE(rewritten == original);

    testrun::ScratchDir dir;
    mkdir(dir.file("keep").c_str(), 0755);
    dir.write("keep/real.qlx", original);
    chmod(dir.file("keep/real.qlx").c_str(), 0640);
    ASSERT_EQ(symlink("keep/real.qlx", dir.file("link.qlx").c_str()), 0);
    args.back() = "link.qlx";
    const testrun::Result r = testrun::run(p.program, args, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(devices::is_link(dir.file("link.qlx")));
    EXPECT_TRUE(dir.read("keep/real.qlx") == rewritten);
    struct stat st;
    ASSERT_EQ(stat(dir.file("keep/real.qlx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(dir.list().empty());   // no link.$$$ beside the link
    EXPECT_EQ(dir.list("keep"), std::vector<std::string>{"real.qlx"});

    // the mode bits of the file the link names decide
    chmod(dir.file("keep/real.qlx").c_str(), 0444);
    const testrun::Result ro = testrun::run(p.program, args, "", dir.path);
    EXPECT_EQ(ro.status, 1);
    EXPECT_NE(ro.out.find("link.qlx is read-only.\n"), std::string::npos) << ro.out;
    EXPECT_TRUE(dir.read("keep/real.qlx") == rewritten);
}

INSTANTIATE_TEST_SUITE_P(Programs, InPlaceThroughLinks,
                         testing::Values(InPlace{"qlxpack", {}}, InPlace{"qlxedit", {"-noprompt"}}),
                         [](const auto& p) { return std::string(p.param.program); });

}   // namespace
