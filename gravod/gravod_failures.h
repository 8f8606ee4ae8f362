// gravod's failures, each with its line and stream, and the report that
// carries one with its details (names, numbers, the system's reasons) to
// the frame, which prints it and gives the exit status.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "apps/failure.h"
#include "gravo/runtime.h"

enum class GravodFailure {
    ok,
    // the command line; the usage text follows the line
    usage_alone_twice,
    usage_snapshot_name,
    usage_log_name,
    usage_capacity,
    usage_result,
    usage_unknown,
    usage_alone_with_options,
    no_interrupt,
    // starting the driver
    log_unopenable,
    runtime_unreadable,
    runtime_uncreatable,
    runtime_not_a_folder,
    runtime_foreign,
    runtime_open_to_others,
    socket_name_too_long,
    lock_unopenable,
    interrupt_taken,
    lock_failed,
    not_a_socket,
    cannot_answer,
    cannot_start,
    resident_failed,   // the detached driver's own line, passed on
    ended_early,
    // talking to a resident driver
    no_driver,
    no_answer,
    no_board,
    snapshot_refused,
    stop_refused,
};

constexpr FailureText GRAVOD_TEXTS[] = {
    {"", Channel::out},
    {"gravod: only one of --show, --snapshot and --stop can be given\n%s", Channel::err},
    {"gravod: --snapshot takes a file name\n%s", Channel::err},
    {"gravod: --log takes a file name\n%s", Channel::err},
    {"gravod: --capacity takes two numbers from 0 to 4294967295, as A,B\n%s", Channel::err},
    {"gravod: --result takes CODE=VALUE, CODE 0, 305 or 512 and VALUE from 0 to 65535\n%s", Channel::err},
    {"gravod: unknown argument %s\n%s", Channel::err},
    {"gravod: --show, --snapshot and --stop take no other options\n%s", Channel::err},
    {"gravod: GRAVOCFG names no interrupt from 0 to 255\n", Channel::err},
    {"gravod: cannot open log file %s: %s\n", Channel::err},
    {"gravod: runtime folder %s: %s\n", Channel::err},
    {"gravod: cannot create runtime folder %s: %s\n", Channel::err},
    {"gravod: runtime folder %s is not a folder\n", Channel::err},
    {"gravod: runtime folder %s belongs to another user\n", Channel::err},
    {"gravod: runtime folder %s may be written by others\n", Channel::err},
    {"gravod: socket name %s is too long\n", Channel::err},
    {"gravod: cannot open %s: %s\n", Channel::err},
    {"gravod: interrupt %s is already answered by a driver\n", Channel::err},
    {"gravod: cannot lock %s: %s\n", Channel::err},
    {"gravod: %s is not a socket\n", Channel::err},
    {"gravod: cannot answer on %s: %s\n", Channel::err},
    {"gravod: cannot start the driver: %s\n", Channel::err},
    {"%s", Channel::err},
    {"gravod: the driver ended before it answered\n", Channel::err},
    {"gravod: no driver answers interrupt %s\n", Channel::err},
    {"gravod: the driver of interrupt %s did not answer\n", Channel::err},
    {"gravod: the driver sent no board\n", Channel::err},
    {"gravod: %s\n", Channel::err},
    {"", Channel::err},
};
static_assert(std::size(GRAVOD_TEXTS) == size_t(GravodFailure::stop_refused) + 1);

// A failure and the details its text takes, in order.
struct GravodReport {
    GravodFailure failure = GravodFailure::ok;
    std::vector<std::string> details;
    bool ok() const { return failure == GravodFailure::ok; }
};

// The report of a runtime folder's failure (ok for RuntimeFailure::ok);
// errno still tells why when the folder could not be read or made.
GravodReport runtime_report(RuntimeFailure failure, const std::string& folder);

// The report's line with its details.
std::string report_text(const GravodReport& report);

// Prints the report's line on its stream; the exit status: 0 for ok, else 1.
int finish_gravod(const GravodReport& report);
