// The frame of the in-place programs: the options, the name prompt and the
// file loop.
#include "apps/in_place_frame.h"

#include <cstdio>

#include "apps/standard_options.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace {

// Exit status after Ctrl-C on a screen, as for an interrupted program.
constexpr int STATUS_INTERRUPTED = 130;

// The status is sticky: a failed file sets it to 1 and a later done never resets it, so done,
// failed, done gives 1. Fatal and interrupted return at once, leaving the names after them
// unprocessed; failed followed by interrupted gives 130, not 1.
int process_files(const WordProgram& program, const std::vector<std::string>& names) {
    int status = 0;
    for (const std::string& name : names) {
        switch (program.process_file(name)) {
            case FileOutcome::done:
                break;
            case FileOutcome::failed:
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

int run_word_program(int argc, const char* const* argv, const WordProgram& program) {
    install_interrupt_handlers();
    int status = 0;
    if (argc < 2) {
        program.print_banner();
        std::printf("Enter name of file to examine: ");
        std::string line;
        console_read_line(line);
        // The answer goes to process_files as it is, without parse_word_options, so a leading '-'
        // is part of the name here. An empty line leaves the status at 0.
        if (!line.empty()) status = process_files(program, {line});
    } else {
        std::vector<std::string> names;
        switch (parse_word_options(argc, argv, program.options, names)) {
            case WordOptionsResult::version:
                program.print_banner();
                print_version_line(program.name);
                break;
            // Names gathered before the bad option are dropped: process_files runs only in the
            // files case, so no file is touched.
            case WordOptionsResult::usage:
                program.print_usage();
                status = 1;
                break;
            case WordOptionsResult::help:
                program.print_usage();
                // The text is the whole result here, so the exit status comes from
                // standard_output_status, not from the local status.
                return standard_output_status();
            case WordOptionsResult::version_line:
                print_version_line(program.name);
                return standard_output_status();
            case WordOptionsResult::files:
                status = process_files(program, names);
                break;
        }
    }
    std::fflush(stdout);
    return status;
}
