// gravod: the resident GRAVO display driver, simulated.  It answers the
// interrupt GRAVOCFG names on a socket in the runtime folder, keeps a board
// of pixels that outlives its clients, and shows or saves that board.
#include <cstdio>
#include <cstdlib>

#include "apps/standard_options.h"
#include "gravo/gravo_config.h"
#include "gravod/control.h"
#include "gravod/gravod_failures.h"
#include "gravod/gravod_options.h"
#include "gravod/resident.h"
#include "platform/signals.h"

namespace {

// What the command line asks for, carried out.
GravodReport run(const GravodOptions& options) {
    if (options.mode == GravodMode::usage) return options.problem;
    const int64_t number = gravo_interrupt_number(std::getenv("GRAVOCFG"));
    if (!valid_interrupt(number)) return {GravodFailure::no_interrupt, {}};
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

}   // namespace

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const std::optional<int> standard =
            answer_standard_option(argc, argv, "gravod", [] { std::fputs(GRAVOD_USAGE, stdout); }))
        return *standard;
    return finish_gravod(run(parse_gravod_options(argc, argv)));
}
