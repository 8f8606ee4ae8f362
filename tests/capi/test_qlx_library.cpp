// The shared library as shipped: its SONAME carries the major version, its
// file name the full version, it exports only qlx_ symbols, and the version
// it reports is the header's.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "include/qlx/qlx.h"
#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace {

// The calls the header declares (QLX_API ... qlx_name(...)).
std::set<std::string> declared_calls() {
    const testrun::Bytes bytes = testrun::read_file(QLX_SOURCE_DIR "/include/qlx/qlx.h");
    const std::string header(bytes.begin(), bytes.end());
    const std::regex call(R"(QLX_API[^;(]*\b(qlx_\w+)\s*\()");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), call); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(QlxLibrary, ExportsExactlyTheDeclaredCalls) {
    REQUIRE_PEER_TOOL("nm");
    int status = -1;
    const std::string out = peers::shell("nm -D --defined-only '" QLX_SHARED_FILE "'", &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::set<std::string> exported;
    while (std::getline(lines, line)) {
        std::string name = line.substr(line.rfind(' ') + 1);
        name = name.substr(0, name.find('@'));   // the version node QLX_1 of each symbol
        if (name == "QLX_1") continue;
        EXPECT_EQ(name.rfind("qlx_", 0), 0u) << line;
        exported.insert(name);
    }
    const std::set<std::string> declared = declared_calls();
    EXPECT_GE(declared.size(), 28u);
    EXPECT_EQ(exported, declared);
}

TEST(QlxLibrary, NamedWithItsVersion) {
    REQUIRE_PEER_TOOL("readelf");
    const std::string file = QLX_SHARED_FILE;
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "libqlx.so." QLX_VERSION_STRING);
    int status = -1;
    const std::string out = peers::shell("readelf -d '" QLX_SHARED_FILE "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find("Library soname: [libqlx.so." + std::to_string(QLX_VERSION_MAJOR) + "]"), std::string::npos)
        << out;
    // the library needs nothing from the programs' layers above it
    EXPECT_EQ(out.find("NEEDED) Shared library: [libpng"), std::string::npos);
}

TEST(QlxLibrary, ReportsTheHeadersVersion) {
    EXPECT_STREQ(qlx_version(), QLX_VERSION_STRING);
    EXPECT_EQ(std::to_string(QLX_VERSION_MAJOR) + "." + std::to_string(QLX_VERSION_MINOR) + "." +
                  std::to_string(QLX_VERSION_PATCH),
              QLX_VERSION_STRING);
    EXPECT_EQ(QLX_VERSION_NUMBER, QLX_VERSION_MAJOR * 10000 + QLX_VERSION_MINOR * 100 + QLX_VERSION_PATCH);
    // the suite's version, the one every program's -version line shows
    EXPECT_STREQ(QLX_VERSION_STRING, QLX_VERSION);
}

}   // namespace
