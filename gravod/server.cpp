// The loop that answers the driver's clients.
#include "gravod/server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "gravo/wire.h"
#include "gravod/requests.h"
#include "gravod/unique_fd.h"

namespace {

constexpr size_t MAX_CLIENTS = 64;
constexpr int IDLE_MS = 1000;

// A connected client; the connection closes with it.
struct Client {
    UniqueFd fd;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t sent = 0;
    bool gone = false;
};

// Sends what the client can take now.
void flush_client(Client& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd.get(), c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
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

// Takes in what the client sent.
void read_client(Client& c) {
    uint8_t chunk[65536];
    const ssize_t n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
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
        pollfd p{c.fd.get(), POLLOUT, 0};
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
        for (const Client& c : clients) fds.push_back({c.fd.get(), short(c.out.empty() ? POLLIN : POLLOUT), 0});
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
                UniqueFd connection(::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (connection.get() < 0) break;
                if (clients.size() >= MAX_CLIENTS) continue;   // closed at once
                Client c;
                c.fd = std::move(connection);
                clients.push_back(std::move(c));
            }
        }
        for (size_t i = clients.size(); i-- > 0;) {
            if (!clients[i].gone) continue;
            clients.erase(clients.begin() + std::ptrdiff_t(i));
        }
        idle();
    }
}
