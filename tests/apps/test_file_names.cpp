// The file-name rule: the name as typed, then each default extension in turn.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/file_names.h"
#include <gtest/gtest.h>

// A scratch folder that is the working directory for the test's duration.
class FileNames : public testing::Test {
protected:
    std::string dir, old_cwd;
    void SetUp() override {
        char tmpl[] = "/tmp/qlx_names_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void touch(const std::string& name, size_t size = 3) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < size; ++i) std::fputc('z', f);
        std::fclose(f);
    }
};

TEST_F(FileNames, ResolvesByTheRule) {
    touch("PIC.rvn", 7);
    touch("PIC.QLX");   // the wrong case is not a default extension
    touch("DOT.kdl");
    touch("DOT.win");
    touch("exact");
    touch("a.qlx");
    touch("b.qlx");
    mkdir("sub", 0755);
    touch("sub/inner.jwb");
    mkdir("dd.d", 0755);
    touch("dd.d/pic.win");
    touch(".hidden.kdl");
    struct Case {
        const char* typed;
        bool found;
        const char* result;
    };
    const Case cases[] = {
        {"PIC", 1, "PIC.rvn"},         // .qlx tried first, then .rvn
        {"DOT", 1, "DOT.kdl"},         // the first match in list order wins
        {"exact", 1, "exact"},         // an existing name is used as is
        {"NONE", 0, "NONE"},           // none of the five: the name as typed
        {"PIC.BAK", 0, "PIC.BAK"},     // a dot: no extension tried
        {"../x/PIC", 0, "../x/PIC"},   // tried with every extension, none there
        {"sub/inner", 1, "sub/inner.jwb"},
        {"dd.d/pic", 1, "dd.d/pic.win"},   // a dot of a folder part does not count
        {"./PIC", 1, "./PIC.rvn"},
        {"../sub/inner", 0, "../sub/inner"},
        {"dd.d/pic.x", 0, "dd.d/pic.x"},   // the last part has its own extension
        {".hidden", 1, ".hidden.kdl"},     // a leading dot does not start an extension
        {"*.qlx", 0, "*.qlx"},             // no wildcards, even when files match
        {"?.qlx", 0, "?.qlx"},
        {"pic", 0, "pic"},   // names are case-sensitive
    };
    for (const Case& c : cases) {
        std::string name = c.typed;
        EXPECT_EQ(resolve_file_name(name), c.found) << c.typed;
        EXPECT_EQ(name, c.result) << c.typed;
    }
    std::string name = "PIC";
    FileStatus status;
    ASSERT_TRUE(resolve_file_name(name, &status));
    EXPECT_EQ(status.size, 7u);
}

TEST_F(FileNames, LongNamesWork) {
    const std::string stem(200, 'n');
    touch(stem + ".win");
    std::string name = stem;
    EXPECT_TRUE(resolve_file_name(name));
    EXPECT_EQ(name, stem + ".win");
}
