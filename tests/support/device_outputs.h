// Outputs that are not regular files, made in a scratch folder: a FIFO read
// by a thread while a program writes it, and character device nodes like
// the null, zero and full devices.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace devices {

using Bytes = std::vector<unsigned char>;

// Minor numbers of the memory devices (major 1) the nodes copy.
inline constexpr unsigned NULL_MINOR = 3;   // swallows every byte
inline constexpr unsigned ZERO_MINOR = 5;   // reads as zero bytes without end
inline constexpr unsigned FULL_MINOR = 7;   // every write fails: no space left

// Makes a character device node 1,minor at path; false when not allowed
// (the tests need root for it).
inline bool make_char_device(const std::string& path, unsigned minor) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// A stream writing into a full-device node made at path: every write that
// reaches the node fails with "no space left".  nullptr when the node
// cannot be made.
inline FILE* open_full_device(const std::string& path) {
    if (!make_char_device(path, FULL_MINOR)) return nullptr;
    return std::fopen(path.c_str(), "wb");
}

inline bool is_char_device(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

inline bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A FIFO at path and a thread that collects everything written into it
// until the writer closes it.  The read end is open before any program
// starts, so a writer's open never waits; a program that never opens it
// ends the collection at finish().
class FifoReader {
public:
    explicit FifoReader(const std::string& path) {
        made_ = mkfifo(path.c_str(), 0644) == 0;
        if (!made_) return;
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 || pipe(stop_) != 0) return;
        thread_ = std::thread([this] { collect(); });
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool ok() const { return made_ && thread_.joinable(); }
    bool writer_seen() const { return writer_seen_; }

    // Everything read, once the writer is done (call after the program ended).
    const Bytes& finish() {
        if (thread_.joinable()) {
            const char c = 0;
            if (write(stop_[1], &c, 1) != 1) {
                // the thread ends with the writer's close anyway
            }
            thread_.join();
        }
        for (int* fd : {&fd_, &stop_[0], &stop_[1]}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        return data_;
    }

private:
    // Before a writer has opened the FIFO, poll reports nothing for it; after
    // the writer closed it, a read returns 0.
    void collect() {
        unsigned char buffer[65536];
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) {
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    writer_seen_ = true;
                    data_.insert(data_.end(), buffer, buffer + n);
                    continue;
                }
                if (n == 0) {
                    writer_seen_ = true;
                    return;
                }
                if (errno != EAGAIN && errno != EINTR) return;
            }
            if (fds[1].revents != 0) {
                // the program has ended: whatever it wrote is in the pipe
                ssize_t n;
                while ((n = read(fd_, buffer, sizeof buffer)) > 0) data_.insert(data_.end(), buffer, buffer + n);
                return;
            }
        }
    }

    bool made_ = false;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    bool writer_seen_ = false;
    Bytes data_;
    std::thread thread_;
};

}   // namespace devices
