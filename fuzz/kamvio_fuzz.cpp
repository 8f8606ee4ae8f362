// libFuzzer target of the stamp viewer: the display start-up with a
// DISPLAYCFG text from the input, then the file checks and the stamp rows
// of any bytes as the file, talking through the real binding to a driver
// on the other end of a socket pair (a thread answering with the resident
// driver's own request handler on a fresh board, hanging up after a chosen
// number of calls, or at a display call or view past the input's
// FUZZ_BOARD_PIXELS).  The answering thread is started once, in the first
// run, and takes one connection per run.  Files whose stamp declares more
// than MAX_STAMP_ROWS rows are refused: each row is a round trip to the
// driver, the same call again, and 200-row stamps made the round trips
// three quarters of the fuzzer's time.
//   byte 0   bit 0: a scale factor is given; bit 1: run the start-up;
//            bits 2 to 7: the driver answers that many requests (0: all)
//   byte 1   the scale factor, (n + 1) / 16
//   byte 2   n, then n % 48 bytes of DISPLAYCFG text; the rest is the file
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gravo/binding.h"
#include "kamvio/display_start.h"
#include "gravod/driver.h"
#include "fuzz/fuzz_bounds.h"
#include "fuzz/fuzz_driver.h"
#include "fuzz/fuzz_file.h"
#include "gravod/requests.h"
#include "kamvio/stamp_viewer.h"
#include "gravo/wire.h"

namespace {

constexpr uint32_t MAX_STAMP_ROWS = 32;

// Answers requests on fd until the client hangs up or limit requests (0:
// no limit) were answered, then closes fd.
void answer_client(int fd, unsigned limit) {
    static Driver driver;   // one client at a time
    reset_driver(driver);
    std::vector<uint8_t> in, answers;
    unsigned answered = 0;
    uint64_t board_pixels_left = FUZZ_BOARD_PIXELS;
    uint8_t chunk[65536];
    bool done = false;
    while (!done) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        in.insert(in.end(), chunk, chunk + n);
        size_t used = 0, frame = 0;
        FrameState state;
        while ((state = peek_request(in.data() + used, in.size() - used, &frame)) == FrameState::complete) {
            if ((limit != 0 && answered == limit) ||
                !within_board_budget(in.data() + used, frame, driver.board, board_pixels_left)) {
                done = true;
                break;
            }
            answers.clear();
            const bool stop = answer_request(driver, in.data() + used, frame, answers, [] {});
            used += frame;
            ++answered;
            if (!send_all(fd, answers.data(), answers.size()) || stop) {
                done = true;
                break;
            }
        }
        if (state == FrameState::broken) break;
        in.erase(in.begin(), in.begin() + std::ptrdiff_t(used));
    }
    ::close(fd);
}

// The thread that answers one connection at a time, handed over by start_answering.
struct AnsweringThread {
    std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;   // the connection to answer, -1 when idle
    unsigned limit = 0;
};

void answer_connections(AnsweringThread& t) {
    std::unique_lock lock(t.mutex);
    for (;;) {
        t.changed.wait(lock, [&] { return t.fd >= 0; });
        lock.unlock();
        answer_client(t.fd, t.limit);
        lock.lock();
        t.fd = -1;
        t.changed.notify_all();
    }
}

// The answering thread, started in the first call.
AnsweringThread& answering_thread() {
    // never destroyed: the thread waits on it until the process ends
    static AnsweringThread* thread = [] {
        AnsweringThread* t = new AnsweringThread;
        std::thread(answer_connections, std::ref(*t)).detach();
        return t;
    }();
    return *thread;
}

// Has the answering thread answer fd (it closes fd when done).
void start_answering(int fd, unsigned limit) {
    AnsweringThread& t = answering_thread();
    std::lock_guard lock(t.mutex);
    t.fd = fd;
    t.limit = limit;
    t.changed.notify_all();
}

// Waits until the answering thread has closed its connection.
void wait_for_answering() {
    AnsweringThread& t = answering_thread();
    std::unique_lock lock(t.mutex);
    t.changed.wait(lock, [&] { return t.fd < 0; });
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t config_length = data[2] % 48;
    if (size < 3 + config_length) return 0;
    std::string config(reinterpret_cast<const char*>(data + 3), config_length);
    config.resize(config.find('\0') == std::string::npos ? config.size() : config.find('\0'));
    setenv("DISPLAYCFG", config.c_str(), 1);

    const size_t file_size = size - 3 - config_length;
    FILE* file = fuzz_file(data + 3 + config_length, file_size);
    if (!file) return 0;
    if (declared_trailer(file, file_size).stamp.height > MAX_STAMP_ROWS) {
        std::fclose(file);
        return 0;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fclose(file);
        return 0;
    }
    start_answering(pair[1], unsigned(data[0] >> 2));
    {
        GravoConnection conn;
        conn.fd = pair[0];
        conn.entry = DRIVER_ENTRY;
        if ((data[0] & 2) == 0 || start_found_display(conn)) {
            const std::string name = "/proc/self/fd/" + std::to_string(fileno(file));
            view_stamp_file(conn, name, (data[0] & 1) != 0, float(data[1] + 1) / 16.0f);
        }
    }   // hangs up
    wait_for_answering();
    std::fclose(file);
    return 0;
}
