// Kamvio's failures, each with its line and stream (all on the standard
// output, as the viewer always wrote them), and the report that carries one
// with its details to the frame.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "apps/failure.h"

enum class KamvioFailure {
    ok,
    no_display,
    not_found,    // the name searched for
    unopenable,   // the name as typed
    footer_unreadable,
    not_extended,
    no_extension,
    extension_unreadable,   // its offset, eight hex digits
    stamp_unreadable,       // its offset, eight hex digits
    no_stamp,
    stamp_short,
    no_memory,
    driver_lost,
    driver_refused,   // the operation's code
};

constexpr FailureText KAMVIO_TEXTS[] = {
    {"", Channel::out},
    {"Kamvio: Unable to load or initialize GRAVO\n", Channel::out},
    {"Unable to open image file %s\n", Channel::out},
    {"Unable to open image file %s\n", Channel::out},
    {"Kamvio: Error seeking to end of file for possible extension data\n", Channel::out},
    {"Kamvio: File is not in extended QLX format.\n", Channel::out},
    {"Kamvio: File does not contain extension area.\n", Channel::out},
    {"Error seeking to Extended QLX Area, offset = 0x%s\n", Channel::out},
    {"Error seeking to Postage Stamp, offset = 0x%s\n", Channel::out},
    {"Kamvio: File does not contain postage stamp data.\n", Channel::out},
    {"Kamvio: Postage stamp data ends early.\n", Channel::out},
    {"Unable to allocate scan line buffer\n", Channel::out},
    {"Kamvio: GRAVO stopped answering\n", Channel::out},
    {"Kamvio: GRAVO refused operation %s\n", Channel::out},
};
static_assert(std::size(KAMVIO_TEXTS) == size_t(KamvioFailure::driver_refused) + 1);

// A failure and the details its text takes, in order.
struct KamvioReport {
    KamvioFailure failure = KamvioFailure::ok;
    std::vector<std::string> details;
};

// Prints each report's line in order; the exit status: 0 when there are
// none, else 1.
int finish_kamvio(const std::vector<KamvioReport>& reports);
