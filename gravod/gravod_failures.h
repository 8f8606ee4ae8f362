// gravod's failures, each with its line and stream, and the report that
// carries one with its details (names, numbers, the system's reasons) to
// the frame, which prints it and gives the exit status.
#pragma once

#include <string>
#include <vector>

#include "apps/failure.h"
#include "gravo/runtime.h"

#define GRAVOD_FAILURE_LIST(X)                                                                                     \
    X(ok, {"", Channel::out})                                                                                      \
    /* the command line; the usage text follows the line */                                                        \
    X(usage_alone_twice, {"gravod: only one of --show, --snapshot and --stop can be given\n%s", Channel::err})     \
    X(usage_snapshot_name, {"gravod: --snapshot takes a file name\n%s", Channel::err})                             \
    X(usage_log_name, {"gravod: --log takes a file name\n%s", Channel::err})                                       \
    X(usage_capacity, {"gravod: --capacity takes two numbers from 0 to 4294967295, as A,B\n%s", Channel::err})     \
    X(usage_result,                                                                                                \
      {"gravod: --result takes CODE=VALUE, CODE 0, 305 or 512 and VALUE from 0 to 65535\n%s", Channel::err})       \
    X(usage_unknown, {"gravod: unknown argument %s\n%s", Channel::err})                                            \
    X(usage_alone_with_options, {"gravod: --show, --snapshot and --stop take no other options\n%s", Channel::err}) \
    X(no_interrupt, {"gravod: GRAVOCFG names no interrupt from 0 to 255\n", Channel::err})                         \
    /* starting the driver */                                                                                      \
    X(log_unopenable, {"gravod: cannot open log file %s: %s\n", Channel::err})                                     \
    X(runtime_unreadable, {"gravod: runtime folder %s: %s\n", Channel::err})                                       \
    X(runtime_uncreatable, {"gravod: cannot create runtime folder %s: %s\n", Channel::err})                        \
    X(runtime_not_a_folder, {"gravod: runtime folder %s is not a folder\n", Channel::err})                         \
    X(runtime_foreign, {"gravod: runtime folder %s belongs to another user\n", Channel::err})                      \
    X(runtime_open_to_others, {"gravod: runtime folder %s may be written by others\n", Channel::err})              \
    X(socket_name_too_long, {"gravod: socket name %s is too long\n", Channel::err})                                \
    X(lock_unopenable, {"gravod: cannot open %s: %s\n", Channel::err})                                             \
    X(interrupt_taken, {"gravod: interrupt %s is already answered by a driver\n", Channel::err})                   \
    X(lock_failed, {"gravod: cannot lock %s: %s\n", Channel::err})                                                 \
    X(not_a_socket, {"gravod: %s is not a socket\n", Channel::err})                                                \
    X(cannot_answer, {"gravod: cannot answer on %s: %s\n", Channel::err})                                          \
    X(cannot_start, {"gravod: cannot start the driver: %s\n", Channel::err})                                       \
    /* the detached driver's own line, passed on */                                                                \
    X(resident_failed, {"%s", Channel::err})                                                                       \
    X(ended_early, {"gravod: the driver ended before it answered\n", Channel::err})                                \
    /* talking to a resident driver */                                                                             \
    X(no_driver, {"gravod: no driver answers interrupt %s\n", Channel::err})                                       \
    X(no_answer, {"gravod: the driver of interrupt %s did not answer\n", Channel::err})                            \
    X(no_board, {"gravod: the driver sent no board\n", Channel::err})                                              \
    X(snapshot_refused, {"gravod: %s\n", Channel::err})                                                            \
    X(stop_refused, {"", Channel::err})
enum class GravodFailure { GRAVOD_FAILURE_LIST(QLX_FAILURE_NAME) };
constexpr FailureText GRAVOD_TEXTS[] = {GRAVOD_FAILURE_LIST(QLX_FAILURE_ROW)};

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
