// The command line, the usage text and the result messages of qlx2gif.
#include "qlx2gif/gif_command_line.h"

#include <cctype>

#include "platform/escape.h"
#include "qlx2gif/gif_result.h"

namespace {

std::string upper_cased(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

const char* const USAGE_LINES[] = {
    "USAGE:  qlx2gif /d filename.qlx outfile.gif swidth sheight\n",
    "Filename.qlx is the name of the 8 bit (Morva I, II, XI or IX) or 16 bit (Morva II or X)\n",
    "Outfile.gif is the filename for the converted new GIF image\n",
    "Swidth is the new optional screen width\n",
    "Sheight is the new optional screen height\n",
    "The 16 bit morva files are converted to 8 bit images before converting to GIF.\n",
    "/d  Dither grabfile.gif (16 bit morva files only)\n",
};

}   // namespace

bool parse_gif_command_line(int argc, const char* const argv[], GifCommand& command) {
    command = GifCommand{};
    if (argc < 2) return false;
    const std::string first = upper_cased(argv[1]);
    int names = 1;
    // A slash, then D, and no further slash: /data/pic.qlx is a file name.
    if (first.size() >= 2 && first[0] == '/' && first[1] == 'D' && first.find('/', 1) == std::string::npos) {
        command.dither = true;
        names = 2;
    }
    if (argc < names + 2) return false;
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
    return true;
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

void print_usage(FILE* out) {
    for (const char* line : USAGE_LINES) std::fputs(line, out);
}

std::string result_message(int result, const GifCommand& command) {
    switch (result) {
        case GIF_CANNOT_OPEN:
            return "Can not open " + shown_name(command.input_shown) + "\n";
        case GIF_NO_MEMORY:
            return "Can not allocate enough memory to hold buffers\n";
        case GIF_CANNOT_CREATE:
            return "Unable to create " + shown_name(command.output_shown) + "\n";
        case GIF_NOT_SUPPORTED:
            return "This is not an 8 or 16 bit Morva file\n";
        case GIF_WRITE_ERROR:
            return "WRITE ERROR:  Disk full\n";
        default:
            return "";
    }
}
