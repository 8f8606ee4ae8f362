// qlxinfo's JSON report: the same content as the text report under stable
// keys, one object per file, written with nlohmann-json.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "qlxinfo/inspect.h"

using Json = nlohmann::ordered_json;

// The object of a file that was read (a QLX file or not).
Json report_json(const std::string& name, const InspectReport& report);
// The object of a file that could not be found or read: "file",
// "file_size": null, "qlx": false and "error" with key and message.
Json error_json(const std::string& name, const std::string& key, const std::string& message);

// Prints one value as JSON text and a line end.  Any bytes that are not
// UTF-8 (in file names) come out as U+FFFD, so the text is always valid.
void print_json(FILE* out, const Json& value);

// Several files: an array printed element by element as they are read.
struct JsonArrayPrinter {
    FILE* out = nullptr;
    bool first = true;
};
void json_array_begin(JsonArrayPrinter& p, FILE* out);
void json_array_add(JsonArrayPrinter& p, const Json& value);
void json_array_end(JsonArrayPrinter& p);
