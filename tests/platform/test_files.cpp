// The status query by name and the replacement of a file by its rewritten temporary copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/files.h"
#include "tests/support/device_outputs.h"
#include "tests/support/run_program.h"

namespace {

using testrun::Bytes;
using testrun::ScratchDir;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A temporary copy being written: the bytes sit in the stream's buffer,
// not yet on disk, as they do when a rewrite finishes.
FILE* open_temporary(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fwrite(content.data(), 1, content.size(), f);
    return f;
}

TEST(FileStatus, ReportsExistenceKindAndSize) {
    ScratchDir dir;
    dir.write("pic.qlx", bytes("12345"));
    dir.write("empty.qlx", {});
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);

    struct Case {
        std::string name;
        int rc;
        bool exists, regular;
        uint64_t size;
    };
    const Case cases[] = {
        {dir.file("pic.qlx"), 0, true, true, 5},
        {dir.file("empty.qlx"), 0, true, true, 0},
        {dir.file("folder"), 0, true, false, 0},
        {dir.file("missing.qlx"), -1, false, false, 0},
        {dir.file("PIC.QLX"), -1, false, false, 0},   // names are case-sensitive
        {"", -1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileStatus st;
        st.exists = true;   // stale values must not survive a failed query
        st.size = 99;
        EXPECT_EQ(file_status(c.name, st), c.rc);
        EXPECT_EQ(st.exists, c.exists);
        EXPECT_EQ(st.is_regular, c.regular);
        if (c.regular) {
            EXPECT_EQ(st.size, c.size);
        }
        if (!c.exists) {
            EXPECT_EQ(st.size, 0u);
        }
    }
}

TEST(FileStatus, RefusesWildcardsEvenWhenSuchAFileExists) {
    ScratchDir dir;
    for (const char* name : {"a?c.qlx", "*.qlx", "pic*", "?"}) {
        SCOPED_TRACE(name);
        dir.write(name, bytes("data"));
        FileStatus st;
        EXPECT_EQ(file_status(dir.file(name), st), -1);
        EXPECT_FALSE(st.exists);
    }
}

TEST(FileStatus, SizesBeyondFourGigabytesAreNotTruncated) {
    ScratchDir dir;
    const std::string name = dir.file("big.qlx");
    const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = (off_t(1) << 32) + 7;   // sparse: takes no room
    const int rc = ftruncate(fd, size);
    close(fd);
    if (rc != 0) GTEST_SKIP() << "file system refuses a sparse file this large";
    FileStatus st;
    ASSERT_EQ(file_status(name, st), 0);
    EXPECT_EQ(st.size, static_cast<uint64_t>(size));
}

TEST(ReplaceWithTemporary, NewContentTakesTheNameAndKeepsThePermissionBits) {
    for (mode_t mode : {0600, 0640, 0755, 0444, 0664}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        const std::string target = dir.file("pic.qlx");
        const std::string temp_name = dir.file("pic.$$$");
        dir.write("pic.qlx", bytes("old content"));
        ASSERT_EQ(chmod(target.c_str(), mode), 0);

        FileHolder temp(open_temporary(temp_name, "new content, longer than the old"));
        ASSERT_TRUE(temp);
        EXPECT_EQ(replace_with_temporary(temp, temp_name, target), 0);
        EXPECT_FALSE(temp);   // the stream is closed
        EXPECT_EQ(dir.read("pic.qlx"), bytes("new content, longer than the old"));
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_FALSE(dir.exists("pic.$$$"));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.qlx"});
    }
}

TEST(ReplaceWithTemporary, ANewNameIsCreated) {
    ScratchDir dir;
    FileHolder temp(open_temporary(dir.file("out.$$$"), "fresh"));
    ASSERT_EQ(replace_with_temporary(temp, dir.file("out.$$$"), dir.file("out.qlx")), 0);
    EXPECT_EQ(dir.read("out.qlx"), bytes("fresh"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.qlx"});
}

TEST(ReplaceWithTemporary, AFailedRenameLeavesTheTargetAndNoTemporary) {
    // a folder cannot be renamed over, whoever runs the test
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("pic.qlx").c_str(), 0755), 0);
    dir.write("pic.qlx/inside", bytes("keep me"));
    FileHolder temp(open_temporary(dir.file("pic.$$$"), "new"));
    ASSERT_TRUE(temp);
    EXPECT_EQ(replace_with_temporary(temp, dir.file("pic.$$$"), dir.file("pic.qlx")), -1);
    EXPECT_FALSE(temp);
    EXPECT_FALSE(dir.exists("pic.$$$"));
    EXPECT_EQ(dir.read("pic.qlx/inside"), bytes("keep me"));
    EXPECT_EQ(mode_of(dir.file("pic.qlx")), 0755u);
}

TEST(ReplaceWithTemporary, ATargetInAMissingFolderFailsCleanly) {
    ScratchDir dir;
    FileHolder temp(open_temporary(dir.file("pic.$$$"), "new"));
    EXPECT_EQ(replace_with_temporary(temp, dir.file("pic.$$$"), dir.file("nowhere/pic.qlx")), -1);
    EXPECT_FALSE(temp);
    EXPECT_TRUE(dir.list().empty());
}

TEST(ReplaceWithTemporary, AWriteThatCannotBeFlushedFailsAndTheTargetStays) {
    // a full disk: the buffered bytes never reach the copy
    ScratchDir dir;
    FILE* full = devices::open_full_device(dir.file("full"));
    if (!full) GTEST_SKIP() << "mknod not allowed";
    dir.write("pic.qlx", bytes("original"));
    dir.write("pic.$$$", bytes("partial"));   // what the rewrite got onto the disk
    std::fwrite("rest", 1, 4, full);
    FileHolder temp(full);
    EXPECT_EQ(replace_with_temporary(temp, dir.file("pic.$$$"), dir.file("pic.qlx")), -1);
    EXPECT_FALSE(temp);
    EXPECT_EQ(dir.read("pic.qlx"), bytes("original"));
    EXPECT_FALSE(dir.exists("pic.$$$"));
}

TEST(ReplaceWithTemporary, NoStreamOrATemporaryNamedLikeTheTargetIsRefused) {
    ScratchDir dir;
    dir.write("pic.qlx", bytes("original"));
    dir.write("pic.$$$", bytes("partial"));
    FileHolder none;
    EXPECT_EQ(replace_with_temporary(none, dir.file("pic.$$$"), dir.file("pic.qlx")), -1);
    EXPECT_FALSE(dir.exists("pic.$$$"));
    EXPECT_EQ(dir.read("pic.qlx"), bytes("original"));

    // removing such a "temporary" would remove the file itself
    FileHolder same(std::fopen(dir.file("pic.qlx").c_str(), "ab"));
    ASSERT_TRUE(same);
    EXPECT_EQ(replace_with_temporary(same, dir.file("pic.qlx"), dir.file("pic.qlx")), -1);
    EXPECT_FALSE(same);
    EXPECT_EQ(dir.read("pic.qlx"), bytes("original"));
}

// The target must still be the file the copy was made from: one replaced,
// truncated, written or grown since its state was taken is kept, and the
// copy goes.
TEST(ReplaceWithTemporary, ATargetChangedSinceItsStateWasTakenStays) {
    const struct {
        const char* what;
        void (*change)(const ScratchDir& dir);
        const char* after;
    } cases[] = {
        {"replaced",
         [](const ScratchDir& d) {
             d.write("other", bytes("theirs"));
             std::rename(d.file("other").c_str(), d.file("pic.qlx").c_str());
         },
         "theirs"},
        {"truncated", [](const ScratchDir& d) { EXPECT_EQ(truncate(d.file("pic.qlx").c_str(), 3), 0); }, "ori"},
        {"written in place",
         [](const ScratchDir& d) {
             FILE* f = std::fopen(d.file("pic.qlx").c_str(), "r+b");
             std::fputs("OR", f);
             std::fclose(f);
         },
         "ORiginal"},
        {"grown",
         [](const ScratchDir& d) {
             FILE* f = std::fopen(d.file("pic.qlx").c_str(), "ab");
             std::fputs("+", f);
             std::fclose(f);
         },
         "original+"},
        {"removed", [](const ScratchDir& d) { std::remove(d.file("pic.qlx").c_str()); }, ""},
        {"left alone", [](const ScratchDir&) {}, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("pic.qlx", bytes("original"));
        // written long ago, so that any write gives it a new time
        const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file("pic.qlx").c_str(), long_ago, 0), 0);
        FileState opened;
        ASSERT_EQ(file_state(dir.file("pic.qlx"), opened), 0);
        c.change(dir);
        FileHolder temp(open_temporary(dir.file("pic.$$$"), "new"));
        const bool alone = std::string(c.after) == "new";
        EXPECT_EQ(replace_with_temporary(temp, dir.file("pic.$$$"), dir.file("pic.qlx"), &opened), alone ? 0 : -2);
        EXPECT_FALSE(temp);
        EXPECT_FALSE(dir.exists("pic.$$$"));
        EXPECT_EQ(dir.read("pic.qlx"), bytes(c.after));
    }
}

