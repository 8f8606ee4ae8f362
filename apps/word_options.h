// Whole-word options (-noprompt, -unpack, ...): every argument that begins
// with '-' is an option wherever it stands, compared with the option words
// without regard to letter case; the others are file names.  --help and
// --version are words of every such program.  Also the frame of the
// in-place programs built on them: options, name prompt and file loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct WordOption {
    const char* word;   // without the '-'
    bool* flag;         // set when the word is given
};

enum class WordOptionsResult {
    files,          // all options known; the names are collected
    version,        // -version was given
    usage,          // an unknown option was given
    help,           // --help was given
    version_line,   // --version was given
};

// Examines every argument in order; stops at -version, --help, --version
// or an unknown option.  A word in options takes precedence over the three.
// With double_dash_ends, a "--" ends the options: every argument after it is
// a file name, whatever it begins with.
WordOptionsResult parse_word_options(int argc, const char* const* argv, const std::vector<WordOption>& options,
                                     std::vector<std::string>& names, bool double_dash_ends = false);

// How one file of an in-place program's loop ended.
enum class FileOutcome {
    done,          // rewritten as asked
    failed,        // a message was printed; the exit status becomes 1 and the loop goes on
    fatal,         // the program ends with status 1
    interrupted,   // Ctrl-C on a screen: the program ends as an interrupted one
};

// An in-place program: its name for the version line, its option words,
// its banner and usage texts and what it does with each named file.
struct WordProgram {
    const char* name;
    std::vector<WordOption> options;
    void (*print_banner)();
    void (*print_usage)();
    std::function<FileOutcome(const std::string& name)> process_file;
};

// The whole program: without arguments the banner and a prompt for one name
// (an empty answer does nothing); otherwise the options, then every named
// file in turn.  -version prints the banner and the version line, an unknown
// option the usage text (status 1).  The exit status.
int run_word_program(int argc, const char* const* argv, const WordProgram& program);
