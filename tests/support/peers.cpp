// Independent decoders for checking output files: finding them, and running shell commands that use them.
#include "tests/support/peers.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peers {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat st;
    // root passes access(X_OK) for any file with an execute bit: look at the bits too
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 &&
           access(path.c_str(), X_OK) == 0;
}

// True when the interpreter runs and can import PIL.
bool python_has_pil(const std::string& python) {
    int status = -1;
    shell("'" + python + "' -c 'import PIL' >/dev/null 2>&1 </dev/null", &status);
    return status == 0;
}

}   // namespace

bool have_tool(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return is_executable_file(name);
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        const size_t length = end == std::string::npos ? path.size() - start : end - start;
        // An empty entry means the current folder.  (Built with append: g++ 12
        // reports a false overlap (-Wrestrict) for the assignment form.)
        std::string candidate;
        if (length == 0)
            candidate.append(".");
        else
            candidate.append(path, start, length);
        candidate.push_back('/');
        candidate.append(name);
        if (is_executable_file(candidate)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool peers_required() {
    const char* v = std::getenv("REQUIRE_PEERS");
    return v != nullptr && std::string(v) == "1";
}

std::string shell(const std::string& command, int* status) {
    std::string out;
    std::fflush(nullptr);
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) {
        if (rc != -1 && WIFEXITED(rc))
            *status = WEXITSTATUS(rc);
        else if (rc != -1 && WIFSIGNALED(rc))
            *status = 128 + WTERMSIG(rc);
        else
            *status = -1;
    }
    return out;
}

std::string python_with_pil() {
    // Debian's interpreter carries PIL; a private one first on PATH may not
    static const std::string found = [] {
        if (is_executable_file("/usr/bin/python3") && python_has_pil("/usr/bin/python3"))
            return std::string("/usr/bin/python3");
        if (have_tool("python3") && python_has_pil("python3")) return std::string("python3");
        return std::string();
    }();
    return found;
}

bool have_python_pil() { return !python_with_pil().empty(); }

}   // namespace peers
