// Parsing the scaler's arguments, and its usage text.
#include "scaleqlx/scale_command_line.h"

#include <cctype>
#include <cstdio>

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

CommandLineResult parse_command_line(int argc, const char* const argv[], ScaleRequest& request, BadNumber& bad) {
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
    if (argc - at < 2) return CommandLineResult::usage;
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
                bad = BadNumber{NAMES[i], argv[at + i]};
                return CommandLineResult::bad_number;
            }
        }
    }
    return CommandLineResult::ok;
}

std::string bad_number_message(const BadNumber& bad) {
    return "Bad value for " + std::string(bad.name) + ": " + bad.text + " (a whole number from 0 to " +
           std::to_string(FIELD_MAX) + ")\n";
}

void print_usage() {
    static const char* const LINES[] = {
        "USAGE:  scaleqlx /c infile.qlx outfile.qlx nleft ntop nwidth nheight\n",
        "This program is used when maximum scaled image quality is desired.\n",
        "infile.qlx must be an 8, 16, 24, or 32 bit morva file\n",
        "Nwidth is the new optional width\n",
        "Nheight is the new optional height\n",
        "Ntop is the new optional top (or bottom) offset\n",
        "Nleft is the new optional left offset\n",
        "/c make output file compressed\n",
        "/u make output file uncompressed\n",
    };
    for (const char* line : LINES) std::fputs(line, stdout);
}
