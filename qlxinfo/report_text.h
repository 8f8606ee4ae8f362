// qlxinfo's text report: one block of lines per file, for people.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qlxinfo/inspect.h"

struct TextOptions {
    bool draw_stamp = false;    // draw the stamp (report.stamp_picture) after the report
    uint32_t max_columns = 0;   // room for the drawing; 0: the stamp's own size
    uint32_t max_lines = 0;
};

// Prints the report of a QLX file (report.is_qlx) under the name it was found by.
void print_text_report(FILE* out, const std::string& name, const InspectReport& report, const TextOptions& options);
