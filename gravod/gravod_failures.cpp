// Turning gravod's failure reports into their lines and the exit status.
#include "gravod/gravod_failures.h"

#include <cerrno>
#include <cstring>

#include "platform/escape.h"

// Must be called straight after the folder check, because two of the cases read errno here and
// another system call in between could replace it.
GravodReport runtime_report(RuntimeFailure failure, const std::string& folder) {
    const std::string shown = shown_name(folder);
    switch (failure) {
        case RuntimeFailure::ok:
            return {};
        case RuntimeFailure::unreadable:
            return {GravodFailure::runtime_unreadable, {shown, std::strerror(errno)}};
        case RuntimeFailure::uncreatable:
            return {GravodFailure::runtime_uncreatable, {shown, std::strerror(errno)}};
        case RuntimeFailure::not_a_folder:
            return {GravodFailure::runtime_not_a_folder, {shown}};
        case RuntimeFailure::foreign:
            return {GravodFailure::runtime_foreign, {shown}};
        case RuntimeFailure::open_to_others:
            // Leaves the switch so that the return below ends every path of the function.
            break;
    }
    return {GravodFailure::runtime_open_to_others, {shown}};
}

// Yields the text that finish_gravod would print, for callers that pass it on themselves. The
// details must be in the order of the placeholders in the report's row.
std::string report_text(const GravodReport& report) {
    return failure_text(failure_row(GRAVOD_TEXTS, report.failure), report.details);
}

int finish_gravod(const GravodReport& report) {
    // Returns before any printing, so success stays silent.
    if (report.ok()) return 0;
    print_failure(failure_row(GRAVOD_TEXTS, report.failure), report.details);
    return 1;
}
