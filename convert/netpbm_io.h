// The command line, input and output of the netpbm-style programs
// (qlxtopam, pamtoqlx): one input file or the standard input, the standard
// output or a named file (-o), and what is left of an output after a
// failure.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/output_file.h"

struct NetpbmFlag {
    const char* word;   // without its dash; given with one or two dashes
    bool* flag;
};

struct NetpbmCommandLine {
    std::string input;     // the file to read; empty or "-": the standard input
    std::string output;    // -o NAME; empty: the standard output
    std::string problem;   // why the line is refused, after parse_netpbm_command_line returned false
};

// Options are the words of flags and -o NAME, anywhere on the line until
// "--"; at most one file name.  false for an unknown option, -o without a
// name or a second file (problem says which).
bool parse_netpbm_command_line(int argc, const char* const* argv, const std::vector<NetpbmFlag>& flags,
                               NetpbmCommandLine& line);

// A file name for a message: control characters as \xHH.
std::string printable_name(const std::string& name);

// The name of the input in messages: the file's, or "standard input".
std::string input_label(const NetpbmCommandLine& line);

// The input stream: the named file (64 KiB buffer) or the standard input.
struct NetpbmInput {
    FILE* stream = nullptr;
    bool owned = false;
    struct stat st {};
    std::vector<char> buffer;
    NetpbmInput() = default;
    NetpbmInput(const NetpbmInput&) = delete;
    NetpbmInput& operator=(const NetpbmInput&) = delete;
    ~NetpbmInput();
};

// Opens the command line's input.  0, or -1 with error set (a folder, or a
// file that cannot be opened).
int netpbm_input_open(NetpbmInput& input, const NetpbmCommandLine& line, std::string& error);

// Where the converted picture goes.  A named output that is a regular file
// (or a new name, or a link to one) is written under a temporary name and
// renamed when complete; a named device or FIFO is written directly.  The
// standard output is written as the rows come; when it is a regular file it
// is cut back to where it stood, so a failed run leaves it as it found it.
// On a pipe what was written stays written: the picture's header and map
// are checked before the first byte goes out, and a later failure leaves a
// short picture that the next program refuses.
struct NetpbmOutput {
    FILE* stream = nullptr;
    OutputFile file;          // a named regular file
    FILE* direct = nullptr;   // a named device or FIFO
    bool to_stdout = false;
    bool stdout_regular = false;
    off_t stdout_start = 0;
    std::vector<char> buffer;
    NetpbmOutput() = default;
    NetpbmOutput(const NetpbmOutput&) = delete;
    NetpbmOutput& operator=(const NetpbmOutput&) = delete;
    ~NetpbmOutput();   // abandons an output that was not finished
};

// Opens the output of the command line; input_st is the input's (a named
// output that is the input is refused).  0, or -1 with error set.
int netpbm_output_open(NetpbmOutput& output, const NetpbmCommandLine& line, const struct stat& input_st,
                       std::string& error);
// Completes the output: flushed, and renamed into place when named.  0, or
// -1 when a write failed (the output is then abandoned).
int netpbm_output_finish(NetpbmOutput& output);
// Removes a named output, or cuts a regular standard output back.
void netpbm_output_abandon(NetpbmOutput& output);

// A conversion from in to out: 0, or -1 with error set.  Notices are lines
// (each ending in '\n') printed after a success.
using NetpbmJob = std::function<int(FILE* in, FILE* out, std::string& error, std::string& notices)>;

// The whole run of a netpbm-style program: --help and --version as the
// first argument, the command line (flags and -o), the input, the output,
// the job, every message as "PROGRAM: NAME: what is wrong" on the error
// output.  The exit status: 0 after a complete output, 1 after any error
// (the usage text follows a wrong command line on the standard output).
int run_netpbm_program(int argc, const char* const* argv, const char* program, void (*print_usage)(),
                       const std::vector<NetpbmFlag>& flags, const NetpbmJob& job);
