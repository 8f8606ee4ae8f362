// The driver's socket and its answering loop.
#include "gravod/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "gravo/runtime.h"
#include "gravod/snapshot.h"
#include "platform/escape.h"

namespace {

constexpr size_t MAX_CLIENTS = 64;
constexpr int IDLE_MS = 1000;

std::string error_text() { return std::strerror(errno); }

}   // namespace

std::string open_driver_socket(int64_t number, DriverSocket& s) {
    s = DriverSocket{};
    const std::string folder = runtime_folder_name();
    std::string problem = check_runtime_folder(folder, true);
    if (!problem.empty()) return problem;
    const std::string socket = socket_name(folder, number);
    if (!socket_name_fits(socket)) return "socket name " + shown_name(socket) + " is too long";
    const std::string lock = socket + ".lock";
    const int lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return "cannot open " + shown_name(lock) + ": " + error_text();
    const std::string taken = "interrupt " + std::to_string(number) + " is already answered by a driver";
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        problem = errno == EWOULDBLOCK ? taken : "cannot lock " + shown_name(lock) + ": " + error_text();
        ::close(lock_fd);
        return problem;
    }
    int probe = -1;
    const VectorState found = open_vector(socket, &probe);
    if (probe >= 0) ::close(probe);
    struct stat st;
    if (found == VectorState::handler)
        problem = taken;
    else if (::lstat(socket.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        problem = shown_name(socket) + " is not a socket";
    if (!problem.empty()) {
        ::close(lock_fd);
        return problem;
    }
    ::unlink(socket.c_str());   // one nobody answers on: its driver died
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        problem = "cannot answer on " + shown_name(socket) + ": " + error_text();
        if (fd >= 0) ::close(fd);
        ::unlink(socket.c_str());
        ::unlink(lock.c_str());
        ::close(lock_fd);
        return problem;
    }
    // the lock file names the driver's process, for whoever must find it
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock_fd, 0) != 0 || ::pwrite(lock_fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // the lock still works without its text
    }
    s.socket = socket;
    s.lock = lock;
    s.listen_fd = fd;
    s.lock_fd = lock_fd;
    return std::string();
}

void close_driver_socket(DriverSocket& s) {
    if (s.listen_fd >= 0) ::close(s.listen_fd);
    if (!s.socket.empty()) ::unlink(s.socket.c_str());
    if (!s.lock.empty()) ::unlink(s.lock.c_str());
    if (s.lock_fd >= 0) ::close(s.lock_fd);
    s = DriverSocket{};
}

namespace {

struct Client {
    int fd = -1;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t sent = 0;
    bool gone = false;
};

// Sends what the client can take now.
void flush_client(Client& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            c.gone = true;
            return;
        }
        c.sent += size_t(n);
    }
    c.out.clear();
    c.sent = 0;
}

void queue_answer(std::vector<uint8_t>& out, uint16_t kind, uint16_t status, const std::vector<uint8_t>& body) {
    const std::vector<uint8_t> frame = answer_frame(kind, status, body.data(), body.size());
    out.insert(out.end(), frame.begin(), frame.end());
}

std::vector<uint8_t> view_body(const Board& board) {
    std::vector<uint8_t> body;
    body.reserve(12 + board.rgb.size());
    put_u16(body, board.width);
    put_u16(body, board.height);
    put_u32(body, board.zoom_x);
    put_u32(body, board.zoom_y);
    body.insert(body.end(), board.rgb.begin(), board.rgb.end());
    return body;
}

}   // namespace

