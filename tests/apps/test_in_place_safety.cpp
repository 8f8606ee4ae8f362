// In-place rewrites under hostile conditions: killed at random moments, a
// full disk, a folder that cannot be written, and another program changing
// the file during the run.  Afterwards the file is byte for byte the
// original, the complete new file or the other program's version; no
// temporary file is left except the one a killed run leaves, and the next
// run names that one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/unfinished_outputs.h"
#include "tests/support/run_program.h"

namespace {

using outputtest::big_picture;
using outputtest::Bytes;

struct InPlaceCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;   // the file is b.qlx
};
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

const InPlaceCase PROGRAMS[] = {
    {"qlxpack", "qlxpack", {"b.qlx"}},
    {"qlxedit", "qlxedit", {"-noprompt", "-nostamp", "b.qlx"}},
};

const char* const TEMPORARY = "b.$$$";
const std::string LEFTOVER_LINES =
    "Unable to create output file.\nb.$$$ is left from an interrupted run and may be removed.\n";

auto name_of = [](const auto& info) { return std::string(info.param.name); };

// The file a finished run makes of the picture, and how long the run took.
Bytes finished_file(const InPlaceCase& c, const Bytes& picture, double* seconds = nullptr) {
    testrun::ScratchDir dir;
    dir.write("b.qlx", picture);
    const auto start = std::chrono::steady_clock::now();
    const testrun::Result r = testrun::run(c.program, c.args, "", dir.path);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return dir.read("b.qlx");
}

// The folder holds the file and nothing else.
void expect_only_the_file(const testrun::ScratchDir& dir) { EXPECT_EQ(dir.list(), std::vector<std::string>{"b.qlx"}); }

// A run that finds a temporary file in the way names it and changes nothing.
void expect_leftover_named(const InPlaceCase& c, const std::string& folder, const Bytes& file) {
    const testrun::Result r = testrun::run(c.program, c.args, "", folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(LEFTOVER_LINES), std::string::npos) << r.out;
    EXPECT_TRUE(testrun::read_file(folder + "/b.qlx") == file);
}

// ---- killed at random moments ----

class KilledAtRandom : public testing::TestWithParam<InPlaceCase> {};

TEST_P(KilledAtRandom, FileIsWholeAndTheLeftoverIsNamed) {
    const InPlaceCase& c = GetParam();
    const Bytes original = big_picture();
    double run_seconds = 0;
    const Bytes finished = finished_file(c, original, &run_seconds);
    ASSERT_FALSE(finished == original);
    int left_behind = 0;
    // One run, killed when kill_now says so; returns whether the kill came
    // while the copy was being written.
    auto killed_run = [&](const std::function<bool(const testrun::ScratchDir&, double)>& kill_now) {
        testrun::ScratchDir dir;
        dir.write("b.qlx", original);
        bool started = false, killed = false;
        std::chrono::steady_clock::time_point start;
        const testrun::Result r = testrun::run(c.program, c.args, "", dir.path, 120, [&](int pid) {
            const auto now = std::chrono::steady_clock::now();
            if (!started) {
                started = true;
                start = now;
            }
            if (!killed && kill_now(dir, std::chrono::duration<double>(now - start).count())) {
                kill(pid, SIGKILL);
                killed = true;
            }
        });
        const Bytes after = dir.read("b.qlx");
        EXPECT_TRUE(after == original || after == finished) << "the file is neither the original nor the new one";
        for (const std::string& name : dir.list()) EXPECT_TRUE(name == "b.qlx" || name == TEMPORARY) << name;
        if (!dir.exists(TEMPORARY)) return false;
        // Killed while writing the copy: the file was never touched.
        ++left_behind;
        EXPECT_EQ(r.status, 128 + SIGKILL);
        EXPECT_TRUE(after == original);
        expect_leftover_named(c, dir.path, original);
        // Once it is removed, as the message says it may be, the run succeeds.
        EXPECT_EQ(std::remove(dir.file(TEMPORARY).c_str()), 0);
        const testrun::Result again = testrun::run(c.program, c.args, "", dir.path);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_TRUE(dir.read("b.qlx") == finished);
        expect_only_the_file(dir);
        return true;
    };
    // The kills are spread over a little more than a whole run.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> moment(0.0, 1.3 * run_seconds);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const double delay = moment(rng);
        killed_run([delay](const testrun::ScratchDir&, double elapsed) { return elapsed >= delay; });
    }
    // On a busy machine the random moments may all miss the copy; these
    // runs are killed as soon as the copy is seen.
    for (int i = 0; i < 5 && left_behind == 0; ++i) {
        SCOPED_TRACE("run killed during the copy " + std::to_string(i));
        killed_run([](const testrun::ScratchDir& dir, double) { return dir.exists(TEMPORARY); });
    }
    EXPECT_GT(left_behind, 0) << "no kill came while the copy was being written";
}

