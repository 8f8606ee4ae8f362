// scaleqlx: resamples one QLX picture to a new width and height and writes
// it, with a new screen position, compressed or uncompressed, to a new file.
#include <cstdio>

#include "command_line.h"
#include "scale_image.h"
#include "signals.h"
#include "standard_options.h"

int main(int argc, char** argv) {
    install_interrupt_handlers();
    if (const int status = answer_standard_option(argc, argv, "scaleqlx", print_usage); status >= 0) return status;
    ScaleRequest request;
    if (!parse_command_line(argc, argv, request)) {
        print_usage();
        return 1;
    }
    const int result = scale_image(request);
    std::fputs(scale_message(result, request).c_str(), stdout);
    std::fflush(stdout);
    return result == SCALE_DONE ? 0 : 1;
}
