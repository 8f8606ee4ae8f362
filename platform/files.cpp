// File services: the status query by name and the safe in-place replacement.
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int file_status(const std::string& name, FileStatus& status) {
    status = FileStatus{};
    // No wildcard expansion: a name with '?' or '*' never stands for a file.
    if (name.empty() || name.find_first_of("?*") != std::string::npos) return -1;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return -1;
    status.exists = true;
    status.is_regular = S_ISREG(st.st_mode);
    status.size = uint64_t(st.st_size);
    return 0;
}

int replace_with_temporary(FileHolder& temp, const std::string& temp_name, const std::string& target) {
    bool ok = temp.f != nullptr && std::fflush(temp.f) == 0 && fsync(fileno(temp.f)) == 0;
    struct stat st;
    if (ok && stat(target.c_str(), &st) == 0) ok = fchmod(fileno(temp.f), st.st_mode & 07777) == 0;
    if (temp.close() != 0) ok = false;
    if (ok) ok = std::rename(temp_name.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::remove(temp_name.c_str());
        return -1;
    }
    return 0;
}

void discard_temporary(FileHolder& temp, const std::string& temp_name) {
    temp.close();
    std::remove(temp_name.c_str());
}