TEST(ReplaceWithTemporary, ASymbolicLinkStaysALinkAndItsFileIsUpdated) {
    ScratchDir dir;
    dir.write("real.qlx", bytes("old"));
    ASSERT_EQ(chmod(dir.file("real.qlx").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.qlx", dir.file("link.qlx").c_str()), 0);
    FileHolder temp(open_temporary(dir.file("link.$$$"), "new"));
    ASSERT_EQ(replace_with_temporary(temp, dir.file("link.$$$"), dir.file("link.qlx")), 0);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("link.qlx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real.qlx"), bytes("new"));
    EXPECT_EQ(mode_of(dir.file("real.qlx")), 0640u);
    EXPECT_FALSE(dir.exists("link.$$$"));
}

TEST(TemporaryLock, HeldFromCreationUntilAfterTheRename) {
    ScratchDir dir;
    const std::string temp_name = dir.file("pic.$$$");
    dir.write("pic.qlx", bytes("old"));
    EXPECT_FALSE(temporary_file_locked(temp_name));   // no file
    FileHolder temp(create_temporary_file(temp_name));
    ASSERT_TRUE(temp);
    EXPECT_FALSE(temporary_file_locked(temp_name));   // nobody locks it yet: a left-over file
    const int lock = lock_temporary_file(temp.get());
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(temporary_file_locked(temp_name));
    ASSERT_GE(std::fputs("new", temp.get()), 0);
    std::fflush(temp.get());
    // the copy's own stream is closed before the rename; the lock outlives it
    const int in = open(temp_name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_EQ(replace_with_temporary(temp, temp_name, dir.file("pic.qlx")), 0);
    EXPECT_NE(flock(in, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(close(lock), 0);
    EXPECT_EQ(flock(in, LOCK_SH | LOCK_NB), 0);
    close(in);
    EXPECT_EQ(dir.read("pic.qlx"), bytes("new"));
}

TEST(DiscardTemporary, ClosesAndRemovesTheUnfinishedCopy) {
    ScratchDir dir;
    dir.write("pic.qlx", bytes("original"));
    FileHolder temp(open_temporary(dir.file("pic.$$$"), "half written"));
    discard_temporary(temp, dir.file("pic.$$$"));
    EXPECT_FALSE(temp);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.qlx"});
    EXPECT_EQ(dir.read("pic.qlx"), bytes("original"));
}

// ---- copies of byte ranges ----

// Bytes whose value depends on their position, so that a range copied from
// or to the wrong place shows.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 131 + (i >> 9));
    return b;
}

Bytes slice(const Bytes& b, size_t from, size_t count) {
    return Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + count));
}

const CopyWay WAYS[] = {CopyWay::kernel_first, CopyWay::buffered};
const char* name_of(CopyWay way) { return way == CopyWay::kernel_first ? "kernel first" : "buffered"; }

// An input stream that has read `skip` bytes through a buffer of its own,
// so that it holds bytes read ahead of its position, as the rewrites' inputs do.
FILE* open_input_at(const std::string& path, std::vector<char>& buffer, size_t skip) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return nullptr;
    buffer.assign(64 * 1024, 0);
    std::setvbuf(in, buffer.data(), _IOFBF, buffer.size());
    Bytes skipped(skip);
    if (std::fread(skipped.data(), 1, skip, in) != skip) {
        std::fclose(in);
        return nullptr;
    }
    return in;
}

