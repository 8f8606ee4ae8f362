// File services: the status query by name, byte-range copies and the safe
// replacement of a file by its rewritten copy.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/signals.h"

int file_status(const std::string& name, FileStatus& status) {
    status = FileStatus{};
    // no wildcard expansion: a name holding '?' or '*' never stands for a file
    if (name.empty() || name.find_first_of("?*") != std::string::npos) return -1;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return -1;
    status.exists = true;
    status.is_regular = S_ISREG(st.st_mode);
    status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

int stream_size(FILE* in, uint64_t& size) {
    const int fd = fileno(in);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) return -1;
        size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
        return 0;
    }
    // A stream without a descriptor (memory, callbacks): its end, found by seeking.
    const off_t at = ftello(in);
    if (at < 0 || fseeko(in, 0, SEEK_END) != 0) {
        std::clearerr(in);
        return -1;
    }
    const off_t end = ftello(in);
    if (end < 0 || fseeko(in, at, SEEK_SET) != 0) {
        std::clearerr(in);
        return -1;
    }
    size = uint64_t(end);
    return 0;
}

int seek_within_file(FILE* in, uint64_t offset) {
    uint64_t size = 0;
    if (stream_size(in, size) != 0) return -1;
    if (offset > size) return -1;
    return fseeko(in, off_t(offset), SEEK_SET) == 0 ? 0 : -1;
}

size_t extension_dot(const std::string& name) {
    const size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    while (start < name.size() && name[start] == '.') ++start;   // leading dots do not count
    return name.find('.', start);
}

std::string temporary_name(const std::string& name) {
    // The rule works on the file's own name, never on its folder's.
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (name.size() - base >= 3) {
        std::string temp = name.substr(0, name.size() - 3) + "$$$";
        if (temp != name) return temp;
    }
    return name + "$$$";
}

namespace {

CopyResult copy_buffered(FILE* in, FILE* out, uint64_t count) {
    uint8_t buffer[COPY_CHUNK];
    while (count > 0) {
        const size_t n = count < COPY_CHUNK ? size_t(count) : size_t(COPY_CHUNK);
        if (std::fread(buffer, 1, n, in) != n) return CopyResult::short_read;
        if (std::fwrite(buffer, 1, n, out) != n) return CopyResult::short_write;
        count -= n;
    }
    return CopyResult::copied;
}

void writeback_range(int fd, uint64_t from, uint64_t to) {
    if (to > from) sync_file_range(fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE);
}

}   // namespace

CopyResult copy_bytes(FILE* in, FILE* out, uint64_t count, CopyWay way) {
    if (way == CopyWay::buffered || count < KERNEL_COPY_MIN) return copy_buffered(in, out, count);
    // The kernel copies between the files' own offsets, so out's buffered
    // bytes go first, and both streams are moved past the copy afterwards
    // (which drops what in had read ahead).
    if (std::fflush(out) != 0) return CopyResult::short_write;
    const off_t in_start = ftello(in);
    const off_t out_start = ftello(out);
    if (in_start < 0 || out_start < 0) return copy_buffered(in, out, count);
    const int in_fd = fileno(in);
    const int out_fd = fileno(out);
    off_t in_at = in_start;
    off_t out_at = out_start;
    while (count > 0) {
        const size_t step = count < KERNEL_COPY_STEP ? size_t(count) : size_t(KERNEL_COPY_STEP);
        const off_t step_start = out_at;
        const ssize_t n = copy_file_range(in_fd, &in_at, out_fd, &out_at, step, 0);
        if (n < 0 && errno == EINTR) continue;
        // Refused, failed, or nothing more (the input ends, or a file that
        // the kernel cannot copy from): the buffer takes over and finds out
        // which, so a short read or write is reported as it always was.
        if (n <= 0) break;
        count -= uint64_t(n);
        writeback_range(out_fd, uint64_t(step_start), uint64_t(out_at));
    }
    if (in_at != in_start && fseeko(in, in_at, SEEK_SET) != 0) return CopyResult::short_read;
    if (out_at != out_start && fseeko(out, out_at, SEEK_SET) != 0) return CopyResult::short_write;
    return count == 0 ? CopyResult::copied : copy_buffered(in, out, count);
}

void start_writeback(FILE* out, uint64_t& started) {
    const off_t at = lseek(fileno(out), 0, SEEK_CUR);
    if (at < 0 || uint64_t(at) < started + WRITEBACK_STEP) return;
    writeback_range(fileno(out), started, uint64_t(at));
    started = uint64_t(at);
}

namespace {

// Makes the rename itself durable; a folder that cannot be synced is no failure.
void sync_folder_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}   // namespace

