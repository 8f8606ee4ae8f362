// Whole-word options (-noprompt, -unpack, ...): every argument that begins
// with '-' is an option wherever it stands, compared with the option words
// without regard to letter case; the others are file names.  --help and
// --version are words of every such program.  The in-place programs'
// frame built on them is apps/in_place_frame.h.
#pragma once

#include <string>
#include <vector>

// One option word and the flag it sets; the whole-word parser below and
// the interchange programs' frame (apps/interchange_frame.h) take lists of
// them.
struct WordOption {
    const char* word;   // without its dash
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
