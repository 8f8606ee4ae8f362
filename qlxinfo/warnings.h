// qlxinfo's warnings: a stable key and the line printed for each
// inconsistency, the library's message where the other programs print one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/status.h"

struct Warning {
    std::string key;    // e.g. "size_mismatch", "section_overlap"
    std::string text;   // one line, without its line end
};
using Warnings = std::vector<Warning>;

// The key of a library status: its name, e.g. "stamp_seek".
const char* status_key(Status status);

// A library status as a warning: its message on one line (a two-line
// message is joined where its line end was).
Warning status_warning(Status status, uint64_t detail = 0);
