// Starting, detaching and running the driver.
#include "gravod/resident.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "apps/terminal_image.h"
#include "gravod/driver_socket.h"
#include "gravod/server.h"
#include "gravod/unique_fd.h"
#include "platform/files.h"
#include "gravod/view.h"
#include "platform/escape.h"
#include "platform/signals.h"

namespace {

// Serves until the stop request; the socket is removed on every way out.
void answer_until_stopped(Driver& driver, DriverSocket& socket, bool draw) {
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
}

// Puts /dev/null on the standard streams.
void close_standard_streams() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

// What the waiting parent reads from the report pipe: "R" once the driver
// answers, else the driver's failure line (nothing when it ended first).
GravodReport wait_for_driver(UniqueFd report) {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(report.get(), buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, size_t(n));
    }
    if (text == "R") return {};
    if (text.empty()) return {GravodFailure::ended_early, {}};
    return {GravodFailure::resident_failed, {text}};
}

// The detached child: a session of its own, the socket, /dev/null on the
// standard streams, then the answers until a stop request.  It ends at
// once when the socket cannot be set up.
GravodReport run_resident(int64_t number, Driver& driver, UniqueFd report) {
    ::setsid();
    DriverSocket socket;
    const GravodReport opened = open_driver_socket(number, socket);
    if (!opened.ok()) {
        const std::string text = report_text(opened);
        ssize_t ignored = ::write(report.get(), text.data(), text.size());
        (void)ignored;
        ::_exit(1);
    }
    if (::chdir("/") != 0) {
        // the driver needs no folder of its own
    }
    close_standard_streams();
    ssize_t ignored = ::write(report.get(), "R", 1);
    (void)ignored;
    report.reset();
    answer_until_stopped(driver, socket, false);
    return {};
}

}   // namespace

GravodReport run_driver(int64_t number, const GravodOptions& options, bool detach) {
    ::signal(SIGPIPE, SIG_IGN);
    Driver driver;
    driver.options = options.driver;
    const FileHolder log(options.log.empty() ? nullptr : std::fopen(options.log.c_str(), "a"));
    if (!options.log.empty()) {
        if (!log) return {GravodFailure::log_unopenable, {shown_name(options.log), std::strerror(errno)}};
        driver.log = log.get();
    }
    if (!detach) {
        DriverSocket socket;
        GravodReport opened = open_driver_socket(number, socket);
        if (!opened.ok()) return opened;
        answer_until_stopped(driver, socket, ::isatty(STDOUT_FILENO) == 1);
        return {};
    }

    // The resident driver is a child in a session of its own; it tells the
    // waiting parent "R" once it answers, or why it cannot.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {GravodFailure::cannot_start, {std::strerror(errno)}};
    UniqueFd report_in(report[0]), report_out(report[1]);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return {GravodFailure::cannot_start, {std::strerror(errno)}};
    if (pid == 0) {
        report_in.reset();
        return run_resident(number, driver, std::move(report_out));
    }
    report_out.reset();
    return wait_for_driver(std::move(report_in));
}