namespace {

void state_of(const struct stat& st, FileState& state) {
    state.device = uint64_t(st.st_dev);
    state.inode = uint64_t(st.st_ino);
    state.size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    state.written_s = int64_t(st.st_mtim.tv_sec);
    state.written_ns = int64_t(st.st_mtim.tv_nsec);
    state.changed_s = int64_t(st.st_ctim.tv_sec);
    state.changed_ns = int64_t(st.st_ctim.tv_nsec);
}

}   // namespace

int file_state(FILE* file, FileState& state) {
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) return -1;
    state_of(st, state);
    return 0;
}

int file_state(const std::string& name, FileState& state) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return -1;
    state_of(st, state);
    return 0;
}

int replace_with_temporary(FileHolder& temp, const std::string& temp_name, const std::string& target,
                           const FileState* unchanged) {
    if (temp_name.empty() || temp_name == target) {
        // removing this "temporary" would remove the file itself
        temp.close();
        return -1;
    }
    bool ok = temp.f != nullptr;
    if (ok && std::fflush(temp.f) != 0) ok = false;
    if (ok && fsync(fileno(temp.f)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    // through a symbolic link to the file it points at, so that the link
    // stays a link and the real file is updated
    std::string destination;
    if (follow_links(target, destination) != 0) ok = false;
    struct stat st;
    if (ok && stat(destination.c_str(), &st) == 0) {
        const int fd = fileno(temp.f);
        struct stat mine;
        if (fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
            // keep the owner and group where allowed; before the mode, which
            // a change of owner may clear bits of
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                // not allowed: the copy is owned by whoever rewrote it
            }
        }
        if (fchmod(fd, st.st_mode & 07777) != 0) ok = false;
    }
    if (temp.close() != 0) ok = false;
    // As late as can be: what the copy was made from must still be there.
    FileState now;
    if (ok && unchanged && (file_state(target, now) != 0 || !(now == *unchanged))) {
        std::remove(temp_name.c_str());
        return -2;
    }
    if (ok && std::rename(temp_name.c_str(), destination.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(temp_name.c_str());
        return -1;
    }
    sync_folder_of(destination);
    return 0;
}

void discard_temporary(FileHolder& temp, const std::string& temp_name) {
    temp.close();
    if (!temp_name.empty()) std::remove(temp_name.c_str());
}

FILE* create_temporary_file(const std::string& temp_name) {
    const int fd = open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp_name.c_str());
    }
    return f;
}

int lock_temporary_file(FILE* temp) {
    const int fd = fcntl(fileno(temp), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool temporary_file_locked(const std::string& temp_name) {
    const int fd = open(temp_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

int follow_links(const std::string& name, std::string& target) {
    std::string current = name;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) return -1;
        const std::string points_to(link, size_t(n));
        const size_t slash = current.rfind('/');
        if (points_to[0] == '/' || slash == std::string::npos)
            current = points_to;
        else
            current = current.substr(0, slash + 1) + points_to;
    }
    return -1;
}

namespace {

std::string folder_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

std::string leaf_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}   // namespace

int output_target(const std::string& name, std::string& target, bool& direct) {
    target.clear();
    direct = false;
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            direct = true;
            target = name;
            return 0;
        }
    } else if (errno != ENOENT) {
        return -1;
    }
    if (follow_links(name, target) != 0) {
        target.clear();
        errno = ELOOP;
        return -1;
    }
    return 0;
}

int open_direct_output(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY); }

int create_temporary_beside(const std::string& target, std::string& temp_name) {
    std::string pattern = folder_of(target) + "." + leaf_of(target) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) temp_name = pattern;
    return fd;
}

int commit_temporary(FILE* stream, int fd, const std::string& temp_name, const std::string& target) {
    int error = 0;   // of the first step that failed, not of the clean-up after it
    auto failed = [&error](bool step_ok) {
        if (!step_ok && error == 0) error = errno != 0 ? errno : EIO;
        return !step_ok;
    };
    bool ok = true;
    if (stream != nullptr) {
        fd = fileno(stream);
        if (failed(std::fflush(stream) == 0 && !std::ferror(stream))) ok = false;
    }
    struct stat st;
    const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (ok && failed(fchmod(fd, mode) == 0)) ok = false;
    if (failed((stream != nullptr ? std::fclose(stream) : close(fd)) == 0)) ok = false;
    if (ok && failed(std::rename(temp_name.c_str(), target.c_str()) == 0)) ok = false;
    if (ok) return 0;
    unlink(temp_name.c_str());
    errno = error;
    return -1;
}

int open_scratch_file() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // a file system without unnamed files: a named one, removed at once
    std::string pattern = std::string(folder) + "/.scratch.XXXXXX";
    const InterruptsHeld held;   // never left behind by an interrupt in between
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

FILE* open_scratch_stream() {
    const int fd = open_scratch_file();
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "w+b");
    if (stream == nullptr) close(fd);
    return stream;
}
