// make install puts every program and its manual page under DESTDIR and
// PREFIX, and make uninstall takes exactly those files away again.  Both run
// on this test's own build folder (install-only installs it unbuilt).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/man/man_test_support.h"
#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace {

using mantest::Program;
using mantest::quoted;

// Every file below root (links included), as paths relative to it.
std::set<std::string> files_below(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(entry.path().lexically_relative(root).string());   // links not followed
    }
    return files;
}

// Runs a target of the project's Makefile with PREFIX=/usr and the DESTDIR.
int make(const std::string& target, const std::string& destdir, std::string* output = nullptr) {
    int status = -1;
    const std::string out = peers::shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C " + quoted(QLX_SOURCE_DIR) +
                                             " " + target + " BUILD=" + quoted(QLX_BUILD_DIR) +
                                             " PREFIX=/usr DESTDIR=" + quoted(destdir) + " 2>&1 </dev/null",
                                         &status);
    if (output) *output = out;
    return status;
}

// The Python package's files, when the build made it: the lines of the
// build's install list under lib/python.
std::set<std::string> python_package_files() {
    std::set<std::string> files;
    std::ifstream list(std::string(QLX_BUILD_DIR) + "/install_files.txt");
    for (std::string line; std::getline(list, line);)
        if (line.rfind("lib/python", 0) == 0) files.insert("usr/" + line);
    return files;
}

std::set<std::string> expected_files() {
    std::set<std::string> files = python_package_files();
    for (const Program& p : mantest::programs()) {
        files.insert("usr/bin/" + p.name);
        files.insert("usr/share/man/man1/" + p.name + ".1");
    }
    files.insert("usr/share/man/man7/qlx.7");   // the conventions every page refers to
    // libqlx: header, shared library with its version links, static library,
    // pkg-config file, CMake package, manual page
    const std::string lib = "usr/" QLX_INSTALL_LIBDIR "/";
    for (const char* f : {"include/qlx/qlx.h", "share/man/man3/qlx.3"}) files.insert(std::string("usr/") + f);
    for (const char* f : {"libqlx.so", "libqlx.so.1", "libqlx.so." QLX_VERSION, "libqlx.a", "pkgconfig/qlx.pc",
                          "cmake/qlx/qlxConfig.cmake", "cmake/qlx/qlxConfigVersion.cmake", "cmake/qlx/qlxTargets.cmake",
                          "cmake/qlx/qlxTargets-" QLX_BUILD_CONFIG ".cmake"})
        files.insert(lib + f);
    return files;
}

TEST(Install, PutsEveryProgramAndItsPageUnderThePrefix) {
    testrun::ScratchDir dest;
    std::string out;
    ASSERT_EQ(make("install-only", dest.path, &out), 0) << out;
    EXPECT_EQ(files_below(dest.path), expected_files());
    for (const Program& p : mantest::programs()) {
        const std::string program = dest.path + "/usr/bin/" + p.name;
        struct stat st {};
        ASSERT_EQ(stat(program.c_str(), &st), 0) << program;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << program;
        // the installed program is the one built, and runs from there
        const testrun::Result version = testrun::run(program, {"--version"}, "", dest.path);
        EXPECT_EQ(version.out, p.name + " version " QLX_VERSION "\n");
        const std::string page = dest.path + "/usr/share/man/man1/" + p.name + ".1";
        EXPECT_EQ(testrun::read_file(page), testrun::read_file(mantest::page_path(p.name))) << page;
    }
    EXPECT_EQ(testrun::read_file(dest.path + "/usr/share/man/man7/qlx.7"),
              testrun::read_file(mantest::conventions_page_path()));
    EXPECT_EQ(testrun::read_file(dest.path + "/usr/share/man/man3/qlx.3"),
              testrun::read_file(std::string(QLX_SOURCE_DIR) + "/man/qlx.3"));
    // the shared library's links lead to the file with the full version
    EXPECT_EQ(std::filesystem::read_symlink(dest.path + "/usr/" QLX_INSTALL_LIBDIR "/libqlx.so.1").string(),
              "libqlx.so." QLX_VERSION);
}

TEST(Install, UninstallRemovesExactlyTheInstalledFiles) {
    testrun::ScratchDir dest;
    std::string out;
    ASSERT_EQ(make("install-only", dest.path, &out), 0) << out;
    // files of other packages in the same folders stay
    testrun::write_file(dest.path + "/usr/bin/other", {'k', 'e', 'e', 'p'});
    testrun::write_file(dest.path + "/usr/share/man/man1/other.1", {'.', 'T', 'H', '\n'});
    const std::set<std::string> others = {"usr/bin/other", "usr/share/man/man1/other.1"};

    ASSERT_EQ(make("uninstall", dest.path, &out), 0) << out;
    EXPECT_EQ(files_below(dest.path), others);
    // the library's own folders go with their files
    EXPECT_FALSE(std::filesystem::exists(dest.path + "/usr/include/qlx"));
    EXPECT_FALSE(std::filesystem::exists(dest.path + "/usr/" QLX_INSTALL_LIBDIR "/cmake/qlx"));
    // a second uninstall finds nothing to remove and is no error
    ASSERT_EQ(make("uninstall", dest.path, &out), 0) << out;
    EXPECT_EQ(files_below(dest.path), others);
}

TEST(Install, ManFindsTheInstalledPages) {
    REQUIRE_PEER_TOOL("man");
    testrun::ScratchDir dest;
    std::string out;
    ASSERT_EQ(make("install-only", dest.path, &out), 0) << out;
    const std::string man_dir = dest.path + "/usr/share/man";
    for (const Program& p : mantest::programs()) {
        int status = -1;
        EXPECT_EQ(peers::shell("man -M " + quoted(man_dir) + " -w " + quoted(p.name) + " 2>&1", &status),
                  man_dir + "/man1/" + p.name + ".1\n");
        EXPECT_EQ(status, 0);
    }
    int status = -1;
    EXPECT_EQ(peers::shell("man -M " + quoted(man_dir) + " -w 7 qlx 2>&1", &status), man_dir + "/man7/qlx.7\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(peers::shell("man -M " + quoted(man_dir) + " -w 3 qlx 2>&1", &status), man_dir + "/man3/qlx.3\n");
    EXPECT_EQ(status, 0);
}

}   // namespace
