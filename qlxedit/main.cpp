// qlxedit: the command line, the options and the loop over the named files,
// each read, edited on the field screens and rewritten in place.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "qlxedit/edit_file.h"
#include "qlxedit/edit_options.h"
#include "platform/signals.h"
#include "apps/standard_options.h"
#include "apps/word_options.h"

namespace {

const char* const USAGE_LINES[] = {
    "Usage: qlxedit [options] [file1] [file2...]",
    "  where options can be:",
    "    -noprompt\t\tprocess without prompting for changes",
    "    -nostamp\t\tsuppress postage stamp",
    "    -nodev\t\tsuppress developer area",
    "    -nocolor\t\tsuppress color correction table",
    "    -noscan\t\tsuppress scan line offset table",
    "    -all\t\tallow editing of all QLX fields",
    "    -noextend\t\toutput old QLX format",
    "    -version\t\treport version number",
};

// Exit status after Ctrl-C on a field screen, as for an interrupted program.
constexpr int STATUS_INTERRUPTED = 130;

void print_banner() { std::printf("\n"); }

void print_usage() {
    for (const char* line : USAGE_LINES) std::printf("%s\n", line);
}

// Runs the loop over the names; the program's exit status.
int edit_files(const std::vector<std::string>& names, const EditOptions& options) {
    int status = 0;
    for (const std::string& name : names) {
        switch (edit_one_file(name, options)) {
            case FileOutcome::rewritten:
                break;
            case FileOutcome::rewritten_after_error:
            case FileOutcome::skipped:
                status = 1;
                break;
            case FileOutcome::fatal:
                return 1;
            case FileOutcome::interrupted:
                return STATUS_INTERRUPTED;
        }
    }
    return status;
}

}   // namespace

int main(int argc, char** argv) {
    install_interrupt_handlers();
    EditOptions o;
    std::vector<std::string> names;
    int status = 0;
    if (argc < 2) {
        print_banner();
        std::printf("Enter name of file to examine: ");
        std::string line;
        console_read_line(line);
        if (!line.empty()) status = edit_files({line}, o);
    } else {
        const std::vector<WordOption> words = {
            {"noprompt", &o.noprompt}, {"nostamp", &o.nostamp}, {"nodev", &o.nodev},       {"nocolor", &o.nocolor},
            {"noscan", &o.noscan},     {"all", &o.all},         {"noextend", &o.noextend},
        };
        switch (parse_word_options(argc, argv, words, names)) {
            case WordOptionsResult::version:
                print_banner();
                print_version_line("qlxedit");
                break;
            case WordOptionsResult::usage:
                print_usage();
                status = 1;
                break;
            case WordOptionsResult::help:
                print_usage();
                return standard_output_status();
            case WordOptionsResult::version_line:
                print_version_line("qlxedit");
                return standard_output_status();
            case WordOptionsResult::files:
                status = edit_files(names, o);
                break;
        }
    }
    std::fflush(stdout);
    return status;
}
