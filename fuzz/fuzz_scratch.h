// A scratch folder for fuzz targets whose job writes a named output file:
// $QLX_FUZZ_SCRATCH when set (tools/fuzz.sh makes one and removes it, as
// libFuzzer ends without running exit handlers), else a fresh folder
// (memory-backed where /dev/shm exists) removed at exit.  Each output name
// holds the process id, and the target removes the output after each run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& fuzz_scratch_folder() {
    // never destroyed: the exit handler that removes the folder runs after
    // the destructors of statics made later than it was registered
    static const std::string* folder = [] {
        const char* given = std::getenv("QLX_FUZZ_SCRATCH");
        if (given != nullptr && given[0] != '\0') {
            mkdir(given, 0700);
            return new std::string(given);
        }
        char name[64];
        std::snprintf(name, sizeof name, "/dev/shm/qlx-fuzz-XXXXXX");
        const char* made = mkdtemp(name);
        if (made == nullptr) {
            std::snprintf(name, sizeof name, "/tmp/qlx-fuzz-XXXXXX");
            made = mkdtemp(name);
        }
        if (made == nullptr) std::abort();
        std::string* f = new std::string(made);
        std::atexit([] { rmdir(fuzz_scratch_folder().c_str()); });
        return f;
    }();
    return *folder;
}

// The output name of this process with the given extension.
inline std::string fuzz_output_name(const char* extension) {
    return fuzz_scratch_folder() + "/out-" + std::to_string(getpid()) + extension;
}

// The name a job opens to read the memory file f.
inline std::string fuzz_file_name(FILE* f) { return "/proc/self/fd/" + std::to_string(fileno(f)); }
