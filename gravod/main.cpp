// gravod: the resident GRAVO display driver, simulated.  It answers the
// interrupt GRAVOCFG names on a socket in the runtime folder, keeps a board
// of pixels that outlives its clients, and shows or saves that board.
#include <cstdio>
#include <cstdlib>

#include "gravo/gravo_config.h"
#include "gravod/control.h"
#include "gravod/gravod_options.h"
#include "gravod/resident.h"
#include "platform/signals.h"
#include "apps/standard_options.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    const int standard = answer_standard_option(argc, argv, "gravod", [] { std::fputs(GRAVOD_USAGE, stdout); });
    if (standard >= 0) return standard;
    const GravodOptions options = parse_gravod_options(argc, argv);
    if (options.mode == GravodMode::usage) {
        std::fprintf(stderr, "gravod: %s\n%s", options.problem.c_str(), GRAVOD_USAGE);
        return 1;
    }
    const int64_t number = gravo_interrupt_number(std::getenv("GRAVOCFG"));
    if (!valid_interrupt(number)) {
        std::fprintf(stderr, "gravod: GRAVOCFG names no interrupt from 0 to 255\n");
        return 1;
    }
    switch (options.mode) {
        case GravodMode::show:
            return show_resident_board(number);
        case GravodMode::snapshot:
            return snapshot_resident_board(number, options.snapshot);
        case GravodMode::stop:
            return stop_resident_driver(number);
        case GravodMode::foreground:
            return run_driver(number, options, false);
        default:
            return run_driver(number, options, true);
    }
}
