// qlxedit on a real pseudo-terminal: the screens as a user sees them, the
// program's own echo in raw mode, and the terminal mode put back afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace {

using fixture::Bytes;

struct Step {
    std::string wait_for;   // text the screen must show (after the last step's)
    std::string keys;       // then typed
    bool raw = true;        // keys go to a key read (raw mode) rather than a line read
};

// Waits until the terminal is in raw mode (or in its normal mode), so that
// keys typed ahead are not echoed by the terminal itself.
void wait_for_mode(int master, bool raw) {
    for (int i = 0; i < 500; ++i) {
        struct termios t;
        if (tcgetattr(master, &t) != 0) return;
        if (((t.c_lflag & ICANON) == 0) == raw) return;
        usleep(10000);
    }
}

struct PtyRun {
    std::string screen;   // everything the terminal received
    bool timed_out = false;
};

// Runs qlxedit under /bin/sh on a new pseudo-terminal in folder dir; the
// shell prints the terminal modes (stty -g) before and after, and the
// program's exit status.
PtyRun run_on_pty(const std::vector<std::string>& args, const std::string& dir, const std::vector<Step>& steps) {
    PtyRun run;
    const std::string program = testrun::program_path("qlxedit");
    std::vector<std::string> argv_text = {"sh", "-c", "stty -g; \"$0\" \"$@\"; echo \"status=$?\"; stty -g", program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    struct winsize ws {};
    ws.ws_row = 50;
    ws.ws_col = 132;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv("/bin/sh", argv.data());
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t mark = 0;
    size_t step = 0;
    bool open = true;
    while (open) {
        if (step < steps.size()) {
            size_t at = run.screen.find(steps[step].wait_for, mark);
            if (at != std::string::npos) {
                mark = at + steps[step].wait_for.size();
                const std::string& keys = steps[step].keys;
                if (!keys.empty()) wait_for_mode(master, steps[step].raw);
                if (!keys.empty() && write(master, keys.data(), keys.size()) != ssize_t(keys.size())) break;
                ++step;
                continue;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
            open = false;   // EIO once the terminal's last user has gone
        } else {
            run.screen.append(buf, size_t(n));
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return run;
}

std::vector<std::string> screen_lines(const std::string& screen) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = screen.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(screen.substr(start, at - start));
    if (start < screen.size()) lines.push_back(screen.substr(start));
    return lines;
}

// The modes the shell printed before and after the program.
std::pair<std::string, std::string> modes_around(const std::string& screen) {
    std::vector<std::string> lines = screen_lines(screen);
    if (lines.empty()) return {};
    return {lines.front(), lines.back()};
}

const std::string CLEAR = "\x1b[H\x1b[2J";

TEST(OnTerminal, ScreensEchoAndRestoredModes) {
    testrun::ScratchDir dir;
    fixture::Image img = fixture::make_image(2, 24, 128, 128, 5);
    dir.write("pic.qlx", fixture::build(img));
    const std::string id_screen = "Enter new string (max 255 characters), ESC for no change:\r\n";
    PtyRun run = run_on_pty({"-noextend", "pic"}, dir.path,
                            {{"Press ENTER to continue: ", "\r", false},
                             {id_screen, "Hi"},
                             {"Hi", "\x7f"},
                             {"\b \b", "o\r"},
                             {"status=", ""}});
    ASSERT_FALSE(run.timed_out) << run.screen;
    const std::string& s = run.screen;
    EXPECT_NE(s.find(CLEAR + "Editing QLX File: pic.qlx\r\nPress ENTER to continue: \r\n" + CLEAR +
                     "Current ID String:\r\n\r\n\r\n" + id_screen + "Hi\b \bo\r\n(Updating File)\r\nstatus=0\r\n"),
              std::string::npos)
        << s;
    auto [before, after] = modes_around(s);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "terminal mode not restored";

    fixture::Image expected = img;
    expected.id = Bytes{'H', 'o'};
    EXPECT_EQ(dir.read("pic.qlx"), fixture::build(expected));
}

TEST(OnTerminal, CtrlCEndsAndRestoresTheTerminal) {
    testrun::ScratchDir dir;
    const Bytes original = fixture::build(fixture::make_image(2, 24, 128, 128, 5));
    dir.write("pic.qlx", original);
    PtyRun run = run_on_pty({"pic.qlx"}, dir.path,
                            {{"Press ENTER to continue: ", "\r", false},
                             {"ESC for no change:\r\n", "abc"},
                             {"abc", "\x03"},
                             {"status=", ""}});
    ASSERT_FALSE(run.timed_out) << run.screen;
    EXPECT_NE(run.screen.find("status=130\r\n"), std::string::npos) << run.screen;
    auto [before, after] = modes_around(run.screen);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "terminal mode not restored";
    EXPECT_EQ(dir.read("pic.qlx"), original);
    EXPECT_EQ(dir.list().size(), 1u);
}

}   // namespace
