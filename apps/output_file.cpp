// New output files: temporary name beside the target, rename when complete; devices written directly.
#include "apps/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "apps/stream_buffer.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace {

// fclose also closes the descriptor the stream took over, so fd is reset with it and not closed a
// second time. Close errors are ignored because the output is being given up.
void release(OutputFile& out) {
    if (out.stream) {
        std::fclose(out.stream);
        out.stream = nullptr;
        out.fd = -1;
    }
    if (out.fd >= 0) {
        close(out.fd);
        out.fd = -1;
    }
    if (out.device_fd >= 0) {
        close(out.device_fd);
        out.device_fd = -1;
    }
}

// Closes the output's stream or descriptor; false when buffered data could
// not be written.
bool close_output(OutputFile& out) {
    bool ok = true;
    if (out.stream) {
        if (std::fclose(out.stream) != 0) ok = false;
        out.stream = nullptr;
        out.fd = -1;
    } else if (out.fd >= 0) {
        if (close(out.fd) != 0) ok = false;
        out.fd = -1;
    }
    return ok;
}

// Continues after a short write and retries one broken off by a signal; a write of zero bytes
// counts as a failure, so the loop cannot spin.
bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// The scratch file's bytes, from its start, to the device.
bool copy_to_device(int scratch, int device) {
    if (lseek(scratch, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(STREAM_BUFFER_SIZE);
    for (;;) {
        const ssize_t n = read(scratch, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(device, buffer.data(), size_t(n))) return false;
    }
}

OutputFailure open_direct(OutputFile& out, OutputAccess access) {
    const int fd = open_direct_output(out.name);
    if (fd < 0) return OutputFailure::cannot_create;
    if (access == OutputAccess::seekable && lseek(fd, 0, SEEK_CUR) < 0) {
        const int scratch = open_scratch_file();
        if (scratch < 0) {
            close(fd);
            return OutputFailure::cannot_create;
        }
        out.device_fd = fd;
        out.fd = scratch;
        return OutputFailure::ok;
    }
    out.fd = fd;
    return OutputFailure::ok;
}

}   // namespace

OutputFile::~OutputFile() { output_discard(*this); }

OutputFailure output_create(OutputFile& out, const std::string& name, OutputAccess access) {
    output_discard(out);
    out.name = name;
    out.target.clear();
    if (output_target(name, out.target, out.direct) != 0) return OutputFailure::cannot_create;
    if (out.direct) return open_direct(out, access);
    const InterruptsHeld held;   // created and registered as one step
    const int fd = create_temporary_beside(out.target, out.temp_name);
    if (fd < 0) return OutputFailure::cannot_create;
    out.fd = fd;
    out.interrupt_slot = remove_on_interrupt(out.temp_name.c_str());
    return OutputFailure::ok;
}

FILE* output_stream(OutputFile& out, size_t buffer_size) {
    if (out.stream) return out.stream;
    if (out.fd < 0) return nullptr;
    out.stream = fdopen(out.fd, "wb");
    // A size with a null buffer is only a hint glibc ignores: the buffer has
    // to be given.
    if (out.stream && buffer_size > 0) {
        out.buffer.reset(new (std::nothrow) char[buffer_size]);
        if (out.buffer) std::setvbuf(out.stream, out.buffer.get(), _IOFBF, buffer_size);
    }
    return out.stream;
}

OutputFailure output_commit(OutputFile& out) {
    // errno is that of the first step that failed, not of the clean-up after it
    int error = 0;
    auto failed = [&error](bool step_ok) {
        if (!step_ok && error == 0) error = errno != 0 ? errno : EIO;
        return !step_ok;
    };
    bool ok = out.fd >= 0;
    if (!ok) error = EBADF;
    if (ok && out.stream && failed(std::fflush(out.stream) == 0 && !std::ferror(out.stream))) ok = false;
    if (out.direct) {
        if (ok && out.device_fd >= 0 && failed(copy_to_device(out.fd, out.device_fd))) ok = false;
        if (failed(close_output(out))) ok = false;
        if (out.device_fd >= 0 && failed(close(out.device_fd) == 0)) ok = false;
        out.device_fd = -1;
        errno = error;
        return ok ? OutputFailure::ok : OutputFailure::cannot_write;
    }
    if (ok) {
        FILE* stream = out.stream;
        out.stream = nullptr;
        const int fd = out.fd;
        out.fd = -1;
        if (failed(commit_temporary(stream, stream != nullptr ? -1 : fd, out.temp_name, out.target) == 0)) ok = false;
    } else {
        close_output(out);
        unlink(out.temp_name.c_str());
    }
    out.temp_name.clear();
    forget_on_interrupt(out.interrupt_slot);
    out.interrupt_slot = -1;
    errno = error;
    return ok ? OutputFailure::ok : OutputFailure::cannot_write;
}

void output_discard(OutputFile& out) {
    release(out);
    if (!out.temp_name.empty()) unlink(out.temp_name.c_str());
    out.temp_name.clear();
    forget_on_interrupt(out.interrupt_slot);
    out.interrupt_slot = -1;
}

// Device and inode also match for hard links and other spellings of the path; a name that cannot
// be queried gives false.
bool names_file(const std::string& name, const struct stat& input) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino;
}