// Appends the next n bytes of in to out through the streams, as a rewrite
// goes on after a copy.
void pass_through(FILE* in, FILE* out, size_t n) {
    Bytes b(n);
    ASSERT_EQ(std::fread(b.data(), 1, n, in), n);
    ASSERT_EQ(std::fwrite(b.data(), 1, n, out), n);
}

// Header written through the stream, the range copied, a trailer through the
// stream again, then the input's bytes after the range: the file holds them
// all in that order, whichever way the range was copied.
TEST(CopyBytes, StreamedBytesAndTheCopiedRangeFollowEachOther) {
    struct Case {
        const char* what;
        size_t skip;
        uint64_t count;
    };
    const Case cases[] = {
        {"nothing", 10, 0},
        {"a short range", 77, 1000},
        {"just too short for the kernel", 5, KERNEL_COPY_MIN - 1},
        {"the kernel's shortest", 70000, KERNEL_COPY_MIN},
        {"more than one kernel step", 123, KERNEL_COPY_STEP + 4321},
    };
    const Bytes head = {'H', 'E', 'A', 'D'};
    const Bytes tail = {'T', 'A', 'I', 'L'};
    const size_t after = 16;   // bytes read from the input after the copy
    ScratchDir dir;
    const Bytes source = pattern(KERNEL_COPY_STEP + 80000);
    dir.write("in.qlx", source);
    for (const Case& c : cases) {
        for (const CopyWay way : WAYS) {
            SCOPED_TRACE(std::string(c.what) + ", " + name_of(way));
            std::vector<char> buffer;
            FileHolder in(open_input_at(dir.file("in.qlx"), buffer, c.skip));
            FileHolder out(std::fopen(dir.file("out.qlx").c_str(), "wb"));
            ASSERT_TRUE(in && out);
            ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), out.get()), head.size());
            EXPECT_EQ(copy_bytes(in.get(), out.get(), c.count, way), CopyResult::copied);
            ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), out.get()), tail.size());
            pass_through(in.get(), out.get(), after);
            ASSERT_EQ(out.close(), 0);

            Bytes want = head;
            const Bytes range = slice(source, c.skip, size_t(c.count));
            want.insert(want.end(), range.begin(), range.end());
            want.insert(want.end(), tail.begin(), tail.end());
            const Bytes next = slice(source, size_t(c.skip + c.count), after);
            want.insert(want.end(), next.begin(), next.end());
            EXPECT_TRUE(dir.read("out.qlx") == want);
        }
    }
}

