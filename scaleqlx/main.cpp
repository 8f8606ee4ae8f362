// scaleqlx: resamples one QLX picture to a new width and height and writes
// it, with a new screen position, compressed or uncompressed, to a new file.
#include <cstdio>

#include "apps/standard_options.h"
#include "platform/signals.h"
#include "scaleqlx/scale_command_line.h"
#include "scaleqlx/scale_image.h"

int main(int argc, char** argv) {
    install_interrupt_handlers();
    if (const std::optional<int> status = answer_standard_option(argc, argv, "scaleqlx", print_usage)) return *status;
    ScaleRequest request;
    ScaleFailure failure = parse_command_line(argc, argv, request);
    if (failure == ScaleFailure::ok) failure = scale_image(request);
    print_scale_failure(failure, request);
    std::fflush(stdout);
    return failure == ScaleFailure::ok ? 0 : 1;
}
