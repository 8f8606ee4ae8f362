// qlxpack end to end: the input is replaced whole or not at all, never left
// missing or partly written, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/qlxpack/pack_test_support.h"

using namespace packtest;
using fixture::Image;

namespace {

// Runs qlxpack as an unprivileged user when the tests run as root, so that
// permission bits take effect.  The folder is opened up to that user.
testrun::Result pack_unprivileged(const testrun::ScratchDir& dir, const std::vector<std::string>& args) {
    // An ordinary user is already bound by permission bits, so only root needs the detour through
    // setpriv, which also drops root's supplementary groups.
    if (geteuid() != 0) return pack(dir, args);
    // That user must be able to write in the folder, because the temporary file is created there
    // and renamed over the input.
    chmod(dir.path.c_str(), 0777);
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    testrun::program_path("qlxpack")};
    all.insert(all.end(), args.begin(), args.end());
    return testrun::run("/usr/bin/setpriv", all, "", dir.path);
}

Image restored_type(Image img, uint8_t type) {
    img.header.image_type = type;
    return img;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-ID and sticky bits. If stat
    // fails, the zeroed struct makes the result 0 and the failed check above is already recorded.
    return st.st_mode & 07777;
}

}   // namespace

TEST(PackSafety, RefusedFilesStayByteForByte) {
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    Image v2 = fixture::make_image(10, 24, 30, 4);
    v2.trailer = fixture::full_trailer(v2);
    Image bare_footer = fixture::make_image(2, 8, 30, 4);
    bare_footer.trailer = fixture::Trailer{};
    // A footer without further trailer data is refused just as a full format 2.0 file is, so its
    // signature is enough. The 25-byte file is one byte short of a footer, which takes 26: 8 bytes
    // and an 18-byte signature with its closing zero.
    const Case cases[] = {
        {"format 2.0", fixture::build(v2), "Input file must be original QLX format.\n"},
        {"footer alone", fixture::build(bare_footer), "Input file must be original QLX format.\n"},
        {"shorter than a footer", Bytes(25, 0), "Error seeking to end of file for possible extension data.\n"},
        {"empty file", Bytes{}, "Error seeking to end of file for possible extension data.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        dir.write("f.qlx", c.file);
        // The message is the same for every option, so the format is checked before the image
        // type: otherwise -unpack on the type 2 picture would be refused for its type. The runs
        // share one file, so a change made by an earlier run would show.
        for (const char* opt : {"-unpack", "-32to24", "-unpack"}) {
            const auto r = pack(dir, {opt, "f.qlx"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, std::string("Processing QLX File: f.qlx\n") + c.message);
            ASSERT_EQ(r.files.size(), 1u);
            EXPECT_EQ(r.files.at("f.qlx"), c.file);
        }
    }
}

TEST(PackSafety, LowerCaseSignatureIsOldFormat) {
    testrun::ScratchDir dir;
    Image img = fixture::make_image(2, 24, 10, 2);
    img.trailer = fixture::Trailer{};
    // The signature is compared with regard to case, so this one does not count. The file is taken
    // for original format, and its 26 footer bytes are dropped like other data after the image.
    img.trailer->signature = "kestralume-xfile.";
    dir.write("f.qlx", fixture::build(img));
    const auto r = pack(dir, {"f.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("f.qlx"), fixture::build(fixture::make_image(10, 24, 10, 2)));
}

TEST(PackSafety, TruncatedFilesFailAndStayUnchanged) {
    struct Case {
        const char* what;
        std::string option;
        Image img;
        size_t keep;   // bytes kept of the built file
        const char* message;
    };
    const Image mapped = fixture::make_image(1, 8, 40, 10);   // 18 + 768 map + 400
    const Image packed_mapped = fixture::make_image(9, 8, 40, 10);
    const Image deep = fixture::make_image(2, 32, 40, 10);
    const Image packed24 = fixture::make_image(10, 24, 40, 10);
    const size_t packed24_size = fixture::build(packed24).size();
    // With height 0 no pixels can be missing, so the cut ID is the only thing left to fail on.
    Image long_id = fixture::make_image(2, 24, 40, 0);   // no image data at all
    long_id.id = Bytes(200, 'i');
    Image mapped_id = mapped;
    mapped_id.id = Bytes(255, 'j');
    // Parts are read in file order, ID, map, then image, and the first one cut names the error:
    // with 254 of 255 ID bytes kept, the map is missing too, yet the ID is reported. Several cuts
    // lack a single byte, such as 18 + 768 + 399 = 1185 of 1186. Even the 30-byte file is longer
    // than a footer, so the length check does not refuse it first.
    const Case cases[] = {
        {"compress, pixels missing", "", mapped, 18 + 768 + 399, "Error reading uncompressed data.\n"},
        {"compress, colour map cut", "", mapped, 18 + 300, "Error reading color map.\n"},
        {"unpack, colour map cut", "-unpack", packed_mapped, 18 + 767, "Error reading color map.\n"},
        {"unpack, inside a packet", "-unpack", packed24, packed24_size - 2, "Error reading RLE data.\n"},
        {"unpack, after a packet", "-unpack", packed24, packed24_size - 3 * 13, "Error reading RLE data.\n"},
        {"unpack, no image data", "-unpack", packed24, 30, "Error reading RLE data.\n"},
        {"32to24, pixels missing", "-32to24", deep, 18 + 40 * 10 * 4 - 1, "Error reading uncompressed data.\n"},
        {"compress, header only and more", "", deep, 40, "Error reading uncompressed data.\n"},
        {"compress, ID cut, height 0", "", long_id, 18 + 100, "Error reading image ID.\n"},
        {"unpack, ID cut, height 0", "-unpack", restored_type(long_id, 10), 18 + 199, "Error reading image ID.\n"},
        {"compress, ID cut before a colour map", "", mapped_id, 18 + 254, "Error reading image ID.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testrun::ScratchDir dir;
        Bytes file = fixture::build(c.img);
        // The kept size must be a real cut, because resize would pad a larger one with zeros and
        // the file would not be truncated at all.
        ASSERT_LT(c.keep, file.size());
        file.resize(c.keep);
        dir.write("cut.qlx", file);
        std::vector<std::string> args;
        if (!c.option.empty()) args.push_back(c.option);
        args.push_back("cut.qlx");
        const auto r = pack(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("Processing QLX File: cut.qlx\n") + c.message);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files.at("cut.qlx"), file);
    }
}

TEST(PackSafety, TemporaryNameAlreadyTaken) {
    // A file or folder that already has the temporary name is someone
    // else's: it is neither overwritten nor removed, and the input stays.
    const Bytes theirs = {'k', 'e', 'e', 'p'};
    // In both names the last three characters give way to $$$: pic.qlx needs pic.$$$ and abc needs
    // $$$. A folder in the way stops the run just as a file does, with the same messages.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        testrun::ScratchDir dir;
        const Bytes file = fixture::build(fixture::make_image(2, 24, 10, 2));
        dir.write("pic.qlx", file);
        dir.write("abc", file);
        if (folder)
            ASSERT_EQ(mkdir(dir.file("pic.$$$").c_str(), 0755), 0);
        else
            dir.write("pic.$$$", theirs);
        dir.write("$$$", theirs);
        const auto r = pack(dir, {"pic.qlx", "abc"});
        EXPECT_EQ(r.status, 1);
        // the line after the message names the file in the way
        EXPECT_EQ(r.out,
                  "Processing QLX File: pic.qlx\nUnable to create output file.\n"
                  "pic.$$$ is left from an interrupted run and may be removed.\n"
                  "Processing QLX File: abc\nUnable to create output file.\n"
                  "$$$ is left from an interrupted run and may be removed.\n");
        EXPECT_EQ(r.files.at("pic.qlx"), file);
        EXPECT_EQ(r.files.at("abc"), file);
        EXPECT_EQ(r.files.at("$$$"), theirs);
        if (!folder) {
            EXPECT_EQ(r.files.at("pic.$$$"), theirs);
        }
    }
}

TEST(PackSafety, TemporaryFileOfARunGoingOnIsThatRunsWork) {
    // A run rewriting the file holds its temporary file locked; a second
    // run says so instead of calling the file left over, and touches
    // neither file.
    testrun::ScratchDir dir;
    const Bytes file = fixture::build(fixture::make_image(2, 24, 10, 2));
    const Bytes partial = {'h', 'a', 'l', 'f'};
    dir.write("pic.qlx", file);
    dir.write("pic.$$$", partial);
    // O_CLOEXEC keeps the descriptor out of the started program. A flock lock belongs to the open
    // file, so an inherited descriptor would share it. The program's own open of the name is a
    // separate one and meets the lock even though the test is its parent.
    const int held = open(dir.file("pic.$$$").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const auto r = pack(dir, {"pic.qlx"});
    // Closing the only descriptor drops the lock, so this must come after the first run and before
    // the later one.
    close(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Processing QLX File: pic.qlx\nUnable to create output file.\n"
              "Another run is rewriting pic.qlx now (its temporary file is pic.$$$).\n");
    EXPECT_EQ(r.files.at("pic.qlx"), file);
    EXPECT_EQ(r.files.at("pic.$$$"), partial);
    // once that run is gone, the file left behind is called what it is
    const auto later = pack(dir, {"pic.qlx"});
    EXPECT_NE(later.out.find("pic.$$$ is left from an interrupted run and may be removed.\n"), std::string::npos)
        << later.out;
}

TEST(PackSafety, ReadOnlyFolder) {
    testrun::ScratchDir dir;
    const Bytes file = fixture::build(fixture::make_image(2, 24, 10, 2));
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    testrun::write_file(dir.file("ro/pic.qlx"), file);
    chmod(dir.file("ro/pic.qlx").c_str(), 0644);
    // Without write permission on the folder no name can be created in it, although the picture
    // itself stays readable. The bits are taken away only after the picture has been put in place.
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    const auto r = pack_unprivileged(dir, {"ro/pic"});
    // Permissions are put back before the checks, so that the folder can be cleaned up even when
    // one of them fails.
    chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Processing QLX File: ro/pic.qlx\nUnable to create output file.\n");
    EXPECT_EQ(testrun::read_file(dir.file("ro/pic.qlx")), file);
    EXPECT_FALSE(dir.exists("ro/pic.$$$"));
}

TEST(PackSafety, FailedRenameLeavesTheInputAndNoTemporary) {
    // In a sticky folder another user's file cannot be renamed over, although
    // the temporary file beside it can be created.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's file";
    testrun::ScratchDir dir;
    const Bytes file = fixture::build(fixture::make_image(2, 24, 10, 2));
    ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0755), 0);
    // The mode given to mkdir is reduced by the umask, so chmod sets the sticky bit and the write
    // bits for all users exactly.
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    testrun::write_file(dir.file("shared/pic.qlx"), file);
    ASSERT_EQ(chmod(dir.file("shared/pic.qlx").c_str(), 0644), 0);
    const auto r = pack_unprivileged(dir, {"shared/pic.qlx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Processing QLX File: shared/pic.qlx\n"
              "Unable to replace shared/pic.qlx with its converted copy.\n");
    EXPECT_EQ(testrun::read_file(dir.file("shared/pic.qlx")), file);
    // The temporary file belongs to the unprivileged user, so the sticky folder still lets the
    // program delete it after the failed rename.
    EXPECT_FALSE(dir.exists("shared/pic.$$$"));
}

TEST(PackSafety, NamesThatExistButCannotBeRead) {
    testrun::ScratchDir dir;
    const Bytes file = fixture::build(fixture::make_image(2, 24, 10, 2));
    ASSERT_EQ(mkdir(dir.file("folder.qlx").c_str(), 0755), 0);
    dir.write("locked.qlx", file);
    // Write permission for the owner alone stops reading in both setups, as the owner without root
    // rights and as the other user.
    ASSERT_EQ(chmod(dir.file("locked.qlx").c_str(), 0200), 0);
    dir.write("fine.qlx", file);
    chmod(dir.file("fine.qlx").c_str(), 0666);
    const auto r = pack_unprivileged(dir, {"folder", "locked", "fine"});
    // One file that fails makes the whole run report 1, but the names after it are still
    // converted, as fine.qlx shows.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Processing QLX File: folder.qlx\n"
              "folder.qlx is not a regular file.\n"
              "Processing QLX File: locked.qlx\n"
              "Unable to read image file locked.qlx: Permission denied\n"
              "Processing QLX File: fine.qlx\n");
    chmod(dir.file("locked.qlx").c_str(), 0644);
    EXPECT_EQ(dir.read("locked.qlx"), file);
    EXPECT_EQ(dir.read("fine.qlx"), fixture::build(fixture::make_image(10, 24, 10, 2)));
    expect_no_temporary(r);
}

TEST(PackSafety, ReplacedFileKeepsItsPermissionBits) {
    testrun::ScratchDir dir;
    dir.write("p.qlx", fixture::build(fixture::make_image(3, 8, 10, 2)));
    // 0604 is a mode that a newly created file does not get from the common umask of 022, so it
    // must have been copied from the input.
    ASSERT_EQ(chmod(dir.file("p.qlx").c_str(), 0604), 0);
    const auto r = pack(dir, {"p.qlx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(mode_of(dir.file("p.qlx")), 0604u);
    EXPECT_EQ(r.files.at("p.qlx"), fixture::build(fixture::make_image(11, 8, 10, 2)));
    expect_no_temporary(r);
}

// A file longer than 32-bit positions reach: the footer is still found at
// its real end.  Sparse, so it costs no disk space.
TEST(PackSafety, FileBeyondFourGigabytes) {
    testrun::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("big").c_str(), 0755), 0);
    // Cut to 32 bits, this size would be 4096, a place inside the run of zeros. A footer looked
    // for there would be missed and the file wrongly converted.
    const uint64_t size = (uint64_t(1) << 32) + 4096;
    for (bool with_footer : {true, false}) {
        SCOPED_TRACE(with_footer ? "with footer" : "without footer");
        const std::string path = dir.file("big/huge.qlx");
        {
            fixture::Image img;   // type 2, 24 bits, 0 x 0 pixels
            Bytes head = fixture::build(img);
            const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
            if (ftruncate(fd, off_t(size)) != 0) {
                close(fd);
                GTEST_SKIP() << "no sparse files here";
            }
            if (with_footer) {
                Bytes footer(8, 0);
                // The array has 17 characters and the closing zero, which belongs to the
                // signature, so 18 bytes are copied after the 8 zero bytes.
                const char sig[] = "KESTRALUME-XFILE.";
                footer.insert(footer.end(), sig, sig + 18);
                ASSERT_EQ(pwrite(fd, footer.data(), footer.size(), off_t(size - 26)), 26);
            }
            close(fd);
        }
        // The program's text goes to out.txt through the shell and the picture is judged by stat,
        // so this test does not load its 4 GB into memory.
        const std::string cmd =
            "cd '" + dir.path + "' && '" + testrun::program_path("qlxpack") + "' big/huge.qlx > out.txt";
        const int rc = std::system(cmd.c_str());
        std::ifstream f(dir.file("out.txt"));
        const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        if (with_footer) {
            // std::system returns a wait status and not the plain exit code, so it is compared
            // only with 0.
            EXPECT_NE(rc, 0);
            EXPECT_EQ(out, "Processing QLX File: big/huge.qlx\nInput file must be original QLX format.\n");
            EXPECT_EQ(uint64_t(st.st_size), size);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(out, "Processing QLX File: big/huge.qlx\n");
            // A picture of 0 x 0 pixels needs only its 18-byte header. The zeros that follow count
            // as data after the image and are not carried over.
            EXPECT_EQ(st.st_size, 18);
        }
        EXPECT_FALSE(dir.exists("big/huge.$$$"));
    }
}
