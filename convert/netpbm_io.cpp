// The netpbm-style programs' command line, input and output.
#include "convert/netpbm_io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cstring>

#include "apps/standard_options.h"

namespace {

constexpr size_t STREAM_BUFFER = 64 * 1024;

// The standard output's buffer lives as long as the program: it is flushed
// at exit, after every local is gone.
char stdout_buffer[STREAM_BUFFER];
char stdin_buffer[STREAM_BUFFER];

// Through a symbolic link to the file it names, so the link stays a link.
std::string link_target(const std::string& name) {
    struct stat st;
    // lstat looks at the link itself, where stat would already follow it. An ordinary file, or a
    // name that does not exist yet, is returned unchanged.
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    // realpath writes up to PATH_MAX bytes into a buffer given to it. When the target cannot be
    // resolved, the name is used as it was given.
    char resolved[PATH_MAX];
    return realpath(name.c_str(), resolved) != nullptr ? std::string(resolved) : name;
}

}   // namespace

bool parse_netpbm_command_line(int argc, const char* const* argv, const std::vector<NetpbmFlag>& flags,
                               NetpbmCommandLine& line) {
    bool have_input = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" fails this test and is stored as the input name, which netpbm_input_open
        // reads as the standard input.
        if (!options_end && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                options_end = true;
                continue;
            }
            const char* word = arg[1] == '-' ? arg + 2 : arg + 1;
            if (std::strcmp(word, "o") == 0) {
                // The name may begin with '-', but it may not be empty, because an empty output
                // selects the standard output.
                if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                    line.problem = "-o needs the name of the output file";
                    return false;
                }
                line.output = argv[++i];
                continue;
            }
            bool matched = false;
            for (const NetpbmFlag& f : flags) {
                if (std::strcmp(word, f.word) == 0) {
                    *f.flag = true;
                    matched = true;
                }
            }
            if (!matched) {
                line.problem = "unknown option " + printable_name(arg);
                return false;
            }
            continue;
        }
        // A separate flag is needed because an empty argument also counts as the one input, and
        // line.input alone could not tell it from none. The second name ends the scan at once, so
        // a wrong option after it is not reported.
        if (have_input) {
            line.problem = "only one input file can be given";
            return false;
        }
        line.input = arg;
        have_input = true;
    }
    return true;
}

