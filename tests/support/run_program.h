// Runs a built program in a scratch folder and collects what it did.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testrun {

using Bytes = std::vector<unsigned char>;

struct Result {
    std::string out;
    std::string err;
    int status = -1;                      // exit status, or 128 + signal
    std::map<std::string, Bytes> files;   // every regular file left in the folder
};

// A fresh, empty folder under the system's temporary folder; removed with
// its contents when the ScratchDir goes away.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const Bytes& data) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> list() const;                            // names of the regular files
    std::vector<std::string> list(const std::string& folder) const;   // of a folder inside it
};

// Full path of a program built into bin/ (from QLX_BIN_DIR).
std::string program_path(const std::string& name);

// Runs program (a name in bin/ or a path) with args, in folder dir, feeding
// input on standard input (then closing it).  timeout_s kills a hung run.
// while_running, when given, is called with the child's process id every
// few milliseconds until the child has exited (to signal it mid-run).
Result run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
           const std::string& dir, int timeout_s = 120, const std::function<void(int pid)>& while_running = nullptr);

// Runs program like run(), through /bin/sh under a CPU-time limit (seconds)
// and an address-space limit (KiB), which holds a program to a small
// working set (a large allocation fails, or touching it ends the program).
// Sanitizer builds cannot run under an address-space limit: there only the
// CPU-time limit applies.
Result run_limited(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                   long address_space_kib = 200000, int cpu_seconds = 20, const std::string& input = "");

// Reads a whole file; empty when it cannot be read.
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& data);

}   // namespace testrun
