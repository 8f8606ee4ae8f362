// Runs a built program in a scratch folder: feeds standard input, collects both outputs, the status and the files left.
#include "tests/support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testrun {

namespace {

// Removes a folder and everything below it, without following links; folders
// a test made unwritable are opened up first.
void remove_tree(const std::string& path) {
    // Errors are ignored throughout: what cannot be removed stays behind, and the final rmdir then
    // fails quietly.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat st;
            // lstat describes a link itself, so a link to a folder is unlinked rather than
            // entered.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(full);
            else
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// Gives bare names from this one level. Folders and links are left out, and a folder that cannot
// be opened gives an empty list. Sorting is needed because readdir promises no order.
std::vector<std::string> regular_files(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Only joins the current folder to the front; "." and ".." parts stay. If the current folder
// cannot be read, the path comes back unchanged.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

// Setting -1 makes a second call harmless. Closing the same number twice could hit a descriptor
// opened in between.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}   // namespace

ScratchDir::ScratchDir() {
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qlx_test_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy with its own closing zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a scratch folder from %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::abort();
    }
    path = name.data();
}

ScratchDir::~ScratchDir() {
    if (!path.empty()) remove_tree(path);
}

void ScratchDir::write(const std::string& name, const Bytes& data) const { write_file(file(name), data); }

Bytes ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

bool ScratchDir::exists(const std::string& name) const {
    struct stat st;
    // With lstat a link whose target is gone still counts as existing.
    return lstat(file(name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::list() const { return regular_files(path); }

std::vector<std::string> ScratchDir::list(const std::string& folder) const { return regular_files(file(folder)); }

// A file that cannot be opened gives the same empty result as an empty file; ScratchDir::exists()
// tells them apart.
Bytes read_file(const std::string& path) {
    Bytes data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return data;
}

void write_file(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok && !data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) ok = false;
    // fclose flushes the buffer, so a full disk may show up only here. Failure is reported on
    // standard error alone, as callers get no result.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// The shell sets the limits on itself and then execs the program, which inherits them and keeps
// the same process id. The timeout and exit status in run() therefore apply to the program
// directly.
Result run_limited(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                   long address_space_kib, int cpu_seconds, const std::string& input) {
#if defined(__SANITIZE_ADDRESS__)
    (void)address_space_kib;
    // The address-space limit is dropped here because AddressSanitizer reserves far more address
    // space than such a limit would allow.
    std::string limits = "ulimit -t " + std::to_string(cpu_seconds) + "; ";
#else
    std::string limits =
        "ulimit -v " + std::to_string(address_space_kib) + "; ulimit -t " + std::to_string(cpu_seconds) + "; ";
#endif
    // The path arrives as $0 and the arguments as "$@", so spaces and quotes in them need no
    // escaping.
    std::vector<std::string> shell_args = {"-c", limits + "exec \"$0\" \"$@\"", absolute(program_path(program))};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    // The wall-clock limit is looser than the CPU limit, so a busy loop meets the CPU limit first:
    // 5 CPU seconds allow 25 seconds of waiting.
    return run("/bin/sh", shell_args, input, dir, cpu_seconds * 3 + 10);
}

// A name with a slash is taken as a path. A bare name is looked up in QLX_BIN_DIR, or in build/bin
// under the current folder when that is unset or empty.
std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* dir = std::getenv("QLX_BIN_DIR");
    return std::string(dir && *dir ? dir : "build/bin") + "/" + name;
}

Result run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
           const std::string& dir, int timeout_s, const std::function<void(int pid)>& while_running) {
    Result r;
    // the child changes folder, so a relative program path is fixed first
    const std::string path = absolute(program_path(program));
    // The -1 values let the failure branch close whichever pipes were made. Close-on-exec matters
    // for standard input: if the program kept a write end of its own input pipe, it would not see
    // end of file.
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        r.err = "cannot create pipes";
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        return r;
    }

    // The pointers refer to path and args, which both outlive the fork. Building the list
    // beforehand spares the child any allocation.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A child that stops reading must not kill this process with SIGPIPE:
    // the signal is blocked here while we write, and unblocked in the child.
    sigset_t pipe_set, old_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending_before;
    sigpending(&pending_before);
    // A SIGPIPE already waiting belongs to the caller, and the cleanup at the end must leave it
    // pending.
    const bool pipe_was_pending = sigismember(&pending_before, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own lets one kill reach the program and the processes it started.
        setpgid(0, 0);
        // Both the signal mask and an ignored SIGPIPE would survive execv, so each is reset for
        // the program.
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // move the pipe ends clear of 0..2 first, so no dup2 below overwrites another
        const int in_end = fcntl(in_pipe[0], F_DUPFD, 3);
        const int out_end = fcntl(out_pipe[1], F_DUPFD, 3);
        const int err_end = fcntl(err_pipe[1], F_DUPFD, 3);
        if (in_end < 0 || out_end < 0 || err_end < 0) _exit(126);
        dup2(in_end, 0);
        dup2(out_end, 1);
        dup2(err_end, 2);
        // Copies made by F_DUPFD lack close-on-exec and would otherwise stay open in the program.
        close(in_end);
        close(out_end);
        close(err_end);
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
            const char msg[] = "cannot enter the run folder\n";
            ssize_t ignored = ::write(2, msg, sizeof msg - 1);
            (void)ignored;
            // The child leaves through _exit so that it does not run the parent's exit handlers or
            // flush its copied buffers. 126 means setup failed and 127 that execv failed.
            _exit(126);
        }
        execv(path.c_str(), argv.data());
        const char msg[] = "cannot run the program\n";
        ssize_t ignored = ::write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    // The parent must drop the child's ends. While it held a write end of the output pipes,
    // reading them would not reach end of file.
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    if (pid < 0) {
        r.err = "cannot fork";
        close_fd(in_fd);
        close_fd(out_fd);
        close_fd(err_fd);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        return r;
    }
    setpgid(pid, pid);   // both sides, whichever runs first

    // A program that does not read its input must not block this loop, or its output pipes could
    // fill up and both sides would wait for each other.
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    // Closing at once gives the program an immediate end of file.
    if (input.empty()) close_fd(in_fd);

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(timeout_s);
    bool exited = false;
    int status = 0;
    char buf[65536];
    // Input, output and exit are all served from this one loop. It ends when the exit was seen and
    // both outputs are closed, or early on the deadline or a poll error.
    while (!exited || out_fd >= 0 || err_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        pollfd fds[3];
        int n = 0;
        // Only open descriptors are polled, so positions shift: once input is done, standard
        // output moves to slot 0 and errors to slot 1.
        int in_slot = -1, out_slot = -1, err_slot = -1;
        if (in_fd >= 0) {
            in_slot = n;
            fds[n++] = {in_fd, POLLOUT, 0};
        }
        if (out_fd >= 0) {
            out_slot = n;
            fds[n++] = {out_fd, POLLIN, 0};
        }
        if (err_fd >= 0) {
            err_slot = n;
            fds[n++] = {err_fd, POLLIN, 0};
        }
        // once both outputs are closed, only the exit is awaited: poll in short steps
        int wait_ms = n == 0 || (out_fd < 0 && err_fd < 0) ? 10 : static_cast<int>(std::min<long long>(left, 100));
        if (while_running && !exited) {
            // Called on each turn until the exit is seen. While it runs, no pipe is served and the
            // deadline is not checked.
            while_running(static_cast<int>(pid));
            wait_ms = 1;
        }
        const int ready = poll(fds, static_cast<nfds_t>(n), wait_ms);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            // Any event counts, not just POLLOUT: when the reader is gone, the write fails with
            // EPIPE and the descriptor gets closed.
            if (in_slot >= 0 && fds[in_slot].revents) {
                const ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size()) close_fd(in_fd);
            }
            for (int slot : {out_slot, err_slot}) {
                if (slot < 0 || !fds[slot].revents) continue;
                int& fd = slot == out_slot ? out_fd : err_fd;
                std::string& sink = slot == out_slot ? r.out : r.err;
                const ssize_t got = ::read(fd, buf, sizeof buf);
                if (got > 0)
                    sink.append(buf, static_cast<size_t>(got));
                else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                    close_fd(fd);
            }
        }
        if (!exited) {
            // seen without reaping: the group keeps its id until it is killed below
            siginfo_t info{};
            // With WNOHANG the call also returns 0 when nothing has happened; si_pid then stays 0,
            // hence the comparison.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                exited = true;
            // a child that exited but left a process holding the outputs: stop at its exit
            if (exited && in_fd >= 0) close_fd(in_fd);
        }
        if (exited && (out_fd >= 0 || err_fd >= 0)) {
            // drain what is already there, without waiting for others that hold the pipes
            for (int* fd : {&out_fd, &err_fd}) {
                if (*fd < 0) continue;
                // Another process may still hold the write end, so a blocking read could hang
                // here. What the program wrote before exiting is already in the pipe and is read
                // before the loop stops.
                fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) | O_NONBLOCK);
                for (;;) {
                    const ssize_t got = ::read(*fd, buf, sizeof buf);
                    if (got <= 0) break;
                    (fd == &out_fd ? r.out : r.err).append(buf, static_cast<size_t>(got));
                }
                close_fd(*fd);
            }
        }
    }
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    // a hung program, and whatever a program left running in the background
    kill(-pid, SIGKILL);
    if (!exited) {
        // Reaches the child even if neither setpgid call took effect.
        kill(pid, SIGKILL);
        r.err += "\n[killed after " + std::to_string(timeout_s) + " s]\n";
    }
    // Reaping comes after the group kill, because it frees the process id for reuse. A signal that
    // interrupts the wait just repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported the way shells do: SIGKILL (9) gives 137.
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.status = 128 + WTERMSIG(status);

    // forget a SIGPIPE raised by our own writes, then unblock
    sigset_t pending_now;
    sigpending(&pending_now);
    if (!pipe_was_pending && sigismember(&pending_now, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        // Takes the pending signal without waiting. It must happen before the old mask returns, or
        // the signal would be delivered and by default end this process.
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    // a run in the caller's own folder leaves nothing of interest to collect
    if (!dir.empty())
        for (const std::string& name : regular_files(dir)) r.files[name] = read_file(dir + "/" + name);
    return r;
}

}   // namespace testrun
