// Output files that are complete or absent: the temporary name beside the
// target, the rename, permission bits, failures that keep an older file,
// symbolic links followed, devices and FIFOs written directly, and the
// stream buffer the output owns.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "apps/output_file.h"
#include "tests/support/device_outputs.h"
#include "tests/support/run_program.h"

namespace {

using testrun::Bytes;

// The normal life of an output: create, write through the stream, commit. The target name stays
// free until the commit.
TEST(OutputFile, WrittenBesideItsTargetAndRenamedWhenDone) {
    testrun::ScratchDir dir;
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("pic.tif")), OutputFailure::ok);
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The
    // temporary has to share the target's folder because a rename cannot cross file systems.
    EXPECT_EQ(out.temp_name.rfind(dir.path + "/.pic.tif.", 0), 0u) << out.temp_name;
    FILE* f = output_stream(out);
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    EXPECT_FALSE(dir.exists("pic.tif"));   // nothing under the name until it is complete
    ASSERT_EQ(output_commit(out), OutputFailure::ok);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.tif"});
    EXPECT_TRUE(dir.read("pic.tif") == (Bytes{'d', 'a', 't', 'a'}));
    struct stat st;
    ASSERT_EQ(stat(dir.file("pic.tif").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file should have mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The commit puts a different file under the old name, so the old bits survive only if the new
// file is given them.
TEST(OutputFile, AReplacedFileKeepsItsPermissionBits) {
    testrun::ScratchDir dir;
    dir.write("old.ps", Bytes{'o'});
    // An explicit chmod makes the starting bits independent of the mask, and 0640 differs from the
    // 0644 a new file gets under the common mask 022.
    chmod(dir.file("old.ps").c_str(), 0640);
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("old.ps")), OutputFailure::ok);
    // Written straight to the descriptor: a commit must also work when no stream was ever asked
    // for.
    ASSERT_EQ(write(out.fd, "new", 3), 3);
    ASSERT_EQ(output_commit(out), OutputFailure::ok);
    struct stat st;
    ASSERT_EQ(stat(dir.file("old.ps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(dir.read("old.ps") == (Bytes{'n', 'e', 'w'}));
}

TEST(OutputFile, DiscardingKeepsTheOlderFileAndLeavesNoTemporary) {
    testrun::ScratchDir dir;
    dir.write("keep.gif", Bytes{'k'});
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("keep.gif")), OutputFailure::ok);
    // These four bytes are still in the stream's buffer when the output is discarded, and they
    // must not reach the older file.
    std::fputs("half", output_stream(out));
    output_discard(out);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"keep.gif"});
    EXPECT_TRUE(dir.read("keep.gif") == (Bytes{'k'}));
}

TEST(OutputFile, AFailedRenameRemovesTheTemporary) {
    testrun::ScratchDir dir;
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("taken")), OutputFailure::ok);
    // The folder is made only after the create, which would refuse it. Renaming a file onto a
    // folder fails, and that brings the commit to its error path.
    mkdir(dir.file("taken").c_str(), 0755);   // a folder made meanwhile cannot be replaced by a file
    EXPECT_EQ(output_commit(out), OutputFailure::cannot_write);
    // The folder itself is still there but does not show in this listing; a leftover temporary
    // would be a plain file.
    EXPECT_TRUE(dir.list().empty());
}

TEST(OutputFile, AFolderIsNoOutput) {
    testrun::ScratchDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    ASSERT_EQ(symlink("sub", dir.file("to_sub").c_str()), 0);
    for (const char* name : {"sub", "to_sub"}) {
        OutputFile out;
        // Cleared on each turn, so that EISDIR can come only from this call and not from the turn
        // before.
        errno = 0;
        EXPECT_EQ(output_create(out, dir.file(name)), OutputFailure::cannot_create) << name;
        EXPECT_EQ(errno, EISDIR) << name;
        EXPECT_EQ(out.fd, -1) << name;
    }
    EXPECT_TRUE(dir.list().empty());
}

