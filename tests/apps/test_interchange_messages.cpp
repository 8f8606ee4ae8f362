// The messages of qlx2png, png2qlx, qlxtopam and pamtoqlx: an input of the
// wrong kind called what it is, before anything else; usage after a wrong
// command line on the error output; -help and -version; QLX names found
// with their default extension; write errors with their cause; bytes from
// the input never printed raw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/device_outputs.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

using fixture::Bytes;

namespace {

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string PROGRAMS[] = {"qlx2png", "png2qlx", "qlxtopam", "pamtoqlx"};

// A small QLX picture, the PNG qlx2png makes of it and a PGM.
struct Inputs {
    Bytes qlx = fixture::build(fixture::make_image(2, 24, 6, 4));
    Bytes png;
    Bytes pgm = text_bytes("P5\n4 4\n255\n" + std::string(16, '\x07'));

    explicit Inputs(const testrun::ScratchDir& dir) {
        dir.write("pic.qlx", qlx);
        dir.write("made.qlx", qlx);
        EXPECT_EQ(testrun::run("qlx2png", {"made.qlx"}, "", dir.path).status, 0);
        png = dir.read("made.png");
        dir.write("pic.png", png);
        dir.write("pic.pgm", pgm);
    }
};

// A byte a terminal could act on: a control character other than the line end.
bool has_raw_control(const std::string& text) {
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    }
    return false;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

}   // namespace

TEST(InterchangeInputs, AFileOfAnotherKindIsCalledWhatItIs) {
    // Among them qlx2png a.png and png2qlx b.qlx, whose outputs would be
    // their inputs: the kind is told first, and nothing is written.
    struct Case {
        const char* program;
        const char* file;
        std::string message;
    };
    const std::string not_qlx = ": it is not a QLX file: its color map type is 80, not 0 or 1\n";
    const Case cases[] = {
        {"qlx2png", "pic.png", "qlx2png: pic.png" + not_qlx},
        {"qlx2png", "pic.pgm", "qlx2png: pic.pgm: it is not a QLX file: its color map type is 53, not 0 or 1\n"},
        {"qlx2png", "tiny", "qlx2png: tiny: it is not a QLX file: it is shorter than the 18-byte header\n"},
        {"qlxtopam", "pic.png", "qlxtopam: pic.png" + not_qlx},
        {"png2qlx", "pic.qlx", "png2qlx: pic.qlx: it is not a PNG file: it does not start with the PNG signature\n"},
        {"png2qlx", "empty", "png2qlx: empty: it is not a PNG file: it is empty\n"},
        {"pamtoqlx", "pic.qlx",
         "pamtoqlx: pic.qlx: it is not a netpbm file: it does not start with a magic number P1 to P7\n"},
        {"pamtoqlx", "pic.png",
         "pamtoqlx: pic.png: it is not a netpbm file: it does not start with a magic number P1 to P7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.file);
        testrun::ScratchDir dir;
        Inputs inputs(dir);
        dir.write("tiny", {1, 0, 1, 0, 1});
        dir.write("empty", {});
        const std::vector<std::string> before = dir.list();
        const auto r = testrun::run(c.program, {c.file}, "", dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.list(), before);
        EXPECT_EQ(dir.read("pic.png"), inputs.png);
        EXPECT_EQ(dir.read("pic.qlx"), inputs.qlx);
    }
}

TEST(InterchangeInputs, TheFooterMakesAFileQlxAsForQlxinfo) {
    // A format-2.0 file is a QLX file whatever its header holds: the
    // reader's own refusal follows, in the frame's style.
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 24, 4, 2);
    img.trailer = fixture::full_trailer(img);
    img.header.image_type = 78;
    dir.write("odd.qlx", fixture::build(img));
    const auto info = testrun::run("qlxinfo", {"odd.qlx"}, "", dir.path);
    EXPECT_EQ(info.err.find("is not a QLX file"), std::string::npos) << info.err;
    for (const std::string program : {"qlx2png", "qlxtopam"}) {
        const auto r = testrun::run(program, {"odd.qlx"}, "", dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, program + ": odd.qlx: image type 78 holds no readable picture\n");
    }
}

