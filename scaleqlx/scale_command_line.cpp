// Parsing the scaler's arguments, and printing its usage text.
#include "scaleqlx/scale_command_line.h"

#include <cctype>
#include <string>

#include "scaleqlx/prompts.h"

namespace {

std::string upper_case(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A switch is a slash, the letter, and no further slash: "/usr/pic.qlx" and
// "/cd/pic.qlx" are file names.
bool is_switch(const std::string& upper, char letter) {
    return upper.size() >= 2 && upper[0] == '/' && upper[1] == letter && upper.find('/', 1) == std::string::npos;
}

}   // namespace

ScaleFailure parse_command_line(int argc, const char* const argv[], ScaleRequest& request) {
    request = ScaleRequest{};
    int at = 1;
    bool first_is_name = true;
    if (argc > 1) {
        const std::string upper = upper_case(argv[1]);
        if (is_switch(upper, 'C')) request.compress = true;
        if (is_switch(upper, 'U')) request.uncompress = true;
        if (request.compress || request.uncompress) {
            ++at;
            first_is_name = false;
        }
    }
    if (argc - at < 2) return ScaleFailure::usage;
    request.input_name = argv[at];
    request.output_name = argv[at + 1];
    // The first argument is shown upper-cased, as it is tested for the switch.
    request.input_shown = first_is_name ? upper_case(request.input_name) : request.input_name;
    request.output_shown = request.output_name;
    at += 2;
    if (argc - at >= 4) {
        static const char* const NAMES[] = {"nleft", "ntop", "nwidth", "nheight"};
        int32_t* const values[] = {&request.left, &request.top, &request.width, &request.height};
        for (int i = 0; i < 4; ++i) {
            if (!field_number(argv[at + i], *values[i])) {
                request.bad_name = NAMES[i];
                request.bad_text = argv[at + i];
                return ScaleFailure::bad_number;
            }
        }
    }
    return ScaleFailure::ok;
}

void print_usage() { print_failure(failure_row(SCALE_TEXTS, ScaleFailure::usage)); }
