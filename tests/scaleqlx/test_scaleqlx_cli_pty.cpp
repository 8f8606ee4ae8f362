// scaleqlx on a real pseudo-terminal: the prompts read keys in raw mode
// (Ctrl-C is a key there), then the terminal is put back, so Ctrl-C during
// the work interrupts it and removes the unfinished output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/scaleqlx/scale_test_support.h"
#include "tests/support/unfinished_outputs.h"

using namespace scaletest;

namespace {

bool terminal_raw(int master) {
    struct termios t;
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0;
}

// Reads what the terminal shows until `text` has appeared (or 20 s passed).
bool wait_for_text(int master, std::string& screen, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[1024];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        screen.append(buf, size_t(n));
    }
    return true;
}

template <typename Pred>
bool wait_until(Pred pred) {
    for (int i = 0; i < 2000; ++i) {
        if (pred()) return true;
        usleep(10000);
    }
    return false;
}

}   // namespace

TEST(ScaleTerminal, CtrlCIsAKeyAtThePromptsAndInterruptsTheWork) {
    testrun::ScratchDir dir;
    // The picture comes through a pipe held open, so the work waits for
    // pixels that never come.
    const std::string fifo = dir.file("in.qlx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int pipe_end = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(pipe_end, 0);
    const Bytes file = fixture::build(fixture::make_image(2, 24, 100, 100));
    ASSERT_EQ(write(pipe_end, file.data(), 18 + 300 * 10), ssize_t(18 + 300 * 10));

    const std::string program = testrun::program_path("scaleqlx");
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipe_end);
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        execl(program.c_str(), "scaleqlx", "in.qlx", "out.qlx", (char*)nullptr);
        _exit(121);
    }
    // A failed check does not leave the program running.
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (done) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    std::string screen;
    auto type = [&](const std::string& keys) {
        ASSERT_TRUE(wait_until([&] { return terminal_raw(master); }));
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    };
    ASSERT_TRUE(wait_for_text(master, screen, "Enter new left offset:  0")) << screen;
    type("\x03");   // keeps the default; the next prompt follows on the same line
    ASSERT_TRUE(wait_for_text(master, screen, "Enter new bottom offset:  0")) << screen;
    type("\r");
    ASSERT_TRUE(wait_for_text(master, screen, "Enter new image width:  100")) << screen;
    type("50\r");
    ASSERT_TRUE(wait_for_text(master, screen, "Enter new image height:  100")) << screen;
    type("50\r");
    EXPECT_NE(screen.find("Enter new left offset:  0Enter new bottom offset:  0"), std::string::npos) << screen;

    // The work has begun and the terminal is back in its normal mode.
    ASSERT_TRUE(wait_until([&] { return outputtest::has_file_starting(dir, ".out.qlx."); }));
    ASSERT_TRUE(wait_until([&] { return !terminal_raw(master); }));
    ASSERT_EQ(write(master, "\x03", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.done = true;
    close(master);
    close(pipe_end);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_FALSE(outputtest::has_file_starting(dir, ".out.qlx."));
    EXPECT_FALSE(dir.exists("out.qlx"));
}
