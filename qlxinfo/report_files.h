// qlxinfo's run over the named files: each found, opened, walked and
// reported as text or JSON, its failures on the error output.
#pragma once

#include <string>
#include <vector>

#include "apps/failure.h"

// qlxinfo's failures, in the order of INFO_FAILURES.  Details: the name
// shown, then (not_qlx) why it is no QLX file.
enum class InfoFailure {
    ok,
    not_found,      // no file of the name, with or without its default extension
    unreadable,     // no regular file, or it cannot be opened
    not_qlx,        // its header and footer say it is something else
    not_reported,   // the standard output could not take the report
};

inline constexpr FailureText INFO_FAILURES[] = {
    {"", Channel::err},
    {"Unable to open image file %s\n", Channel::err},
    {"Unable to read image file %s\n", Channel::err},
    {"%s is not a QLX file: %s.\n", Channel::err},
    {"qlxinfo: the report could not be written.\n", Channel::err},
};

struct ReportOptions {
    bool json = false;    // one JSON object per file, an array for several
    bool stamp = false;   // draw the postage stamp
};

// Reports every file in turn; the exit status: 0 when every file was read
// as a QLX file and the report written, else 1.
int report_files(const std::vector<std::string>& names, const ReportOptions& options);
