// gravod end to end: starting resident, refusing a second driver and unsafe
// folders, surviving bad clients, snapshots, the terminal view and stopping.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gravo/binding.h"
#include "gravo/blocks.h"
#include "tests/support/device_outputs.h"
#include "tests/gravod/driver_fixture.h"
#include "gravo/wire.h"
#include "platform/escape.h"

using drivertest::Bytes;
using drivertest::ResidentDriver;

namespace {

// Gives an empty string when the path is no link or cannot be read, so a failed lookup shows as a
// mismatch. readlink adds no end mark, hence the length is taken from its result.
std::string link_of(const std::string& path) {
    char buf[256] = {};
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Uses lstat, so a socket file counts even if no process listens on it, and a link is judged
// itself rather than by its target.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A raw connection to the driver's socket.
int connect_to(const std::string& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socket.c_str(), sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the driver closes the connection within a second.
bool closed_by_driver(int fd) {
    // poll also wakes when the peer hangs up. recv then gives 0 at the end of the stream, while a
    // byte of data, an error or a second of silence all give false.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return false;
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

TEST(GravodStart, DetachesIntoItsOwnGroupWithClosedStreams) {
    ResidentDriver d;
    const testrun::Result r = d.start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(stat(d.runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(d.socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    const pid_t pid = d.pid();
    ASSERT_GT(pid, 0);
    // A process whose group number equals its own pid leads that group, so signals sent to the
    // group of the test do not reach it.
    EXPECT_EQ(getpgid(pid), pid);
    for (int fd = 0; fd <= 2; ++fd)
        EXPECT_EQ(link_of("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)), "/dev/null") << fd;
    // it answers the discovery request of the binding
    GravoConnection conn;
    ASSERT_TRUE(gravo_find_driver(conn));
    EXPECT_EQ(conn.entry.offset, 0x0010);
    EXPECT_EQ(conn.entry.segment, 0xC800);
    EXPECT_EQ(gravo_open(conn).value, 1u);
    // Finding the driver leaves hello in the log. A call leaves a line that begins with its
    // function number and the size of its block.
    EXPECT_EQ(d.log_lines(), (std::vector<std::string>{"hello", "0 8 *"}));
}

TEST(GravodStart, SecondDriverForAnAnsweredNumberIsRefused) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    const testrun::Result again = d.gravod({});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "gravod: interrupt 127 is already answered by a driver\n");
    const testrun::Result fore = d.gravod({"--foreground"});
    EXPECT_EQ(fore.status, 1);
    // The variable reaches gravod through the inherited environment. Each number has its own
    // socket, so a driver for 96 runs beside the one for 127.
    setenv("GRAVOCFG", "I96", 1);   // another number is free
    EXPECT_EQ(d.gravod({}).status, 0);
    EXPECT_TRUE(exists(d.socket(96)));
}

// 256 lies just above the range, -1 just below, and x is no number. Each is tried in four modes,
// since the number is needed to find a driver as well as to start one.
TEST(GravodStart, NumberOutsideTheRangeIsRefused) {
    ResidentDriver d;
    for (const char* cfg : {"I256", "I-1", "Ix"}) {
        setenv("GRAVOCFG", cfg, 1);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, {"--foreground"}, {"--show"}, {"--stop"}}) {
            const testrun::Result r = d.gravod(args);
            EXPECT_EQ(r.status, 1) << cfg;
            EXPECT_EQ(r.err, "gravod: GRAVOCFG names no interrupt from 0 to 255\n") << cfg;
        }
    }
    // The number is checked before the runtime folder is made, so a refused run leaves no folder
    // behind.
    EXPECT_FALSE(exists(d.runtime));
}

TEST(GravodStart, UnsafeRuntimeFolderIsRefused) {
    ResidentDriver d;
    ASSERT_EQ(mkdir(d.runtime.c_str(), 0700), 0);
    // mkdir takes away the bits in the umask, so the open mode has to be set by a separate chmod.
    ASSERT_EQ(chmod(d.runtime.c_str(), 0777), 0);
    testrun::Result r = d.gravod({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gravod: runtime folder " + d.runtime + " may be written by others\n");
    ASSERT_EQ(chmod(d.runtime.c_str(), 0720), 0);
    EXPECT_EQ(d.gravod({}).status, 1);
    // Only root may give a folder to another user, so others leave this part out. The mode goes
    // back to 0700 first, which makes ownership the one reason left to refuse.
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(d.runtime.c_str(), 0700), 0);
        ASSERT_EQ(chown(d.runtime.c_str(), 65534, 65534), 0);
        r = d.gravod({});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "gravod: runtime folder " + d.runtime + " belongs to another user\n");
        ASSERT_EQ(chown(d.runtime.c_str(), 0, 0), 0);
    }
    EXPECT_FALSE(exists(d.socket()));
}

TEST(GravodStart, SocketOfADeadDriverIsTakenOver) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    const pid_t first = d.pid();
    // SIGKILL cannot be caught, so the driver gets no chance to remove its socket file. The wait
    // keeps the next start from meeting a process that still answers.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_TRUE(ResidentDriver::wait_gone(first));
    ASSERT_TRUE(exists(d.socket()));   // left behind; nobody answers on it
    GravoConnection conn;
    EXPECT_FALSE(gravo_find_driver(conn));
    ASSERT_EQ(d.start().status, 0);
    EXPECT_NE(d.pid(), first);
    EXPECT_TRUE(gravo_find_driver(conn));
}

TEST(GravodClients, GarbageAndBrokenMessagesNeverStopTheDriver) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    // a length the driver never takes: the connection is dropped
    int fd = connect_to(d.socket());
    ASSERT_GE(fd, 0);
    // Four length bytes come first, then the kind. MSG_NOSIGNAL below turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test program.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0};
    ASSERT_EQ(send(fd, huge, sizeof huge, MSG_NOSIGNAL), ssize_t(sizeof huge));
    EXPECT_TRUE(closed_by_driver(fd));
    close(fd);
    // half a message, then gone
    fd = connect_to(d.socket());
    const uint8_t half[] = {40, 0, 0, 0, 2, 0, 0x10, 0};
    ASSERT_EQ(send(fd, half, sizeof half, MSG_NOSIGNAL), ssize_t(sizeof half));
    close(fd);
    // a connection that sends nothing and stays does not block others
    const int idle = connect_to(d.socket());
    ASSERT_GE(idle, 0);
    // an unknown kind and a refused call are answered, and the connection stays usable
    GravoConnection conn;
    ASSERT_TRUE(gravo_find_driver(conn));
    uint16_t status = 0;
    Bytes answer;
    ASSERT_TRUE(exchange(conn.fd, MessageKind(77), {}, status, answer));
    EXPECT_EQ(status, STATUS_REFUSED);
    // The address C800:0010 comes first, then a block whose size word counts itself: 8 bytes for
    // the size, function 0x0136 = 310 and two values. The accepted call further down has one value
    // and so a size of 6.
    Bytes bad_call = {0x10, 0, 0, 0xC8, 8, 0, 0x36, 0x01, 1, 0, 2, 0};
    ASSERT_TRUE(exchange(conn.fd, MessageKind::call, bad_call, status, answer));
    EXPECT_EQ(status, STATUS_REFUSED);
    EXPECT_TRUE(gravo_setting(conn, 310, 5).ok());
    close(idle);
    // The unknown kind and the two broken messages leave no line; the refused call is logged with
    // its size in place of its values.
    EXPECT_EQ(d.log_lines(), (std::vector<std::string>{"hello", "310 8 refused", "310 6 5"}));
}

TEST(GravodSnapshot, WritesTheBoardAsRgbPng) {
    REQUIRE_PEER_PIL();
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    drivertest::PngImage png = d.snapshot();
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.mode, "RGB");
    EXPECT_EQ(png.width, 1024u);
    EXPECT_EQ(png.height, 486u);
    EXPECT_EQ(png.rgb, Bytes(1024 * 486 * 3, 0));
    GravoConnection conn;
    ASSERT_TRUE(gravo_find_driver(conn));
    DisplayConfig cfg;
    cfg.ah = 300, cfg.av = 7;
    ASSERT_EQ(gravo_display(conn, cfg).value, 1u);
    const Bytes row = {1, 2, 3, 4, 5, 6};
    // Right and bottom lie outside the rectangle: 300 - 298 = 2 pixels in one row, at 3 bytes each
    // the 6 bytes of row.
    GravoRect rect{298, 6, 300, 7};
    ASSERT_TRUE(gravo_write_row(conn, rect, row.data(), row.size(), 24).ok());
    png = d.snapshot();
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 300u);
    EXPECT_EQ(png.height, 7u);
    // Rows are sent as blue, green, red, so 1, 2, 3 comes back from the RGB picture as 3, 2, 1.
    EXPECT_EQ(png.at(298, 6), (Bytes{3, 2, 1}));
    EXPECT_EQ(png.at(299, 6), (Bytes{6, 5, 4}));
    EXPECT_EQ(png.at(297, 6), (Bytes{0, 0, 0}));
}

