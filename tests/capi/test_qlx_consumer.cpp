// What a user of libqlx does: install the build under a DESTDIR, build the
// two programs of examples/ out of the tree, once with pkg-config and once
// as a CMake project with find_package(qlx), run both and compare.  The
// gradient file is read back by the tests' fixture reader, the PPM checked
// against the gradient's formula.
#include <gtest/gtest.h>

#include <string>

#include "tests/capi/capi_test_support.h"
#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace {

using namespace capitest;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string run(const std::string& command, int* status) { return peers::shell(command + " 2>&1 </dev/null", status); }

#ifdef QLX_SANITIZED
const std::string SANITIZE = " -fsanitize=address,undefined";
#else
const std::string SANITIZE;
#endif

TEST(QlxConsumer, ExamplesBuildAgainstTheInstalledLibrary) {
    REQUIRE_PEER_TOOL("cc");
    REQUIRE_PEER_TOOL("pkg-config");
    REQUIRE_PEER_TOOL("cmake");
    testrun::ScratchDir dir;
    const std::string stage = dir.path + "/stage", usr = stage + "/usr", libdir = usr + "/" QLX_LIBDIR;
    int status = -1;
    std::string out = run("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C " + quoted(QLX_SOURCE_DIR) +
                              " install-only BUILD=" + quoted(QLX_BUILD_DIR) + " PREFIX=/usr DESTDIR=" + quoted(stage),
                          &status);
    ASSERT_EQ(status, 0) << out;
    const std::string examples = QLX_SOURCE_DIR "/examples";
    const std::string env = "PKG_CONFIG_PATH=" + quoted(libdir + "/pkgconfig") + " ";

    // pkg-config, as the manual page says
    const std::string pc = dir.path + "/pc";
    ASSERT_EQ(run("mkdir " + quoted(pc), &status), "");
    for (const char* example : {"fields_to_ppm", "gradient"}) {
        out = run(env + "sh -c 'cc -std=c99 -Wall -Wextra -Werror -pedantic" + SANITIZE + " " + examples + "/" +
                      example + ".c -o " + pc + "/" + example + " $(pkg-config --cflags --libs qlx)'",
                  &status);
        ASSERT_EQ(status, 0) << out;
    }
    // the CMake package
    const std::string cm = dir.path + "/cmake";
    out = run("cmake -S " + quoted(examples) + " -B " + quoted(cm) + " -DCMAKE_PREFIX_PATH=" + quoted(usr) +
                  " '-DCMAKE_C_FLAGS=-Wall -Wextra -Werror -pedantic" + SANITIZE + "'",
              &status);
    ASSERT_EQ(status, 0) << out;
    out = run("cmake --build " + quoted(cm), &status);
    ASSERT_EQ(status, 0) << out;

    // both builds, run with the installed library
    const std::string lib_env = "LD_LIBRARY_PATH=" + quoted(libdir) + " ";
    std::string text[2];
    Bytes gradient[2], ppm[2];
    const std::string bins[2] = {pc, cm};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(bins[i]);
        const std::string g = dir.path + "/g" + std::to_string(i) + ".qlx";
        const std::string p = dir.path + "/p" + std::to_string(i) + ".ppm";
        out = run(lib_env + bins[i] + "/gradient " + quoted(g) + " 160 130", &status);
        ASSERT_EQ(status, 0) << out;
        text[i] = run(lib_env + bins[i] + "/fields_to_ppm " + quoted(g) + " " + quoted(p), &status);
        ASSERT_EQ(status, 0) << text[i];
        gradient[i] = testrun::read_file(g);
        ppm[i] = testrun::read_file(p);
        // the programs use the installed shared library
        const std::string needed = run("readelf -d " + quoted(bins[i] + "/gradient"), &status);
        EXPECT_NE(needed.find("[libqlx.so.1]"), std::string::npos) << needed;
    }
    EXPECT_EQ(gradient[0], gradient[1]);
    EXPECT_EQ(ppm[0], ppm[1]);
    EXPECT_EQ(text[0], text[1]);
    EXPECT_NE(text[0].find("size: 160 x 130\n"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("author: libqlx example\n"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("format: 2.0\n"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("postage stamp: 64 x 64\n"), std::string::npos) << text[0];

    // the fixture's view of the gradient: run-length 24-bit, format 2.0, the formula's pixels
    const Parsed q = parse(gradient[0]);
    EXPECT_EQ(q.header.image_type, 10);
    EXPECT_EQ(q.header.pixel_depth, 24);
    EXPECT_TRUE(q.format_2);
    const Bytes rows = own_rows(q.header, q.stored);
    Bytes expected;
    for (uint32_t y = 0; y < 130; ++y)
        for (uint32_t x = 0; x < 160; ++x) {
            expected.push_back(uint8_t(x * 255 / 159));
            expected.push_back(uint8_t(y * 255 / 129));
            expected.push_back(128);
        }
    EXPECT_EQ(rows, expected);
    const std::string head = "P6\n160 130\n255\n";
    ASSERT_GT(ppm[0].size(), head.size());
    EXPECT_EQ(std::string(ppm[0].begin(), ppm[0].begin() + long(head.size())), head);
    EXPECT_EQ(Bytes(ppm[0].begin() + long(head.size()), ppm[0].end()), expected);
}

}   // namespace