// How many names a folder holds, hidden ones included.
size_t entries(const std::string& folder) {
    // Folders, links and dot files all count here, unlike in the scratch folder's own list; only
    // "." and ".." are left out. A folder that cannot be opened counts as 0.
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        closedir(d);
    }
    return n;
}

// Writes "new" through an output of that name and commits it.
OutputFailure write_new(const std::string& name, OutputAccess access = OutputAccess::sequential) {
    OutputFile out;
    // A failed create is returned before any stream is opened, so the caller gets either that
    // failure or the result of the commit.
    if (const OutputFailure f = output_create(out, name, access); f != OutputFailure::ok) return f;
    std::fputs("new", output_stream(out));
    return output_commit(out);
}

// Each case starts with both real.gif files holding 'o', so output that lands in the wrong one
// shows up as a changed byte.
TEST(OutputFile, ASymbolicLinkIsFollowedAndStays) {
    struct Case {
        const char* name;
        const char* link;      // what out.lnk points to (from the scratch folder)
        const char* via;       // a second link in the chain, or nullptr
        const char* written;   // the file that gets the output
    };
    const Case cases[] = {
        {"to a file beside it", "real.gif", nullptr, "real.gif"},
        {"to a file in another folder", "sub/real.gif", nullptr, "sub/real.gif"},
        {"relative to the link's own folder", "../real.gif", nullptr, "real.gif"},
        {"through a chain of links", "chain", "sub/real.gif", "sub/real.gif"},
        {"dangling: the file it names is made", "sub/new.gif", nullptr, "sub/new.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testrun::ScratchDir dir;
        mkdir(dir.file("sub").c_str(), 0755);
        dir.write("real.gif", Bytes{'o'});
        dir.write("sub/real.gif", Bytes{'o'});
        chmod(dir.file("real.gif").c_str(), 0640);
        chmod(dir.file("sub/real.gif").c_str(), 0640);
        // A target starting with "../" needs its link inside sub. From there "../real.gif" means
        // the scratch folder's file; resolved from the scratch folder instead, it would point
        // outside it.
        const bool relative_to_sub = std::string(c.link).rfind("../", 0) == 0;
        const std::string link = relative_to_sub ? "sub/out.lnk" : "out.lnk";
        ASSERT_EQ(symlink(c.link, dir.file(link).c_str()), 0);
        // This completes out.lnk -> chain -> sub/real.gif. The first link may be made before the
        // second, since a symbolic link does not need an existing target.
        if (c.via) {
            ASSERT_EQ(symlink(c.via, dir.file("chain").c_str()), 0);
        }
        ASSERT_EQ(write_new(dir.file(link)), OutputFailure::ok);
        EXPECT_TRUE(devices::is_link(dir.file(link)));
        EXPECT_TRUE(dir.read(c.written) == (Bytes{'n', 'e', 'w'}));
        struct stat st;
        ASSERT_EQ(stat(dir.file(c.written).c_str(), &st), 0);
        // Only the dangling link's file is new, and it has no earlier permission bits to keep.
        const bool made = std::string(c.written) == "sub/new.gif";
        if (!made) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);   // kept
        }
        // When the dangling link is written, neither file is the target, so both must still hold
        // the old byte.
        for (const std::string other : {"real.gif", "sub/real.gif"}) {
            if (other != c.written) {
                EXPECT_TRUE(dir.read(other) == (Bytes{'o'})) << other;
            }
        }
        // no temporary left in either folder
        EXPECT_EQ(entries(dir.path),
                  (relative_to_sub ? 2u : 3u) + (c.via ? 1u : 0u));   // real.gif sub [out.lnk] [chain]
        // sub holds real.gif in every case. The dangling case adds new.gif and the "../" case adds
        // the link, so each of those expects 2; the others expect 1. A forgotten temporary would
        // raise the count.
        EXPECT_EQ(entries(dir.file("sub")), 1u + (made ? 1u : 0u) + (relative_to_sub ? 1u : 0u));
    }
}

