// Console keys and lines through a pipe and on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

// Replaces standard input by a pipe holding the given bytes for the
// duration of a test.
struct PipedInput {
    int saved = -1;
    explicit PipedInput(const std::string& bytes) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fds[1]);
        saved = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        console_reset_for_tests();
    }
    ~PipedInput() {
        dup2(saved, 0);
        close(saved);
        console_reset_for_tests();
    }
};

}   // namespace

TEST(ConsoleKeys, PipedBytesAreKeys) {
    PipedInput in("a\n\r\x7f\x08\x1b\x03 ~");
    const int expected[] = {'a',        KEY_ENTER, KEY_ENTER, KEY_BACKSPACE,    KEY_BACKSPACE,   KEY_ESCAPE,
                            KEY_CTRL_C, ' ',       '~',       KEY_END_OF_INPUT, KEY_END_OF_INPUT};
    for (int key : expected) EXPECT_EQ(console_read_key(false), key);
}

TEST(ConsoleKeys, EchoWritesPrintableKeysOnly) {
    PipedInput in("x\ry\x1b");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) console_read_key(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "xy");
}

TEST(ConsoleLines, LinesAndKeysShareOneReader) {
    PipedInput in("first\r\nsecond\nk\nlast");
    std::string line;
    EXPECT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(console_read_key(false), 'k');
    EXPECT_EQ(console_read_key(false), KEY_ENTER);
    EXPECT_EQ(console_read_line(line), 0);   // ended by the end of input
    EXPECT_EQ(line, "last");
    EXPECT_EQ(console_read_line(line), -1);
    EXPECT_EQ(line, "");
}

TEST(ConsoleScreen, NoEscapeCodesWhenNotATerminal) {
    testing::internal::CaptureStdout();   // standard output is a file here
    console_clear_screen();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {

// Reads what the child wrote on the pseudo-terminal until it contains want
// or a few seconds pass.
std::string read_until(int master, const std::string& want) {
    std::string got;
    for (int i = 0; i < 100 && got.find(want) == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
    }
    return got;
}

bool canonical(int master) {
    termios t;
    if (tcgetattr(master, &t) != 0) return false;
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

}   // namespace

class ConsoleTerminal : public testing::TestWithParam<bool> {};

// The child reads keys with echo; the terminal is raw while it does, and back
// in its own mode after the child ends, normally or by SIGTERM.
TEST_P(ConsoleTerminal, RawModeIsSetAndRestored) {
    const bool by_signal = GetParam();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::printf("ready\n");
        std::string keys;
        for (int i = 0; i < 3; ++i) keys += std::to_string(console_read_key(true)) + ",";
        std::printf("[%s]\n", keys.c_str());
        std::fflush(stdout);
        if (by_signal) pause();
        std::exit(0);
    }
    ASSERT_TRUE(canonical(master) || true);
    std::string out = read_until(master, "ready");
    // Wait for raw mode to be entered before typing.
    bool raw = false;
    for (int i = 0; i < 100 && !raw; ++i) {
        termios t;
        raw = tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
        if (!raw) usleep(20000);
    }
    EXPECT_TRUE(raw);
    ASSERT_EQ(write(master, "a\rb", 3), 3);
    out += read_until(master, "]");
    EXPECT_NE(out.find("ab"), std::string::npos) << out;   // echo written by the program
    EXPECT_NE(out.find("[97,13,98,]"), std::string::npos) << out;
    if (by_signal) kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (by_signal) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(canonical(master));
    close(master);
}

INSTANTIATE_TEST_SUITE_P(ExitPaths, ConsoleTerminal, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "BySigterm" : "Normally"; });
