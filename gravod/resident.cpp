// Starting, detaching and running the driver.
#include "gravod/resident.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/terminal_image.h"
#include "gravod/server.h"
#include "gravod/view.h"
#include "platform/escape.h"
#include "platform/signals.h"

namespace {

// Serves until the stop request; the socket is removed on every way out.
int answer_until_stopped(Driver& driver, DriverSocket& socket, bool draw) {
    const int socket_slot = remove_on_interrupt(socket.socket.c_str());
    const int lock_slot = remove_on_interrupt(socket.lock.c_str());
    uint32_t columns = 0, lines = 0;
    if (draw) {
        terminal_size(STDOUT_FILENO, columns, lines);
        redraw_board(stdout, driver.board, STDOUT_FILENO);
    }
    const auto idle = [&] {
        if (!draw) return;
        uint32_t c = 0, l = 0;
        terminal_size(STDOUT_FILENO, c, l);
        if (!driver.changed && c == columns && l == lines) return;
        columns = c;
        lines = l;
        driver.changed = false;
        redraw_board(stdout, driver.board, STDOUT_FILENO);
    };
    const auto stopping = [&] {
        forget_on_interrupt(socket_slot);
        forget_on_interrupt(lock_slot);
        close_driver_socket(socket);
    };
    serve(driver, socket.listen_fd, idle, stopping);
    stopping();
    return 0;
}

// Puts /dev/null on the standard streams.
void close_standard_streams() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

}   // namespace

int run_driver(int64_t number, const GravodOptions& options, bool detach) {
    ::signal(SIGPIPE, SIG_IGN);
    Driver driver;
    driver.options = options.driver;
    if (!options.log.empty()) {
        driver.log = std::fopen(options.log.c_str(), "a");
        if (driver.log == nullptr) {
            std::fprintf(stderr, "gravod: cannot open log file %s: %s\n", shown_name(options.log).c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    DriverSocket socket;
    if (!detach) {
        const std::string problem = open_driver_socket(number, socket);
        if (!problem.empty()) {
            std::fprintf(stderr, "gravod: %s\n", problem.c_str());
            return 1;
        }
        return answer_until_stopped(driver, socket, ::isatty(STDOUT_FILENO) == 1);
    }

    // The resident driver is a child in a session of its own; it tells the
    // waiting parent "R" once it answers, or why it cannot.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "gravod: cannot start the driver: %s\n", std::strerror(errno));
        return 1;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "gravod: cannot start the driver: %s\n", std::strerror(errno));
        return 1;
    }
    if (pid > 0) {
        ::close(report[1]);
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = ::read(report[0], buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buf, size_t(n));
        }
        ::close(report[0]);
        if (text == "R") return 0;
        std::fprintf(stderr, "gravod: %s\n", text.empty() ? "the driver ended before it answered" : text.c_str());
        return 1;
    }
    ::close(report[0]);
    ::setsid();
    const std::string problem = open_driver_socket(number, socket);
    if (!problem.empty()) {
        ssize_t ignored = ::write(report[1], problem.data(), problem.size());
        (void)ignored;
        ::_exit(1);
    }
    if (::chdir("/") != 0) {
        // the driver needs no folder of its own
    }
    close_standard_streams();
    ssize_t ignored = ::write(report[1], "R", 1);
    (void)ignored;
    ::close(report[1]);
    const int status = answer_until_stopped(driver, socket, false);
    if (driver.log != nullptr) std::fclose(driver.log);
    return status;
}