// The temporary takes its folder and name from the file at the end of the link. Beside the link it
// could lie on another file system than the file it has to replace.
TEST(OutputFile, TheTemporaryLiesBesideTheFileALinkNames) {
    testrun::ScratchDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    ASSERT_EQ(symlink("sub/real.gif", dir.file("out.lnk").c_str()), 0);
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("out.lnk")), OutputFailure::ok);
    EXPECT_EQ(out.temp_name.rfind(dir.path + "/sub/.real.gif.", 0), 0u) << out.temp_name;
    EXPECT_EQ(out.target, dir.path + "/sub/real.gif");
    output_discard(out);
    EXPECT_TRUE(devices::is_link(dir.file("out.lnk")));
    // The link was dangling, so a discarded output must not leave behind the file it names.
    EXPECT_FALSE(dir.exists("sub/real.gif"));
}

TEST(OutputFile, LinksInALoopAreNoOutput) {
    testrun::ScratchDir dir;
    // a names b and b names a, so following them never arrives at a file.
    ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
    OutputFile out;
    EXPECT_EQ(output_create(out, dir.file("a")), OutputFailure::cannot_create);
    EXPECT_TRUE(devices::is_link(dir.file("a")));
    EXPECT_TRUE(dir.list().empty());
}

// A rename would put a plain file in the place of the device node, so a device is opened and
// written itself, whether named directly or through a link.
TEST(OutputFile, ACharacterDeviceIsWrittenDirectly) {
    struct Case {
        const char* name;
        unsigned minor;
        OutputAccess access;
        OutputFailure commit;
    };
    const Case cases[] = {
        {"null, front to back", devices::NULL_MINOR, OutputAccess::sequential, OutputFailure::ok},
        {"null, with seeks", devices::NULL_MINOR, OutputAccess::seekable, OutputFailure::ok},
        {"full, front to back", devices::FULL_MINOR, OutputAccess::sequential, OutputFailure::cannot_write},
        {"full, with seeks", devices::FULL_MINOR, OutputAccess::seekable, OutputFailure::cannot_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testrun::ScratchDir dir;
        // Making a device node usually needs privileges. The skip leaves the whole test, not just
        // this case.
        if (!devices::make_char_device(dir.file("dev"), c.minor)) GTEST_SKIP() << "mknod not allowed";
        ASSERT_EQ(symlink("dev", dir.file("to_dev").c_str()), 0);
        for (const char* name : {"dev", "to_dev"}) {
            OutputFile out;
            ASSERT_EQ(output_create(out, dir.file(name), c.access), OutputFailure::ok) << name;
            EXPECT_TRUE(out.direct);
            EXPECT_TRUE(out.temp_name.empty());
            EXPECT_EQ(out.interrupt_slot, -1);
            EXPECT_TRUE(dir.list().empty());   // no temporary beside it
            std::fputs("new", output_stream(out));
            // "new" is smaller than the stream's buffer, so the full device refuses it only when
            // the commit flushes. The commit therefore has to report the error.
            EXPECT_EQ(output_commit(out), c.commit) << name;
            EXPECT_TRUE(devices::is_char_device(dir.file("dev")));
            EXPECT_TRUE(devices::is_link(dir.file("to_dev")));
            EXPECT_TRUE(dir.list().empty());
        }
    }
}

TEST(OutputFile, AFifoGetsTheBytesInOrder) {
    // A writer that seeks cannot seek in a FIFO: its bytes are gathered in an
    // unnamed file and copied over at the commit.
    for (const OutputAccess access : {OutputAccess::sequential, OutputAccess::seekable}) {
        testrun::ScratchDir dir;
        // The reader comes first because opening a FIFO for writing waits, or fails, while nobody
        // has it open for reading.
        devices::FifoReader reader(dir.file("pipe"));
        ASSERT_TRUE(reader.ok());
        OutputFile out;
        ASSERT_EQ(output_create(out, dir.file("pipe"), access), OutputFailure::ok);
        EXPECT_TRUE(out.direct);
        // Sequential output arrives as written, "xxcd". In the seekable run the "ab" written at
        // offset 0 replaces "xx", giving "abcd".
        ASSERT_EQ(write(out.fd, "xxcd", 4), 4);
        if (access == OutputAccess::seekable) {
            // pwrite fails on a FIFO, so this succeeds only if the descriptor belongs to a real
            // file.
            ASSERT_EQ(pwrite(out.fd, "ab", 2, 0), 2);   // back to the start, like a header filled in last
        }
        ASSERT_EQ(output_commit(out), OutputFailure::ok);
        // A FIFO's reader sees the end of the data only once the writing ends are closed, so this
        // must follow the commit.
        const Bytes& got = reader.finish();
        const std::string text(got.begin(), got.end());
        EXPECT_EQ(text, access == OutputAccess::seekable ? "abcd" : "xxcd");
        EXPECT_TRUE(dir.list().empty());
    }
}

// There is no temporary to remove here. The descriptor and stream are reset, and the device node
// must survive.
TEST(OutputFile, DiscardingADirectOutputOnlyClosesIt) {
    testrun::ScratchDir dir;
    if (!devices::make_char_device(dir.file("dev"), devices::NULL_MINOR)) GTEST_SKIP() << "mknod not allowed";
    OutputFile out;
    ASSERT_EQ(output_create(out, dir.file("dev")), OutputFailure::ok);
    std::fputs("half", output_stream(out));
    output_discard(out);
    EXPECT_EQ(out.fd, -1);
    EXPECT_EQ(out.stream, nullptr);
    EXPECT_TRUE(devices::is_char_device(dir.file("dev")));
}

// The temporary would go into the target's folder, so a missing folder shows at the create, before
// anything is written. The descriptor stays at -1.
TEST(OutputFile, AMissingFolderFailsAtOnce) {
    testrun::ScratchDir dir;
    OutputFile out;
    EXPECT_EQ(output_create(out, dir.file("no/such/pic.tif")), OutputFailure::cannot_create);
    EXPECT_EQ(out.fd, -1);
}

// The match is made on the file's identity, not on its spelling: a link to the input counts as the
// input. A name that does not exist matches nothing.
TEST(OutputFile, NamesFileSeesTheSameFileUnderAnotherName) {
    testrun::ScratchDir dir;
    dir.write("in.qlx", Bytes{1});
    ASSERT_EQ(symlink("in.qlx", dir.file("alias").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("in.qlx").c_str(), &st), 0);
    EXPECT_TRUE(names_file(dir.file("alias"), st));
    EXPECT_TRUE(names_file(dir.file("in.qlx"), st));
    EXPECT_FALSE(names_file(dir.file("other"), st));
}

// glibc takes a buffer size only with a buffer: the stream really writes
// in pieces of the size asked for (the default STREAM_BUFFER_SIZE).
TEST(OutputFile, StreamHasABufferOfTheSizeAskedFor) {
    testrun::ScratchDir dir;
    for (size_t size : {STREAM_BUFFER_SIZE, size_t(200000)}) {
        OutputFile out;
        ASSERT_EQ(output_create(out, dir.file("big")), OutputFailure::ok);
        // The default size is left out of the call, so that the default argument itself is tested.
        FILE* f = size == STREAM_BUFFER_SIZE ? output_stream(out) : output_stream(out, size);
        ASSERT_NE(f, nullptr);
        const std::string block(1000, 'x');
        std::fputs(block.c_str(), f);
        EXPECT_EQ(__fbufsize(f), size);
        struct stat st;
        // fstat sees only bytes that have left the stream's buffer. After 1000 bytes, fewer than
        // either buffer holds, the size must still be 0.
        ASSERT_EQ(fstat(out.fd, &st), 0);
        EXPECT_EQ(st.st_size, 0) << "written before the buffer was full";
        // This brings the total to 301000 bytes. With a buffer of 200000 one full piece is in the
        // file and 101000 bytes wait in memory, so the size divides evenly.
        for (int i = 0; i < 300; ++i) std::fputs(block.c_str(), f);
        ASSERT_EQ(fstat(out.fd, &st), 0);
        EXPECT_EQ(size_t(st.st_size) % size, 0u) << "a write of another size";
        ASSERT_EQ(output_commit(out), OutputFailure::ok);
        // The commit must flush the part-filled buffer too, or the last bytes would be missing.
        EXPECT_EQ(dir.read("big").size(), 301000u);
    }
}

}   // namespace
