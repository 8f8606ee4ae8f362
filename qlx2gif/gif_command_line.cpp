// The command line, the usage text and the failure messages of qlx2gif.
#include "qlx2gif/gif_command_line.h"

#include <cctype>
#include <vector>

#include "platform/escape.h"

namespace {

std::string upper_cased(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}   // namespace

GifFailure parse_gif_command_line(int argc, const char* const argv[], GifCommand& command) {
    command = GifCommand{};
    if (argc < 2) return GifFailure::usage;
    const std::string first = upper_cased(argv[1]);
    int names = 1;
    // A slash, then D, and no further slash: /data/pic.qlx is a file name.
    if (first.size() >= 2 && first[0] == '/' && first[1] == 'D' && first.find('/', 1) == std::string::npos) {
        command.dither = true;
        names = 2;
    }
    if (argc < names + 2) return GifFailure::usage;
    command.input_name = argv[names];
    command.output_name = argv[names + 1];
    // The first argument is upper-cased before it is looked at; a name after
    // the switch is shown as typed.
    command.input_shown = command.dither ? command.input_name : first;
    command.output_shown = upper_cased(command.output_name);
    if (argc >= names + 4) {
        command.swidth = screen_size_value(argv[names + 2]);
        command.sheight = screen_size_value(argv[names + 3]);
    }
    return GifFailure::ok;
}

uint16_t screen_size_value(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + uint32_t(*p - '0');
        if (v > 65535) v = 65535;
    }
    return negative ? 0 : uint16_t(v);
}

void print_usage() { print_failure(failure_row(GIF_TEXTS, GifFailure::usage)); }

void print_gif_failure(GifFailure failure, const GifCommand& command) {
    std::vector<std::string> details;
    if (failure == GifFailure::cannot_open) details = {shown_name(command.input_shown)};
    if (failure == GifFailure::cannot_create) details = {shown_name(command.output_shown)};
    print_failure(failure_row(GIF_TEXTS, failure), details);
}
