// The whole-word option parser.
#include "apps/word_options.h"

#include <strings.h>

#include <cstring>

// Sorts a command line into file names, appended to names in their order, and option flags set
// through pointers. Flags and names gathered before an early return stay as they are.
WordOptionsResult parse_word_options(int argc, const char* const* argv, const std::vector<WordOption>& options,
                                     std::vector<std::string>& names, bool double_dash_ends) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            names.emplace_back(arg);
            continue;
        }
        if (double_dash_ends && std::strcmp(arg, "--") == 0) {
            names.insert(names.end(), argv + i + 1, argv + argc);
            break;
        }
        // A lone "-" leaves an empty word, which ends as usage unless the list holds an empty
        // word.
        const char* word = arg + 1;
        bool matched = false;
        for (const WordOption& o : options) {
            if (strcasecmp(word, o.word) == 0) {
                *o.flag = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (strcasecmp(word, "version") == 0) return WordOptionsResult::version;
        // Only one dash was skipped, so "--help" arrives here as "-help", and "-help" itself is
        // unknown.
        if (strcasecmp(word, "-help") == 0) return WordOptionsResult::help;
        if (strcasecmp(word, "-version") == 0) return WordOptionsResult::version_line;
        return WordOptionsResult::usage;
    }
    return WordOptionsResult::files;
}
