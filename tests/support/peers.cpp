// Independent decoders for checking output files: finding them, and running
// shell commands that use them.
#include "peers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace peers {

bool have_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string candidate = p.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool peers_required() {
    const char* v = std::getenv("REQUIRE_PEERS");
    return v && std::string(v) == "1";
}

std::string shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string python_with_pil() {
    static std::string found = [] {
        for (const char* py : {"/usr/bin/python3", "python3"}) {
            int status = -1;
            shell(std::string(py) + " -c 'import PIL' >/dev/null 2>&1", &status);
            if (status == 0) return std::string(py);
        }
        return std::string();
    }();
    return found;
}

bool have_python_pil() { return !python_with_pil().empty(); }

}  // namespace peers