INSTANTIATE_TEST_SUITE_P(Programs, KilledAtRandom, testing::ValuesIn(PROGRAMS), name_of);

// ---- a small file system of our own: full, or read-only ----

// A tmpfs mounted on a folder for the test's lifetime (root only).
struct Tmpfs {
    std::string path;
    std::string options;
    bool mounted = false;
    std::string failure;
    Tmpfs(const std::string& where, const std::string& mount_options) : path(where), options(mount_options) {
        if (geteuid() != 0) {
            failure = "mounting a file system needs root";
            return;
        }
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            failure = std::string("cannot make the mount point: ") + std::strerror(errno);
            return;
        }
        if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            failure = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    bool make_read_only() const {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options.c_str()) ==
               0;
    }
    ~Tmpfs() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
};

// The regular files of a folder, sorted.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            struct stat st;
            if (lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FullDisk : public testing::TestWithParam<InPlaceCase> {};

TEST_P(FullDisk, FailsAsAWriteErrorAndKeepsTheFile) {
    const InPlaceCase& c = GetParam();
    const Bytes original = big_picture();   // 27 MB: the copy does not fit beside it
    testrun::ScratchDir dir;
    Tmpfs disk(dir.file("disk"), "size=40m");
    if (!disk.mounted) GTEST_SKIP() << "no full disk to test on: " << disk.failure;
    testrun::write_file(disk.path + "/b.qlx", original);
    ASSERT_TRUE(testrun::read_file(disk.path + "/b.qlx") == original);

    const testrun::Result r = testrun::run(c.program, c.args, "", disk.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("rror writing"), std::string::npos) << r.out;
    EXPECT_TRUE(testrun::read_file(disk.path + "/b.qlx") == original);
    EXPECT_EQ(files_in(disk.path), std::vector<std::string>{"b.qlx"});

    // A temporary file left on the full disk is named.
    testrun::write_file(disk.path + "/" + TEMPORARY, {'x'});
    expect_leftover_named(c, disk.path, original);
}

INSTANTIATE_TEST_SUITE_P(Programs, FullDisk, testing::ValuesIn(PROGRAMS), name_of);

// ---- a folder that cannot be written ----

enum class Unwritable { read_only_mount, folder_mode };

struct ReadOnlyCase {
    const char* name;
    InPlaceCase program;
    Unwritable how;
    bool leftover;   // a temporary file is in the folder already
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFolder : public testing::TestWithParam<ReadOnlyCase> {};

// Mode bits do not stop root, so as root the folder-mode case runs the
// program as an unprivileged user.
TEST_P(ReadOnlyFolder, NothingIsCreatedAndTheFileStays) {
    const ReadOnlyCase& c = GetParam();
    const Bytes original = big_picture();
    testrun::ScratchDir dir;
    std::string folder = dir.path;
    std::unique_ptr<Tmpfs> mounted;
    std::string program = c.program.program;
    std::vector<std::string> args = c.program.args;
    if (c.how == Unwritable::read_only_mount) {
        mounted = std::make_unique<Tmpfs>(dir.file("ro"), "size=64m");
        if (!mounted->mounted) GTEST_SKIP() << "no read-only file system to test on: " << mounted->failure;
        folder = mounted->path;
    }
    testrun::write_file(folder + "/b.qlx", original);
    if (c.leftover) testrun::write_file(folder + "/" + TEMPORARY, {'x'});
    ASSERT_EQ(chmod((folder + "/b.qlx").c_str(), 0644), 0);
    if (c.how == Unwritable::read_only_mount) {
        ASSERT_TRUE(mounted->make_read_only()) << std::strerror(errno);
    } else {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        if (geteuid() == 0) {
            if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is needed to run as another user";
            args.insert(args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", testrun::program_path(program)});
            program = "/usr/bin/setpriv";
        }
    }
    const testrun::Result r = testrun::run(program, args, "", folder);
    if (r.status == 126) GTEST_SKIP() << "the unprivileged user cannot enter " << folder;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.leftover ? LEFTOVER_LINES : "Unable to create output file.\n"), std::string::npos) << r.out;
    if (!c.leftover) {
        EXPECT_EQ(r.out.find("left from an interrupted run"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(testrun::read_file(folder + "/b.qlx") == original);
    std::vector<std::string> want = {"b.qlx"};
    if (c.leftover) want.push_back(TEMPORARY);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files_in(folder), want);
    chmod(folder.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyFolder,
    testing::Values(ReadOnlyCase{"qlxpackMount", PROGRAMS[0], Unwritable::read_only_mount, false},
                    ReadOnlyCase{"qlxeditMount", PROGRAMS[1], Unwritable::read_only_mount, false},
                    ReadOnlyCase{"qlxpackMountLeftover", PROGRAMS[0], Unwritable::read_only_mount, true},
                    ReadOnlyCase{"qlxpackFolderMode", PROGRAMS[0], Unwritable::folder_mode, false},
                    ReadOnlyCase{"qlxeditFolderMode", PROGRAMS[1], Unwritable::folder_mode, false},
                    ReadOnlyCase{"qlxeditFolderModeLeftover", PROGRAMS[1], Unwritable::folder_mode, true}),
    name_of);

// ---- another program changes the file during the run ----

enum class Change { truncated, replaced, written_in_place };

struct ChangeCase {
    const char* name;
    InPlaceCase program;
    Change change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedDuringRun : public testing::TestWithParam<ChangeCase> {};

// The program is stopped while it writes its copy, the file is changed
// under it, and it goes on: the other program's version is what stays.
TEST_P(ChangedDuringRun, TheOtherVersionStays) {
    const ChangeCase& c = GetParam();
    const Bytes original = big_picture();
    Bytes other;
    switch (c.change) {
        case Change::truncated:
            other.assign(original.begin(), original.begin() + original.size() / 2);
            break;
        case Change::replaced:
            other = Bytes(5000, 0x42);
            break;
        case Change::written_in_place:
            other = original;
            std::fill(other.begin() + 1000, other.begin() + 5096, uint8_t(0x5A));
            break;
    }
    testrun::ScratchDir dir;
    const std::string file = dir.file("b.qlx");
    bool changed = false;
    testrun::Result r;
    for (int attempt = 0; attempt < 5 && !changed; ++attempt) {
        dir.write("b.qlx", original);
        // A file last written long ago, as files usually are.
        const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0);
        r = testrun::run(c.program.program, c.program.args, "", dir.path, 120, [&](int pid) {
            if (changed || !dir.exists(TEMPORARY)) return;
            kill(pid, SIGSTOP);
            // Only while the copy is still being written, well before the rename.
            struct stat st;
            const bool writing = stat(dir.file(TEMPORARY).c_str(), &st) == 0 && uint64_t(st.st_size) > 1000000 &&
                                 uint64_t(st.st_size) < original.size() / 2;
            if (writing) {
                switch (c.change) {
                    case Change::truncated:
                        EXPECT_EQ(truncate(file.c_str(), off_t(other.size())), 0);
                        break;
                    case Change::replaced:
                        dir.write("b.new", other);
                        EXPECT_EQ(std::rename(dir.file("b.new").c_str(), file.c_str()), 0);
                        break;
                    case Change::written_in_place: {
                        const int fd = open(file.c_str(), O_WRONLY);
                        EXPECT_EQ(pwrite(fd, other.data() + 1000, 4096, 1000), 4096);
                        close(fd);
                        break;
                    }
                }
                changed = true;
            }
            kill(pid, SIGCONT);
        });
    }
    ASSERT_TRUE(changed) << "the file could not be changed while the copy was being written";
    EXPECT_EQ(r.status, 1);
    const bool told = r.out.find("b.qlx was changed by another program during the run and is left as it is now.\n") !=
                      std::string::npos;
    // A truncated file may instead end the reading early.
    EXPECT_TRUE(told || (c.change == Change::truncated && r.out.find("rror") != std::string::npos)) << r.out;
    EXPECT_TRUE(dir.read("b.qlx") == other) << "the file is not the other program's version";
    expect_only_the_file(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedDuringRun,
                         testing::Values(ChangeCase{"qlxpackTruncated", PROGRAMS[0], Change::truncated},
                                         ChangeCase{"qlxpackReplaced", PROGRAMS[0], Change::replaced},
                                         ChangeCase{"qlxpackWrittenInPlace", PROGRAMS[0], Change::written_in_place},
                                         ChangeCase{"qlxeditTruncated", PROGRAMS[1], Change::truncated},
                                         ChangeCase{"qlxeditReplaced", PROGRAMS[1], Change::replaced},
                                         ChangeCase{"qlxeditWrittenInPlace", PROGRAMS[1], Change::written_in_place}),
                         name_of);

}   // namespace
