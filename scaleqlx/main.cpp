// scaleqlx: resamples one QLX picture to a new width and height and writes
// it, with a new screen position, compressed or uncompressed, to a new file.
#include <cstdio>

#include "scaleqlx/scale_command_line.h"
#include "scaleqlx/scale_image.h"
#include "platform/signals.h"
#include "apps/standard_options.h"

int main(int argc, char** argv) {
    install_interrupt_handlers();
    if (const int status = answer_standard_option(argc, argv, "scaleqlx", print_usage); status >= 0) return status;
    ScaleRequest request;
    BadNumber bad;
    const CommandLineResult parsed = parse_command_line(argc, argv, request, bad);
    if (parsed == CommandLineResult::usage) {
        print_usage();
        return 1;
    }
    if (parsed == CommandLineResult::bad_number) {
        std::fputs(bad_number_message(bad).c_str(), stdout);
        std::fflush(stdout);
        return 1;
    }
    const int result = scale_image(request);
    std::fputs(scale_message(result, request).c_str(), stdout);
    std::fflush(stdout);
    return result == SCALE_DONE ? 0 : 1;
}
