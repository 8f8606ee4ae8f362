// Fuzz input as an open file: a memory-backed descriptor, so each run costs
// no disk writes and the readers' size queries work as on a real file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

// A fuzz byte read as a signed value, -128 to 127 (a brightness).
inline int16_t signed_byte(uint8_t b) { return int16_t(b < 128 ? b : b - 256); }

inline FILE* fuzz_file(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        done += size_t(n);
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    std::rewind(f);
    return f;
}
