// Kamvio: shows the postage stamp of one QLX file on the display board
// through the resident GRAVO driver, optionally zoomed by a scale factor.
#include <cstdio>
#include <string>

#include "apps/standard_options.h"
#include "gravo/binding.h"
#include "kamvio/display_start.h"
#include "kamvio/kamvio_command_line.h"
#include "kamvio/kamvio_failures.h"
#include "kamvio/stamp_viewer.h"
#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const std::optional<int> status = answer_standard_option(argc, argv, "Kamvio", print_kamvio_usage))
        return *status;
    std::fputs("\n", stdout);   // the banner line
    std::fflush(stdout);

    // The board is started before any file is looked at.
    GravoConnection conn;
    if (!start_display(conn)) return finish_kamvio({{KamvioFailure::no_display, {}}});

    // Only the first two arguments count: the file name and the scale factor.
    std::string name;
    const bool scale_given = argc > 2;
    const float scale = scale_given ? scale_argument(argv[2]) : 1.0f;
    if (argc > 1) {
        name = argv[1];
    } else {
        std::fputs("Enter name of file to examine: ", stdout);
        std::fflush(stdout);
        console_read_line(name);   // the end of the input reads as an empty line
        if (name.empty()) return 0;
    }

    const int status = finish_kamvio(view_stamp_file(conn, name, scale_given, scale));
    std::fflush(stdout);
    return status;
}
