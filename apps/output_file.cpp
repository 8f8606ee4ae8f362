// New output files: temporary name beside the target, rename when complete.
#include "output_file.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "signals.h"

namespace {

std::string folder_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return "";
    return name.substr(0, slash + 1);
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
}

}   // namespace

int output_create(OutputFile& out, const std::string& name) {
    out = OutputFile{};
    out.name = name;
    std::string pattern = folder_of(name) + "." + leaf_of(name) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const InterruptsHeld held;   // created and registered as one step
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    out.temp_name = buffer.data();
    out.fd = fd;
    out.interrupt_slot = remove_on_interrupt(out.temp_name.c_str());
    return 0;
}

FILE* output_stream(OutputFile& out, size_t buffer_size) {
    if (out.stream) return out.stream;
    if (out.fd < 0) return nullptr;
    out.stream = fdopen(out.fd, "wb");
    if (out.stream && buffer_size > 0) std::setvbuf(out.stream, nullptr, _IOFBF, buffer_size);
    return out.stream;
}

int output_commit(OutputFile& out) {
    bool ok = out.fd >= 0;
    if (ok && out.stream && (std::fflush(out.stream) != 0 || std::ferror(out.stream))) ok = false;
    struct stat st;
    const mode_t mode = stat(out.name.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (ok && fchmod(out.fd, mode) != 0) ok = false;
    if (out.stream) {
        if (std::fclose(out.stream) != 0) ok = false;
        out.stream = nullptr;
        out.fd = -1;
    } else if (out.fd >= 0) {
        if (close(out.fd) != 0) ok = false;
        out.fd = -1;
    }
    if (ok && std::rename(out.temp_name.c_str(), out.name.c_str()) != 0) ok = false;
    if (!ok) unlink(out.temp_name.c_str());
    forget_on_interrupt(out.interrupt_slot);
    out.interrupt_slot = -1;
    return ok ? 0 : -1;
}

void output_discard(OutputFile& out) {
    release(out);
    if (!out.temp_name.empty()) unlink(out.temp_name.c_str());
    forget_on_interrupt(out.interrupt_slot);
    out.interrupt_slot = -1;
}

bool names_file(const std::string& name, const struct stat& input) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino;
}
