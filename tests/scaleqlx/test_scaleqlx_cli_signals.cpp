// scaleqlx interrupted while it writes: SIGINT, SIGTERM and SIGHUP remove
// the unfinished output, keep a file of that name, and end the program with
// 128 + the signal number.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/scaleqlx/scale_test_support.h"
#include "tests/support/unfinished_outputs.h"

using namespace scaletest;

using outputtest::has_file_starting;

TEST(ScaleInterrupt, UnfinishedOutputIsRemoved) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        for (bool existing : {false, true}) {
            testrun::ScratchDir dir;
            if (existing) dir.write("out.qlx", {'o', 'l', 'd'});
            // The picture comes through a pipe that is held open, so the
            // program waits for its pixels with the output already begun.
            const std::string fifo = dir.file("in.qlx");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const std::string program = testrun::program_path("scaleqlx");
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                if (chdir(dir.path.c_str()) != 0) _exit(120);
                // an empty file for the console: nothing to read, what is said is kept
                const int console = open("console", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                dup2(console, 0);
                dup2(console, 1);
                execl(program.c_str(), "scaleqlx", "in.qlx", "out.qlx", "0", "0", "50", "50", (char*)nullptr);
                _exit(121);
            }
            const int w = open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(w, 0);
            fixture::Image img = fixture::make_image(2, 24, 100, 100);
            const Bytes file = fixture::build(img);
            ASSERT_EQ(write(w, file.data(), 18 + 300 * 20), ssize_t(18 + 300 * 20));   // header and 20 lines
            bool begun = false;
            for (int i = 0; i < 500 && !begun; ++i) {
                begun = has_file_starting(dir, ".out.qlx.");
                if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(begun) << "the output was never begun";
            ASSERT_EQ(kill(pid, sig), 0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            close(w);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
            EXPECT_FALSE(has_file_starting(dir, ".out.qlx."));
            if (existing) {
                EXPECT_EQ(dir.read("out.qlx"), (Bytes{'o', 'l', 'd'}));
            } else {
                EXPECT_FALSE(dir.exists("out.qlx"));
            }
        }
    }
}
