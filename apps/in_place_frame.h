// The frame of the in-place programs (qlxedit, qlxpack): their word
// options, the prompt for a name when none is given, and the loop over the
// named files, each rewritten in place by the program's own job.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/word_options.h"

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