// A range that runs one byte past the end of the input fails as a short
// read, both when it ends in the buffer and in the kernel's copy.
TEST(CopyBytes, ARangePastTheEndOfTheInputIsAShortRead) {
    const size_t size = 300000;
    struct Case {
        size_t skip;
        uint64_t count;
    };
    const Case cases[] = {{100, size - 100 + 1}, {size - 999, 1000}};
    ScratchDir dir;
    dir.write("in.qlx", pattern(size));
    for (const Case& c : cases) {
        for (const CopyWay way : WAYS) {
            SCOPED_TRACE(std::to_string(c.count) + " bytes, " + name_of(way));
            std::vector<char> buffer;
            FileHolder in(open_input_at(dir.file("in.qlx"), buffer, c.skip));
            FileHolder out(std::fopen(dir.file("out.qlx").c_str(), "wb"));
            ASSERT_TRUE(in && out);
            EXPECT_EQ(copy_bytes(in.get(), out.get(), c.count, way), CopyResult::short_read);
        }
    }
}

// An output the kernel will not copy to, a file opened for appending: the
// buffer copies the whole range, and the bytes are the same.
TEST(CopyBytes, AnOutputTheKernelRefusesIsCopiedThroughTheBuffer) {
    ScratchDir dir;
    const Bytes source = pattern(400000);
    dir.write("in.qlx", source);
    dir.write("out.qlx", {'H', 'E', 'A', 'D'});
    std::vector<char> buffer;
    FileHolder in(open_input_at(dir.file("in.qlx"), buffer, 1000));
    FileHolder out(std::fopen(dir.file("out.qlx").c_str(), "ab"));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(copy_bytes(in.get(), out.get(), 300000), CopyResult::copied);
    pass_through(in.get(), out.get(), 16);
    ASSERT_EQ(out.close(), 0);
    Bytes want = {'H', 'E', 'A', 'D'};
    const Bytes range = slice(source, 1000, 300016);
    want.insert(want.end(), range.begin(), range.end());
    EXPECT_TRUE(dir.read("out.qlx") == want);
}