std::string printable_name(const std::string& name) {
    std::string out;
    // The unsigned type matters: as a signed char, a byte from 128 up would be negative, pass the
    // test c < 32 and break UTF-8 names into escapes. A newline, byte 10, becomes \x0a.
    for (unsigned char c : name) {
        if (c < 32 || c == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string input_label(const NetpbmCommandLine& line) {
    return line.input.empty() || line.input == "-" ? "standard input" : printable_name(line.input);
}

// The body runs before the members are destroyed, so buffer still exists while fclose uses the
// stream. The standard input is not owned and stays open.
NetpbmInput::~NetpbmInput() {
    if (owned && stream) std::fclose(stream);
}

int netpbm_input_open(NetpbmInput& input, const NetpbmCommandLine& line, std::string& error) {
    if (line.input.empty() || line.input == "-") {
        input.stream = stdin;
        input.owned = false;
        // The zeroed record leaves st_ino at 0, which netpbm_output_open takes as an unknown input
        // and then skips its comparison.
        if (fstat(fileno(stdin), &input.st) != 0) input.st = {};
        std::setvbuf(stdin, stdin_buffer, _IOFBF, sizeof stdin_buffer);
        return 0;
    }
    input.stream = std::fopen(line.input.c_str(), "rb");
    if (!input.stream) {
        error = std::strerror(errno);
        return -1;
    }
    // Set before the folder check, so that the destructor closes the file when that check returns
    // -1.
    input.owned = true;
    if (fstat(fileno(input.stream), &input.st) != 0 || S_ISDIR(input.st.st_mode)) {
        error = "it is a folder";
        return -1;
    }
    input.buffer.resize(STREAM_BUFFER);
    std::setvbuf(input.stream, input.buffer.data(), _IOFBF, input.buffer.size());
    return 0;
}

// A non-null stream means the output is still open: finish and abandon both clear it. An early
// return or an exception between opening and finishing is thus undone here.
NetpbmOutput::~NetpbmOutput() {
    if (stream) netpbm_output_abandon(*this);
}

// Each path that returns -1 leaves stream null, so the destructor has nothing to abandon after a
// refusal.
int netpbm_output_open(NetpbmOutput& output, const NetpbmCommandLine& line, const struct stat& input_st,
                       std::string& error) {
    if (line.output.empty()) {
        output.to_stdout = true;
        output.stream = stdout;
        struct stat st;
        if (fstat(fileno(stdout), &st) == 0 && S_ISREG(st.st_mode)) {
            // appended output starts at the end, whatever the offset says
            const int flags = fcntl(fileno(stdout), F_GETFL);
            // Appending to a file of 300 bytes records 300 even when the offset is still 0;
            // otherwise the current offset is the start. If it cannot be read, stdout_regular
            // stays false and nothing is cut later.
            const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(fileno(stdout), 0, SEEK_CUR);
            output.stdout_regular = at >= 0;
            output.stdout_start = at >= 0 ? at : 0;
        }
        std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
        return 0;
    }
    const std::string name = link_target(line.output);
    struct stat st;
    const bool exists = stat(name.c_str(), &st) == 0;
    // Compared by device and inode, so another path or a link to the input is recognised too. This
    // must happen before anything is opened for writing.
    if (exists && input_st.st_ino != 0 && st.st_dev == input_st.st_dev && st.st_ino == input_st.st_ino) {
        error = "it is the input file";
        return -1;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return -1;
    }
    output.buffer.resize(STREAM_BUFFER);
    // A rename would put a regular file in place of the device or FIFO, so it is opened under its
    // own name. A name that does not exist yet goes on to the temporary file below.
    if (exists && !S_ISREG(st.st_mode)) {
        // a device or FIFO takes the bytes as they come
        output.direct = std::fopen(name.c_str(), "wb");
        if (!output.direct) {
            error = std::strerror(errno);
            return -1;
        }
        output.stream = output.direct;
        std::setvbuf(output.direct, output.buffer.data(), _IOFBF, output.buffer.size());
        return 0;
    }
    if (output_create(output.file, name) != 0 || !output_stream(output.file, 0)) {
        // The message is made before the discard, whose own calls could change errno.
        error = std::strerror(errno);
        output_discard(output.file);
        return -1;
    }
    output.stream = output.file.stream;
    std::setvbuf(output.stream, output.buffer.data(), _IOFBF, output.buffer.size());
    return 0;
}

int netpbm_output_finish(NetpbmOutput& output) {
    int rc = 0;
    if (output.to_stdout) {
        // ferror also reports a write that failed while the job ran, even if this last flush
        // succeeds.
        rc = std::fflush(stdout) != 0 || std::ferror(stdout) ? -1 : 0;
    } else if (output.direct) {
        // fclose writes out the last buffered bytes, so its result belongs to the output's. The
        // stream is gone even when it fails, and the pointer is cleared in both cases to prevent a
        // second close.
        rc = std::fclose(output.direct) != 0 ? -1 : 0;
        output.direct = nullptr;
    } else {
        rc = output_commit(output.file);
    }
    // The standard output goes through abandon while its stream is still set, so that a regular
    // file is cut back. The device stream was closed above and cannot be taken back.
    if (rc != 0 && output.to_stdout) {
        netpbm_output_abandon(output);
        return -1;
    }
    output.stream = nullptr;
    return rc;
}

void netpbm_output_abandon(NetpbmOutput& output) {
    if (output.to_stdout) {
        // what is still in the buffer never goes out; a regular file is cut back
        __fpurge(stdout);
        if (output.stdout_regular && ftruncate(fileno(stdout), output.stdout_start) == 0)
            lseek(fileno(stdout), output.stdout_start, SEEK_SET);
    } else if (output.direct) {
        // Closing still sends the buffered bytes; what a device or FIFO has received is not
        // undone.
        std::fclose(output.direct);
        output.direct = nullptr;
    } else {
        output_discard(output.file);
    }
    output.stream = nullptr;
}

int run_netpbm_program(int argc, const char* const* argv, const char* program, void (*print_usage)(),
                       const std::vector<NetpbmFlag>& flags, const NetpbmJob& job) {
    if (const int status = answer_standard_option(argc, argv, program, print_usage); status >= 0) return status;
    NetpbmCommandLine line;
    if (!parse_netpbm_command_line(argc, argv, flags, line)) {
        std::fprintf(stderr, "%s: %s\n", program, line.problem.c_str());
        print_usage();
        return 1;
    }
    const std::string label = input_label(line);
    const std::string output_label = line.output.empty() ? "standard output" : printable_name(line.output);
    std::string error;
    // Declared before the output, so on each return the output is destroyed first and the input is
    // closed last.
    NetpbmInput input;
    if (netpbm_input_open(input, line, error) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, label.c_str(), error.c_str());
        return 1;
    }
    NetpbmOutput output;
    if (netpbm_output_open(output, line, input.st, error) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, output_label.c_str(), error.c_str());
        return 1;
    }
    std::string notices;
    if (job(input.stream, output.stream, error, notices) != 0) {
        // The cut comes before the message: with both streams sent to one regular file, a message
        // printed first would be cut off with the picture.
        netpbm_output_abandon(output);
        std::fprintf(stderr, "%s: %s: %s\n", program, label.c_str(), error.c_str());
        return 1;
    }
    if (netpbm_output_finish(output) != 0) {
        std::fprintf(stderr, "%s: %s: cannot write the output\n", program, output_label.c_str());
        return 1;
    }
    // For "a\nbc\n" the rounds print "a" from 0 and "bc" from 2, then at reaches 5, the size, and
    // the loop ends. Without a final newline, substr stops at the end of the text and at is set to
    // the size.
    for (size_t at = 0; at < notices.size();) {
        const size_t nl = notices.find('\n', at);
        std::fprintf(stderr, "%s: %s: %s\n", program, label.c_str(), notices.substr(at, nl - at).c_str());
        at = nl == std::string::npos ? notices.size() : nl + 1;
    }
    return 0;
}