TEST(InterchangeInputs, StandardInputIsTestedAndStillReadWhole) {
    // From a pipe the first bytes decide and then reach the job; from a
    // regular file the whole test is made.
    testrun::ScratchDir dir;
    Inputs inputs(dir);
    const std::string png(inputs.png.begin(), inputs.png.end());
    const std::string qlx(inputs.qlx.begin(), inputs.qlx.end());
    const std::string pgm(inputs.pgm.begin(), inputs.pgm.end());

    auto refused = testrun::run("qlxtopam", {}, png, dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qlxtopam: standard input: it is not a QLX file: its color map type is 80, not 0 or 1\n");
    EXPECT_EQ(refused.out, "");
    refused = testrun::run("pamtoqlx", {"-"}, qlx, dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "pamtoqlx: standard input: it is not a netpbm file: it does not start with a magic number P1 to P7\n");
    refused = testrun::run("qlxtopam", {}, "P5", dir.path);
    EXPECT_EQ(refused.err, "qlxtopam: standard input: it is not a QLX file: it is shorter than the 18-byte header\n");
    const auto from_file =
        testrun::run("/bin/sh", {"-c", quoted(testrun::program_path("pamtoqlx")) + " < pic.qlx"}, "", dir.path);
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.err,
              "pamtoqlx: standard input: it is not a netpbm file: it does not start with a magic number P1 to P7\n");

    // the bytes the test read are part of the picture: piped and named give the same output
    for (const bool bottom_up : {false, true}) {
        fixture::Image img = fixture::make_image(2, 24, 6, 4);
        if (!bottom_up) img.header.image_descriptor |= 0x20;
        dir.write("p.qlx", fixture::build(img));
        const Bytes file = dir.read("p.qlx");
        const auto named = testrun::run("qlxtopam", {"p.qlx"}, "", dir.path);
        const auto piped = testrun::run("qlxtopam", {}, std::string(file.begin(), file.end()), dir.path);
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_FALSE(named.out.empty());
        EXPECT_EQ(piped.out, named.out);
    }
    const auto named = testrun::run("pamtoqlx", {"-noextend", "pic.pgm"}, "", dir.path);
    const auto piped = testrun::run("pamtoqlx", {"-noextend"}, pgm, dir.path);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
}

TEST(InterchangeInputs, QlxNamesAreFoundWithTheirDefaultExtension) {
    testrun::ScratchDir dir;
    const Bytes qlx = fixture::build(fixture::make_image(3, 8, 4, 2));
    dir.write("grey8.qlx", qlx);
    dir.write("other.rvn", qlx);
    auto r = testrun::run("qlx2png", {"grey8", "other"}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("grey8.png"));
    EXPECT_TRUE(dir.exists("other.png"));
    r = testrun::run("qlxtopam", {"grey8"}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("P7\nWIDTH 4\nHEIGHT 2\n", 0), 0u);
    // a name with an extension, or one that finds nothing, is taken as typed
    r = testrun::run("qlxtopam", {"grey8.x"}, "", dir.path);
    EXPECT_EQ(r.err, "qlxtopam: grey8.x: No such file or directory\n");
    r = testrun::run("qlx2png", {"nothing"}, "", dir.path);
    EXPECT_EQ(r.err, "qlx2png: nothing: No such file or directory\n");
}

TEST(InterchangeCommandLine, UsageAfterAnErrorGoesToTheErrorOutput) {
    // so that "qlxtopam -badopt a.qlx | pamtopng" puts nothing into the pipe
    for (const std::string& program : PROGRAMS) {
        SCOPED_TRACE(program);
        testrun::ScratchDir dir;
        const auto help = testrun::run(program, {"--help"}, "", dir.path);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        ASSERT_FALSE(help.out.empty());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-badopt", "a.qlx"}, std::vector<std::string>{"-o"}}) {
            const auto r = testrun::run(program, args, "", dir.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("\n" + help.out), std::string::npos) << r.err;
        }
    }
}