TEST(GravodSnapshot, RelativeNamesAndUnwritableFolders) {
    REQUIRE_PEER_PIL();
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    testrun::ScratchDir dir;
    testrun::Result r = d.gravod({"--snapshot", "here.png"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(drivertest::read_png(dir.file("here.png")).ok);
    r = d.gravod({"--snapshot", dir.file("missing/there.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("gravod: cannot create " + dir.file("missing/there.png")), std::string::npos) << r.err;
    // A failed snapshot must leave no partial file, so the folder still holds just the first
    // picture.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"here.png"}));
}

TEST(GravodSnapshot, DevicesFifosAndLinks) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    testrun::ScratchDir dir;
    // This ordinary snapshot is the reference. The board does not change during the test, so the
    // FIFO and the linked file have to match it byte for byte.
    ASSERT_EQ(d.gravod({"--snapshot", "plain.png"}, dir.path).status, 0);
    const Bytes plain = dir.read("plain.png");
    ASSERT_FALSE(plain.empty());

    // a FIFO gets the PNG and stays a FIFO
    {
        devices::FifoReader reader(dir.file("pipe.png"));
        ASSERT_TRUE(reader.ok());
        const testrun::Result r = d.gravod({"--snapshot", "pipe.png"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(reader.finish() == plain);
    }
    // a link stays, the file it names is written
    mkdir(dir.file("keep").c_str(), 0755);
    // A relative link is resolved from the folder it lies in. Its target does not exist yet, so
    // the snapshot has to create the file through the link, not replace the link.
    ASSERT_EQ(symlink("keep/board.png", dir.file("link.png").c_str()), 0);
    EXPECT_EQ(d.gravod({"--snapshot", "link.png"}, dir.path).status, 0);
    EXPECT_TRUE(devices::is_link(dir.file("link.png")));
    EXPECT_TRUE(dir.read("keep/board.png") == plain);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"plain.png"});

    if (!devices::make_char_device(dir.file("null.png"), devices::NULL_MINOR) ||
        !devices::make_char_device(dir.file("full.png"), devices::FULL_MINOR))
        GTEST_SKIP() << "mknod not allowed";
    EXPECT_EQ(d.gravod({"--snapshot", "null.png"}, dir.path).status, 0);
    const testrun::Result full = d.gravod({"--snapshot", "full.png"}, dir.path);
    // Opening this device works but writing to it fails as on a full disk, hence the message
    // cannot write and not cannot create.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "gravod: cannot write " + dir.file("full.png") + "\n");
    // A snapshot that wrote a temporary file and renamed it over the given name would turn these
    // devices into ordinary files.
    EXPECT_TRUE(devices::is_char_device(dir.file("null.png")));
    EXPECT_TRUE(devices::is_char_device(dir.file("full.png")));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"plain.png"});
}

TEST(GravodStop, RemovesTheSocketAndEnds) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    const pid_t pid = d.pid();
    const testrun::Result r = d.gravod({"--stop"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // Both files have to be gone as soon as the command returns; the process itself gets time to
    // finish below.
    EXPECT_FALSE(exists(d.socket()));
    EXPECT_FALSE(exists(d.socket() + ".lock"));
    EXPECT_TRUE(ResidentDriver::wait_gone(pid));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--stop"}, {"--show"}, {"--snapshot", "x.png"}}) {
        const testrun::Result again = d.gravod(args);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, "gravod: no driver answers interrupt 127\n");
    }
}

TEST(GravodShow, DrawsTheBoardWithHalfBlocksAndItsZoom) {
    ResidentDriver d;
    ASSERT_EQ(d.start().status, 0);
    GravoConnection conn;
    ASSERT_TRUE(gravo_find_driver(conn));
    const Bytes white(1024, 0xFF);
    GravoRect rect{0, 0, 1024, 1};
    ASSERT_TRUE(gravo_write_row(conn, rect, white.data(), white.size(), 8).ok());
    // Factors are sent in units of 1/65536: 131072 / 65536 = 2 and 98304 / 65536 = 1.5.
    ASSERT_TRUE(gravo_zoom(conn, 131072, 98304).ok());
    const testrun::Result r = d.gravod({"--show"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = drivertest::lines_of(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GRAVO board 1024 x 486, zoom 2 x 1.5");
    // rfind limited to position 0 tests how the line begins, here with the escape for a white
    // foreground. The bytes searched for next are the upper half block, which fits two picture
    // rows into one character cell.
    EXPECT_EQ(lines[1].rfind("\x1b[38;2;255;255;255m", 0), 0u) << lines[1].substr(0, 40);
    EXPECT_NE(lines[1].find("\xe2\x96\x80"), std::string::npos);
    // not a terminal: the 80 x 24 fallback, the picture in 22 lines at most
    EXPECT_LE(lines.size(), 23u);
}

TEST(GravodOptions, BadCommandLinesGiveTheUsage) {
    ResidentDriver d;
    // These cover numbers that do not parse or are too large (4294967296 is 2 to the power 32), an
    // unknown option, options that exclude each other and options lacking their value.
    const std::vector<std::vector<std::string>> cases = {
        {"--capacity", "5"},
        {"--capacity", "a,b"},
        {"--capacity", "1,4294967296"},
        {"--result", "3=1"},
        {"--result", "0=70000"},
        {"--result", "512"},
        {"--bogus"},
        {"--show", "--log", "x"},
        {"--stop", "--show"},
        {"--snapshot"},
        {"--log"},
        {"--foreground", "--stop"},
    };
    for (const std::vector<std::string>& args : cases) {
        const testrun::Result r = d.gravod(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("usage: gravod [--foreground]"), std::string::npos) << args[0] << ": " << r.err;
    }
    EXPECT_FALSE(exists(d.socket()));
}

// The foreground driver on a terminal draws the board and redraws it after a change.
TEST(GravodForeground, DrawsOnATerminalUntilStopped) {
    ResidentDriver d;
    int master = -1;
    winsize ws{};
    ws.ws_col = 60;
    ws.ws_row = 20;
    const std::string program = testrun::program_path("gravod");
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.c_str(), "gravod", "--foreground", static_cast<char*>(nullptr));
        // _exit skips the exit handlers copied from the test program, which must not run a second
        // time in the child.
        _exit(127);
    }
    std::string screen;
    // Collects output in polls of up to 20 ms, so 50 means three polls and 10 means one. A poll
    // ends early when data arrives; once the other side is closed, read fails and adds nothing.
    auto read_for = [&](int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[65536];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) screen.append(buf, size_t(n));
            }
        }
    };
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = screen.find(what); at != std::string::npos; at = screen.find(what, at + 1)) ++n;
        return n;
    };
    // each drawing ends by clearing the rest of the screen; the terminal is
    // read until then, since the driver waits while the terminal is full
    for (int i = 0; i < 100 && count("\x1b[J") == 0; ++i) read_for(50);
    EXPECT_EQ(count("GRAVO board 1024 x 486, zoom 1 x 1"), 1u);
    GravoConnection conn;
    ASSERT_TRUE(gravo_find_driver(conn));
    ASSERT_TRUE(gravo_zoom(conn, 196608, 196608).ok());
    for (int i = 0; i < 100 && count("\x1b[J") < 2; ++i) read_for(50);
    EXPECT_EQ(count("GRAVO board 1024 x 486, zoom 3 x 3"), 1u);
    EXPECT_NE(screen.find("\xe2\x96\x80"), std::string::npos);
    EXPECT_EQ(d.gravod({"--stop"}).status, 0);
    // the driver's exit may take a while on a loaded machine under the
    // sanitizers (their checks at exit): up to 20 s
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        // waitpid gives 0 while the driver runs. An error, -1, also ends the loop, but then status
        // stays -1 and the exit check fails.
        ended = waitpid(pid, &status, WNOHANG) != 0;
        // Output is still taken while waiting, as a driver blocked on a full terminal could not
        // exit.
        if (!ended) read_for(10);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The length is compared first because size() - 600 would wrap round on a shorter screen.
    const std::string tail = screen.substr(screen.size() > 600 ? screen.size() - 600 : 0);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (ended ? "status " + std::to_string(status) : std::string("still running"))
        << "; the terminal's last bytes: " << shown_name(tail);
    close(master);
    EXPECT_FALSE(exists(d.socket()));
}

}   // namespace