// Device outputs (nodes made here, like /dev/null and /dev/full): the
// kernel copy refuses them, the buffer takes over and reports what the
// device does with the bytes; the input ends up right after the range.
TEST(CopyBytes, DeviceOutputsThroughTheBuffer) {
    ScratchDir dir;
    const Bytes source = pattern(400000);
    dir.write("in.qlx", source);
    struct Case {
        const char* node;
        unsigned minor;
        CopyResult result;
    };
    const Case cases[] = {{"null", 3, CopyResult::copied}, {"full", 7, CopyResult::short_write}};
    for (const Case& c : cases) {
        const std::string node = dir.file(c.node);
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "cannot make a device node here (needs root)";
        for (const CopyWay way : WAYS) {
            SCOPED_TRACE(std::string(c.node) + ", " + name_of(way));
            std::vector<char> buffer;
            FileHolder in(open_input_at(dir.file("in.qlx"), buffer, 500));
            FileHolder out(std::fopen(node.c_str(), "wb"));
            ASSERT_TRUE(in && out);
            EXPECT_EQ(copy_bytes(in.get(), out.get(), 300000, way), c.result);
            if (c.result != CopyResult::copied) continue;
            Bytes next(16);
            ASSERT_EQ(std::fread(next.data(), 1, next.size(), in.get()), next.size());
            EXPECT_TRUE(next == slice(source, 300500, 16));
        }
    }
}

}   // namespace

TEST(TemporaryName, NeverTheInputItself) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"PIC.QLX", "PIC.$$$"},
        {"dir/pic.qlx", "dir/pic.$$$"},
        {"abcd", "a$$$"},
        {"ab", "ab$$$"},
        {"x", "x$$$"},
        {"abc", "$$$"},
        {"p.$$$", "p.$$$$$$"},
        {"d/ab", "d/ab$$$"},
        {"dir.x/abc", "dir.x/$$$"},
        {"../x", "../x$$$"},
        {"$$$", "$$$$$$"},
        {"../photos/sunset.qlx", "../photos/sunset.$$$"},
    };
    for (const Case& c : cases) EXPECT_EQ(temporary_name(c.in), c.out) << c.in;
}

TEST(ExtensionDot, OnlyTheLastPathPartCounts) {
    struct Case {
        const char* name;
        size_t dot;
    };
    const Case cases[] = {
        {"pic", std::string::npos},
        {"pic.qlx", 3},
        {"a.b.c", 1},
        {"dd.d/pic", std::string::npos},
        {"dd.d/pic.x", 8},
        {"./pic", std::string::npos},
        {"../pic", std::string::npos},
        {".hidden", std::string::npos},
        {"..two.qlx", 5},
        {"dir/", std::string::npos},
        {"", std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(extension_dot(c.name), c.dot) << c.name;
}
