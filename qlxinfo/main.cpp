// qlxinfo: shows what is inside QLX files, as text or as JSON, without
// changing them.  Exit status 0 when every file was read as a QLX file, 1
// when any could not be opened or is not one; inconsistencies are warnings.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/standard_options.h"
#include "apps/word_options.h"
#include "platform/signals.h"
#include "qlxinfo/report_files.h"

namespace {

const char* const USAGE_LINES[] = {
    "Usage: qlxinfo [options] file1 [file2...]",
    "  where options can be:",
    "    -json\t\tprint one JSON object per file (an array for several)",
    "    -stamp\t\tdraw the postage stamp in the terminal",
    "    --help\t\tprint this text",
    "    --version\t\treport version number",
};

void print_usage(FILE* out) {
    for (const char* line : USAGE_LINES) std::fprintf(out, "%s\n", line);
}

}   // namespace

int main(int argc, char** argv) {
    install_interrupt_handlers();
    ReportOptions options;
    bool help = false, version = false;
    std::vector<std::string> names;
    const WordOptionsResult parsed = parse_word_options(
        argc, argv,
        {{"json", &options.json}, {"stamp", &options.stamp}, {"help", &help}, {"-help", &help}, {"-version", &version}},
        names, true);
    if (parsed == WordOptionsResult::usage) {
        print_usage(stderr);
        return 1;
    }
    if (parsed == WordOptionsResult::version || version) {
        print_version_line("qlxinfo");
        return standard_output_status();
    }
    if (help) {
        print_usage(stdout);
        return standard_output_status();
    }
    if (names.empty()) {
        print_usage(stderr);
        return 1;
    }
    return report_files(names, options);
}
