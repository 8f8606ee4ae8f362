// A gravod of the test's own: a short scratch runtime folder under /tmp,
// the driver's log and snapshots, and a clean-up that always stops every
// driver started there (killing it as a last resort).
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/run_program.h"

namespace drivertest {

using Bytes = std::vector<uint8_t>;

struct PngImage {
    bool ok = false;
    std::string mode;
    uint32_t width = 0, height = 0;
    Bytes rgb;
    // the pixel at (x, y) as red, green, blue
    Bytes at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t(y) * width + x) * 3;
        return Bytes(rgb.begin() + long(i), rgb.begin() + long(i + 3));
    }
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline Bytes from_hex(const std::string& hex) {
    Bytes out;
    out.reserve(hex.size() / 2);
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return out;
}

// Reads a PNG file with PIL: its mode, size and pixels.
inline PngImage read_png(const std::string& path) {
    PngImage png;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
        "print(im.format, im.mode, im.size[0], im.size[1])\nprint(im.tobytes().hex())\n";
    int status = -1;
    const std::string out =
        peers::shell("'" + peers::python_with_pil() + "' -c '" + script + "' '" + path + "' 2>&1", &status);
    const std::vector<std::string> lines = lines_of(out);
    if (status != 0 || lines.size() < 2) return png;
    std::istringstream head(lines[0]);
    std::string format;
    head >> format >> png.mode >> png.width >> png.height;
    png.rgb = from_hex(lines[1]);
    png.ok = format == "PNG";
    return png;
}

struct ResidentDriver {
    std::string root;      // /tmp/gv-XXXXXX: short, for socket names
    std::string runtime;   // root/rt, the runtime folder
    std::string log;       // root/log, the driver's log

    ResidentDriver() {
        char name[] = "/tmp/gv-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        root = name;
        runtime = root + "/rt";
        log = root + "/log";
        setenv("GRAVO_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("GRAVOCFG");
        unsetenv("DISPLAYCFG");
    }

    ~ResidentDriver() {
        stop_all();
        unsetenv("GRAVO_RUNTIME_DIR");
        unsetenv("GRAVOCFG");
        unsetenv("DISPLAYCFG");
        peers::shell("rm -rf '" + root + "'");
    }

    ResidentDriver(const ResidentDriver&) = delete;
    ResidentDriver& operator=(const ResidentDriver&) = delete;

    testrun::Result gravod(const std::vector<std::string>& args, const std::string& dir = "") const {
        return testrun::run("gravod", args, "", dir.empty() ? root : dir, 30);
    }

    // Starts a resident driver with the log and the given options.
    testrun::Result start(std::vector<std::string> options = {}) const {
        options.insert(options.begin(), {"--log", log});
        return gravod(options);
    }

    std::vector<std::string> log_lines() const {
        const testrun::Bytes b = testrun::read_file(log);
        return lines_of(std::string(b.begin(), b.end()));
    }
    void clear_log() const { testrun::write_file(log, {}); }

    std::string socket(int number = 127) const { return runtime + "/int-" + std::to_string(number); }

    // The pid a driver of the number wrote to its lock file, or 0.
    pid_t pid(int number = 127) const {
        const testrun::Bytes b = testrun::read_file(socket(number) + ".lock");
        return pid_t(std::atoi(std::string(b.begin(), b.end()).c_str()));
    }

    // The board as the resident driver's snapshot shows it.
    PngImage snapshot() const {
        const std::string file = root + "/board.png";
        unlink(file.c_str());
        const testrun::Result r = gravod({"--snapshot", file});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(file);
    }

    // Stops every driver that has a lock file in the runtime folder; one
    // that does not end is killed.
    void stop_all() const {
        std::vector<int> numbers;
        if (DIR* d = opendir(runtime.c_str())) {
            while (dirent* e = readdir(d)) {
                int n = 0;
                char rest[8] = {};
                if (std::sscanf(e->d_name, "int-%d.%7s", &n, rest) == 2 && std::string(rest) == "lock")
                    numbers.push_back(n);
            }
            closedir(d);
        }
        const char* old = std::getenv("GRAVOCFG");
        const std::string saved = old ? old : "";
        for (int n : numbers) {
            const pid_t p = pid(n);
            setenv("GRAVOCFG", ("I" + std::to_string(n)).c_str(), 1);
            gravod({"--stop"});
            if (p > 0 && !wait_gone(p) && is_gravod(p)) kill(p, SIGKILL);
        }
        if (old)
            setenv("GRAVOCFG", saved.c_str(), 1);
        else
            unsetenv("GRAVOCFG");
    }

    static bool is_gravod(pid_t p) {
        const testrun::Bytes cmd = testrun::read_file("/proc/" + std::to_string(p) + "/cmdline");
        return std::string(cmd.begin(), cmd.end()).find("gravod") != std::string::npos;
    }

    // Waits up to two seconds for the process to end.
    static bool wait_gone(pid_t p) {
        for (int i = 0; i < 200; ++i) {
            if (kill(p, 0) != 0 || !is_gravod(p)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

}   // namespace drivertest
