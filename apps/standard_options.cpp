// The standard options --help and --version.
#include "apps/standard_options.h"

#include <cstdio>
#include <cstring>

// Only argv[1] counts and must match whole: "--help" after a file name gives none.
StandardOption standard_option(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return StandardOption::none;
    if (std::strcmp(argv[1], "--help") == 0) return StandardOption::help;
    if (std::strcmp(argv[1], "--version") == 0) return StandardOption::version;
    return StandardOption::none;
}

void print_version_line(const char* program) { std::printf("%s version %s\n", program, QLX_VERSION); }

// Output may sit in the buffer until now, so the flush brings out its write error; ferror keeps
// one from an earlier write.
int standard_output_status() { return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0; }

std::optional<int> answer_standard_option(int argc, const char* const* argv, const char* program,
                                          void (*print_usage)()) {
    switch (standard_option(argc, argv)) {
        case StandardOption::none:
            return std::nullopt;
        case StandardOption::help:
            print_usage();
            break;
        case StandardOption::version:
            print_version_line(program);
            break;
    }
    // Reached only after help or version was printed, so the status tells whether that text got
    // out.
    return standard_output_status();
}
