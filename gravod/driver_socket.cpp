// Setting up and taking down the driver's socket.
#include "gravod/driver_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "gravo/runtime.h"
#include "gravod/unique_fd.h"
#include "platform/escape.h"

DriverSocket::~DriverSocket() { close_driver_socket(*this); }

DriverSocket& DriverSocket::operator=(DriverSocket&& other) noexcept {
    // Without this check, assigning a socket to itself would close it and delete its files.
    if (this == &other) return *this;
    close_driver_socket(*this);
    // Emptying other's names and setting its descriptors to -1 turns its destructor into a no-op.
    // Otherwise it would delete the files now owned here.
    socket = std::exchange(other.socket, std::string());
    lock = std::exchange(other.lock, std::string());
    listen_fd = std::exchange(other.listen_fd, -1);
    lock_fd = std::exchange(other.lock_fd, -1);
    return *this;
}

GravodReport open_driver_socket(int64_t number, DriverSocket& s) {
    close_driver_socket(s);
    const std::string folder = runtime_folder_name();
    GravodReport runtime = runtime_report(check_runtime_folder(folder, true), folder);
    if (!runtime.ok()) return runtime;
    const std::string socket = socket_name(folder, number);
    if (!socket_name_fits(socket)) return {GravodFailure::socket_name_too_long, {shown_name(socket)}};
    const std::string lock = socket + ".lock";
    UniqueFd lock_fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock_fd.get() < 0) return {GravodFailure::lock_unopenable, {shown_name(lock), std::strerror(errno)}};
    GravodReport taken{GravodFailure::interrupt_taken, {std::to_string(number)}};
    if (::flock(lock_fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return taken;
        return {GravodFailure::lock_failed, {shown_name(lock), std::strerror(errno)}};
    }
    int probe_fd = -1;
    const VectorState found = open_vector(socket, &probe_fd);
    const UniqueFd probe(probe_fd);
    if (found == VectorState::handler) return taken;
    struct stat st;
    if (::lstat(socket.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return {GravodFailure::not_a_socket, {shown_name(socket)}};
    ::unlink(socket.c_str());   // one nobody answers on: its driver died

    // From here on the socket and the lock file are ours: opened removes
    // them again when the socket cannot be bound.
    DriverSocket opened;
    opened.socket = socket;
    opened.lock = lock;
    opened.lock_fd = lock_fd.release();
    opened.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    if (opened.listen_fd < 0 ||
        ::bind(opened.listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(opened.listen_fd, 16) != 0)
        return {GravodFailure::cannot_answer, {shown_name(socket), std::strerror(errno)}};
    // the lock file names the driver's process, for whoever must find it
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(opened.lock_fd, 0) != 0 ||
        ::pwrite(opened.lock_fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // the lock still works without its text
    }
    s = std::move(opened);
    return {};
}

// The lock descriptor is closed last. If it were let go first, a new driver could take the lock
// and bind its socket, and the unlink here would then delete that one.
void close_driver_socket(DriverSocket& s) {
    if (s.listen_fd >= 0) ::close(s.listen_fd);
    if (!s.socket.empty()) ::unlink(s.socket.c_str());
    if (!s.lock.empty()) ::unlink(s.lock.c_str());
    if (s.lock_fd >= 0) ::close(s.lock_fd);
    // Cleared names and -1 descriptors make a second call, such as the destructor's, do nothing.
    s.socket.clear();
    s.lock.clear();
    s.listen_fd = -1;
    s.lock_fd = -1;
}