bool answer_request(Driver& driver, const uint8_t* frame, size_t size, std::vector<uint8_t>& answers,
                    const std::function<void()>& stopping) {
    const uint16_t kind = get_u16(frame + 4);
    const uint8_t* body = frame + 6;
    const size_t body_size = size - 6;
    switch (MessageKind(kind)) {
        case MessageKind::interrupt: {
            GravoRegisters in, out;
            const bool ok = decode_registers(body, body_size, in) && driver_interrupt(driver, in, out);
            queue_answer(answers, kind, ok ? STATUS_DONE : STATUS_REFUSED,
                         ok ? encode_registers(out) : std::vector<uint8_t>{});
            return false;
        }
        case MessageKind::call: {
            const CallAnswer a = driver_call(driver, body, body_size);
            std::vector<uint8_t> answer;
            put_u32(answer, a.value);
            answer.insert(answer.end(), a.results.begin(), a.results.end());
            queue_answer(answers, kind, a.status, answer);
            return false;
        }
        case MessageKind::view:
            queue_answer(answers, kind, STATUS_DONE, view_body(driver.board));
            return false;
        case MessageKind::snapshot: {
            const std::string name(reinterpret_cast<const char*>(body), body_size);
            const std::string problem = name.empty() || name.find('\0') != std::string::npos
                                            ? std::string("no file name")
                                            : save_snapshot(name, driver.board);
            queue_answer(answers, kind, problem.empty() ? STATUS_DONE : STATUS_REFUSED,
                         std::vector<uint8_t>(problem.begin(), problem.end()));
            return false;
        }
        case MessageKind::stop:
            stopping();   // the socket is gone before the client hears the answer
            queue_answer(answers, kind, STATUS_DONE, {});
            return true;
    }
    queue_answer(answers, kind, STATUS_REFUSED, {});
    return false;
}

namespace {

// Takes in what the client sent.
void read_client(Client& c) {
    uint8_t chunk[65536];
    const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        c.gone = true;
        return;
    }
    if (n > 0) c.in.insert(c.in.end(), chunk, chunk + n);
}

// Answers every complete request, one at a time: the next is taken only
// when the last answer has gone out.  true when one asked the driver to stop.
bool answer_client(Driver& driver, Client& c, const std::function<void()>& stopping) {
    size_t used = 0;
    bool stop = false;
    while (!c.gone && !stop && c.out.empty()) {
        size_t frame = 0;
        const FrameState state = peek_request(c.in.data() + used, c.in.size() - used, &frame);
        if (state == FrameState::incomplete) break;
        if (state == FrameState::broken) {
            c.gone = true;
            break;
        }
        stop = answer_request(driver, c.in.data() + used, frame, c.out, stopping);
        used += frame;
        flush_client(c);
    }
    c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(used));
    return stop;
}

// The stop answer goes out before the loop ends, as far as the client takes it.
void finish_stop_answer(Client& c) {
    for (int tries = 0; tries < 100 && !c.gone && !c.out.empty(); ++tries) {
        pollfd p{c.fd, POLLOUT, 0};
        if (::poll(&p, 1, 10) > 0) flush_client(c);
    }
}

}   // namespace

void serve(Driver& driver, int listen_fd, const std::function<void()>& idle, const std::function<void()>& stopping) {
    std::vector<Client> clients;
    bool stop = false;
    while (!stop) {
        std::vector<pollfd> fds;
        fds.push_back({listen_fd, short(clients.size() < MAX_CLIENTS ? POLLIN : 0), 0});
        for (const Client& c : clients) fds.push_back({c.fd, short(c.out.empty() ? POLLIN : POLLOUT), 0});
        const int ready = ::poll(fds.data(), fds.size(), IDLE_MS);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            idle();
            continue;
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const short ev = fds[i + 1].revents;
            if (ev == 0) continue;
            if (ev & POLLOUT) flush_client(c);
            if (ev & (POLLIN | POLLHUP | POLLERR)) read_client(c);
            if (!c.gone && answer_client(driver, c, stopping)) {
                finish_stop_answer(c);
                stop = true;
            }
        }
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                if (clients.size() >= MAX_CLIENTS) {
                    ::close(fd);
                    continue;
                }
                Client c;
                c.fd = fd;
                clients.push_back(std::move(c));
            }
        }
        for (size_t i = clients.size(); i-- > 0;) {
            if (!clients[i].gone) continue;
            ::close(clients[i].fd);
            clients.erase(clients.begin() + std::ptrdiff_t(i));
        }
        idle();
    }
    for (Client& c : clients) ::close(c.fd);
}
