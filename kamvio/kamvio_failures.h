// Kamvio's failures, each with its line and stream (all on the standard
// output, as the viewer always wrote them), and the report that carries one
// with its details to the frame.
#pragma once

#include <string>
#include <vector>

#include "apps/failure.h"

#define KAMVIO_FAILURE_LIST(X)                                                                                 \
    X(ok, {"", Channel::out})                                                                                  \
    X(no_display, {"Kamvio: Unable to load or initialize GRAVO\n", Channel::out})                              \
    /* the name searched for */                                                                                \
    X(not_found, {"Unable to open image file %s\n", Channel::out})                                             \
    /* the name as typed */                                                                                    \
    X(unopenable, {"Unable to open image file %s\n", Channel::out})                                            \
    X(footer_unreadable, {"Kamvio: Error seeking to end of file for possible extension data\n", Channel::out}) \
    X(not_extended, {"Kamvio: File is not in extended QLX format.\n", Channel::out})                           \
    X(no_extension, {"Kamvio: File does not contain extension area.\n", Channel::out})                         \
    /* its offset, eight hex digits */                                                                         \
    X(extension_unreadable, {"Error seeking to Extended QLX Area, offset = 0x%s\n", Channel::out})             \
    /* its offset, eight hex digits */                                                                         \
    X(stamp_unreadable, {"Error seeking to Postage Stamp, offset = 0x%s\n", Channel::out})                     \
    X(no_stamp, {"Kamvio: File does not contain postage stamp data.\n", Channel::out})                         \
    X(stamp_short, {"Kamvio: Postage stamp data ends early.\n", Channel::out})                                 \
    X(no_memory, {"Unable to allocate scan line buffer\n", Channel::out})                                      \
    X(driver_lost, {"Kamvio: GRAVO stopped answering\n", Channel::out})                                        \
    /* the operation's code */                                                                                 \
    X(driver_refused, {"Kamvio: GRAVO refused operation %s\n", Channel::out})
enum class KamvioFailure { KAMVIO_FAILURE_LIST(QLX_FAILURE_NAME) };
constexpr FailureText KAMVIO_TEXTS[] = {KAMVIO_FAILURE_LIST(QLX_FAILURE_ROW)};

// A failure and the details its text takes, in order.
struct KamvioReport {
    KamvioFailure failure = KamvioFailure::ok;
    std::vector<std::string> details;
};

// Prints each report's line in order; the exit status: 0 when there are
// none, else 1.
int finish_kamvio(const std::vector<KamvioReport>& reports);
