// qlxinfo's run over the named files: each found, opened, walked and
// reported as text or JSON, its failures on the error output.
#pragma once

#include <string>
#include <vector>

#include "apps/failure.h"

// qlxinfo's failures and their texts.  Details: the name
// shown, then (not_qlx) why it is no QLX file.
#define INFO_FAILURE_LIST(X)                                         \
    X(ok, {"", Channel::err})                                        \
    /* no file of the name, with or without its default extension */ \
    X(not_found, {"Unable to open image file %s\n", Channel::err})   \
    /* no regular file, or it cannot be opened */                    \
    X(unreadable, {"Unable to read image file %s\n", Channel::err})  \
    /* its header and footer say it is something else */             \
    X(not_qlx, {"%s is not a QLX file: %s.\n", Channel::err})        \
    /* the standard output could not take the report */              \
    X(not_reported, {"qlxinfo: the report could not be written.\n", Channel::err})
enum class InfoFailure { INFO_FAILURE_LIST(QLX_FAILURE_NAME) };
inline constexpr FailureText INFO_FAILURES[] = {INFO_FAILURE_LIST(QLX_FAILURE_ROW)};

struct ReportOptions {
    bool json = false;    // one JSON object per file, an array for several
    bool stamp = false;   // draw the postage stamp
};

// Reports every file in turn; the exit status: 0 when every file was read
// as a QLX file and the report written, else 1.
int report_files(const std::vector<std::string>& names, const ReportOptions& options);