TEST(InterchangeCommandLine, HelpAndVersionWithOneDashOrTwo) {
    for (const std::string& program : PROGRAMS) {
        SCOPED_TRACE(program);
        testrun::ScratchDir dir;
        const auto help = testrun::run(program, {"--help"}, "", dir.path);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-help"}, std::vector<std::string>{"-o", "x", "-help", "a", "b"}}) {
            const auto r = testrun::run(program, args, "", dir.path);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, help.out);
            EXPECT_EQ(r.err, "");
        }
        for (const char* word : {"-version", "--version"}) {
            const auto r = testrun::run(program, {word}, "", dir.path);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind(program + " version ", 0), 0u) << r.out;
        }
        EXPECT_TRUE(dir.list().empty());
    }
}

TEST(InterchangeOutputs, AWriteErrorNamesItsCause) {
    // A full device as -o OUT and as the standard output, with a picture
    // that fits the output's buffer (the error comes at the end) and one
    // that does not (the job meets it on the way).
    testrun::ScratchDir dir;
    if (!devices::make_char_device(dir.file("full"), devices::FULL_MINOR)) GTEST_SKIP() << "mknod not allowed";
    Inputs inputs(dir);
    dir.write("big.qlx", fixture::build(fixture::make_image(2, 24, 300, 300)));
    ASSERT_EQ(testrun::run("qlx2png", {"big.qlx"}, "", dir.path).status, 0);
    std::string big_pgm = "P5\n300 300\n255\n";
    big_pgm.append(90000, 'x');
    dir.write("big.pgm", text_bytes(big_pgm));
    struct Case {
        const char* program;
        const char* small;
        const char* big;
    };
    const Case cases[] = {
        {"qlx2png", "pic.qlx", "big.qlx"},
        {"png2qlx", "pic.png", "big.png"},
        {"qlxtopam", "pic.qlx", "big.qlx"},
        {"pamtoqlx", "pic.pgm", "big.pgm"},
    };
    const std::string cause = ": cannot write the output: No space left on device\n";
    for (const Case& c : cases) {
        for (const char* input : {c.small, c.big}) {
            SCOPED_TRACE(std::string(c.program) + " " + input);
            const auto named = testrun::run(c.program, {"-o", "full", input}, "", dir.path);
            EXPECT_EQ(named.status, 1);
            EXPECT_EQ(named.err, std::string(c.program) + ": full" + cause);
            const auto standard = testrun::run(
                "/bin/sh", {"-c", quoted(testrun::program_path(c.program)) + " -o /dev/stdout " + input + " > full"},
                "", dir.path);
            EXPECT_EQ(standard.status, 1);
            EXPECT_EQ(standard.err, std::string(c.program) + ": /dev/stdout" + cause);
        }
    }
    for (const char* program : {"qlxtopam", "pamtoqlx"}) {
        const std::string input = program == std::string("qlxtopam") ? "big.qlx" : "big.pgm";
        const auto r = testrun::run("/bin/sh", {"-c", quoted(testrun::program_path(program)) + " " + input + " > full"},
                                    "", dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(program) + ": standard output" + cause);
    }
}

TEST(InterchangeMessages, BytesOfTheInputAreShownEscaped) {
    // Texts the netpbm reader quotes from the file: a header line, what
    // follows P7, a TUPLTYPE, a character of the header or the raster.
    struct Case {
        const char* what;
        std::string input;
        std::string shown;
    };
    const Case cases[] = {
        {"unknown header line", "P7\n\x1b]0;pwned\x07\x1b[2J x\n", "'\\x1b]0;pwned\\x07\\x1b[2J x'"},
        {"text after P7", "P7 \x1b[2J\nWIDTH 1\n", "P7 is followed by '\\x1b[2J'"},
        {"tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE \x1b[5m\x9b\nENDHDR\n\x01",
         "TUPLTYPE '\\x1b[5m\\x9b'"},
        {"header value", "P7\nWIDTH \x1b[1m\n", "the value '\\x1b[1m'"},
        {"header character", "P5\n\x1b", "'\\x1b' where the width"},
        {"raster character", "P2\n1 1\n255\n\x07", "'\\x07' where a number"},
        {"plain bit", "P1\n1 1\n\x1b", "'\\x1b' where 0 or 1"},
        {"backslash", "P2\n1 1\n255\n\\", "'\\\\' where a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        const auto r = testrun::run("pamtoqlx", {}, c.input, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(has_raw_control(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("pamtoqlx: standard input: ", 0), 0u) << r.err;
    }
}
