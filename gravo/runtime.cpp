// The runtime folder rule and connecting to a driver's socket.
#include "gravo/runtime.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Leads from the environment to a connected Unix-domain socket in separate steps: name the runtime
// folder, check its owner and mode, build the socket path for an interrupt number, connect. The
// steps share no state, and open_vector does not look at the folder itself, so
// check_runtime_folder has to run before it.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}   // namespace

std::string runtime_folder_name() {
    std::string own = environment("GRAVO_RUNTIME_DIR");
    if (!own.empty()) return own;
    const std::string xdg = environment("XDG_RUNTIME_DIR");
    if (!xdg.empty()) return xdg + "/gravo";
    return "/tmp/gravo-" + std::to_string(geteuid());
}

RuntimeFailure check_runtime_folder(const std::string& folder, bool create) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) return RuntimeFailure::unreadable;
        // EEXIST is no failure: another process may create the folder between the stat and this
        // mkdir. The second stat then fills st for the checks below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return RuntimeFailure::uncreatable;
        if (::stat(folder.c_str(), &st) != 0) return RuntimeFailure::unreadable;
    }
    if (!S_ISDIR(st.st_mode)) return RuntimeFailure::not_a_folder;
    if (st.st_uid != geteuid()) return RuntimeFailure::foreign;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return RuntimeFailure::open_to_others;
    return RuntimeFailure::ok;
}

std::string socket_name(const std::string& folder, int64_t number) { return folder + "/int-" + std::to_string(number); }

// The strict comparison leaves one byte for the terminating zero, which open_vector copies along
// with the name.
bool socket_name_fits(const std::string& name) { return !name.empty() && name.size() < sizeof(sockaddr_un{}.sun_path); }

VectorState open_vector(const std::string& socket, int* fd) {
    *fd = -1;
    struct stat st;
    if (!socket_name_fits(socket)) return VectorState::empty;
    // lstat does not follow links, so a symbolic link counts as unused even when it points to a
    // live socket.
    if (::lstat(socket.c_str(), &st) != 0) return VectorState::empty;
    if (!S_ISSOCK(st.st_mode)) return VectorState::unused;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return VectorState::unused;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    int rc;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(s);
        // A socket file can outlast its process; connect then fails and the vector reads as
        // unused, not empty.
        return VectorState::unused;
    }
    *fd = s;
    return VectorState::handler;
}
