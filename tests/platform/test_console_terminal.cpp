// Keys on a real pseudo-terminal: raw mode while keys are read, the program's own echo, and the
// terminal's modes given back after a line read, a normal exit and a fatal signal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A child process of this test with the slave side of a new pseudo-terminal
// as its controlling terminal and standard input and output.  The child
// waits for a go-ahead, so that the terminal's first modes can be taken
// before the console code touches them.
struct TerminalChild {
    int master = -1;
    pid_t pid = -1;
    int go_fd = -1;
    termios original{};
    std::string output;

    // body runs in the child, which then ends through exit() (atexit handlers run)
    bool start(const std::function<void()>& body) {
        int go[2];
        if (pipe(go) != 0) return false;
        std::fflush(nullptr);
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) return false;
        if (pid == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 1) _exit(90);
            close(go[0]);
            body();
            std::fflush(stdout);
            std::exit(0);
        }
        close(go[0]);
        go_fd = go[1];
        if (tcgetattr(master, &original) != 0) return false;
        const bool ok = write(go_fd, "g", 1) == 1;
        close(go_fd);
        go_fd = -1;
        return ok;
    }

    termios modes() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }

    void drain(int wait_ms) {
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, wait_ms) > 0) {
            char buf[1024];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            output.append(buf, static_cast<size_t>(n));
            wait_ms = 0;
        }
    }

    // Waits (up to 10 s) until the terminal is in or out of canonical mode.
    bool wait_canonical(bool wanted) {
        for (int i = 0; i < 1000; ++i) {
            if (((modes().c_lflag & ICANON) != 0) == wanted) return true;
            drain(10);
        }
        return false;
    }

    bool wait_output(const std::string& text) {
        for (int i = 0; i < 1000 && output.find(text) == std::string::npos; ++i) drain(10);
        return output.find(text) != std::string::npos;
    }

    bool type(const std::string& keys) { return write(master, keys.data(), keys.size()) == ssize_t(keys.size()); }

    // Reads the rest of the output and the exit status (the raw wait status).
    int finish() {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            drain(10);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                drain(0);
                return status;
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return status;
    }

    ~TerminalChild() {
        if (go_fd >= 0) close(go_fd);
        if (master >= 0) close(master);
    }
};

void print_keys(const char* label, const std::string& keys) { std::printf("%s%s|\n", label, keys.c_str()); }

TEST(ConsoleTerminal, KeysAreReadRawWithTheProgramsEchoAndModesComeBackAtExit) {
    TerminalChild child;
    ASSERT_TRUE(child.start([] {
        console_clear_screen();
        std::printf("<");
        std::string keys;
        for (int i = 0; i < 9; ++i) keys += " " + std::to_string(console_read_key(true));
        std::printf(">");
        print_keys("KEYS", keys);
    }));
    ASSERT_TRUE(child.original.c_lflag & ICANON);
    ASSERT_TRUE(child.wait_canonical(false));

    // what the terminal looks like while keys are read
    const termios raw = child.modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u);   // "\n" still starts a new line
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    // Enter as CR and LF, Backspace as DEL and BS, Ctrl-C as a key (no
    // signal), an arrow key dropped whole, then a lone Escape
    ASSERT_TRUE(child.type("a\r\n\x7f\x08\x03~\x1b[Az"));
    ASSERT_TRUE(child.wait_output("a~z"));
    ASSERT_TRUE(child.type("\x1b"));
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(child.output.rfind("\x1b[H\x1b[2J<", 0), 0u) << child.output;
    EXPECT_NE(child.output.find("<a~z>"), std::string::npos) << child.output;   // nothing else echoed
    EXPECT_NE(child.output.find("KEYS 97 13 13 8 8 3 126 122 27|"), std::string::npos) << child.output;
    EXPECT_TRUE(same_modes(child.modes(), child.original));
}

TEST(ConsoleTerminal, ALineReadUsesTheNormalModeAndKeyReadsGoRawAgain) {
    TerminalChild child;
    ASSERT_TRUE(child.start([] {
        const int first = console_read_key(false);
        std::string line;
        const int rc = console_read_line(line);
        const int second = console_read_key(false);
        std::printf("GOT %d %d [%s] %d|\n", first, rc, line.c_str(), second);
    }));
    ASSERT_TRUE(child.wait_canonical(false));
    ASSERT_TRUE(child.type("x"));
    ASSERT_TRUE(child.wait_canonical(true));
    EXPECT_TRUE(same_modes(child.modes(), child.original));
    // the terminal edits the line: the DEL removes the 'p'
    ASSERT_TRUE(child.type("hellp\x7fo\r"));
    ASSERT_TRUE(child.wait_canonical(false));
    ASSERT_TRUE(child.type("y"));
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << child.output;
    EXPECT_NE(child.output.find("GOT 120 0 [hello] 121|"), std::string::npos) << child.output;
    EXPECT_TRUE(same_modes(child.modes(), child.original));
}

TEST(ConsoleTerminal, AFatalSignalRestoresTheModesAndStillEndsTheProgram) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TerminalChild child;
        ASSERT_TRUE(child.start([] {
            std::printf("waiting\n");
            console_read_key(false);   // blocks: nothing is typed
            std::printf("not reached\n");
        }));
        ASSERT_TRUE(child.wait_canonical(false));
        ASSERT_TRUE(child.wait_output("waiting"));
        ASSERT_EQ(kill(child.pid, sig), 0);
        const int status = child.finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << child.output;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(child.output.find("not reached"), std::string::npos);
        EXPECT_TRUE(same_modes(child.modes(), child.original));
    }
}

TEST(ConsoleTerminal, AnIgnoredHangupStaysIgnored) {
    // a program started under nohup keeps running when its terminal goes
    TerminalChild child;
    ASSERT_TRUE(child.start([] {
        signal(SIGHUP, SIG_IGN);
        const int key = console_read_key(false);
        std::printf("KEY %d|\n", key);
    }));
    ASSERT_TRUE(child.wait_canonical(false));
    ASSERT_EQ(kill(child.pid, SIGHUP), 0);
    ASSERT_TRUE(child.type("k"));
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << child.output;
    EXPECT_NE(child.output.find("KEY 107|"), std::string::npos) << child.output;
    EXPECT_TRUE(same_modes(child.modes(), child.original));
}

void exit_three(int) { std::exit(3); }

TEST(ConsoleTerminal, AProgramsOwnSignalHandlerStaysInCharge) {
    TerminalChild child;
    ASSERT_TRUE(child.start([] {
        signal(SIGTERM, exit_three);
        std::printf("waiting\n");
        console_read_key(false);
    }));
    ASSERT_TRUE(child.wait_canonical(false));
    ASSERT_TRUE(child.wait_output("waiting"));
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(same_modes(child.modes(), child.original));   // by the exit handler
}

}   // namespace
