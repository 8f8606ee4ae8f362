// The option parser shared by the converters, and their option values.
#include "apps/letter_options.h"

#include "platform/escape.h"
#include "platform/files.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// "<program>: illegal option -- x": the program name and the letter as
// every message shows text from the command line, escaped.
static void complain(const char* program, const char* what, int letter) {
    const uint8_t byte = static_cast<uint8_t>(letter);
    std::string line = shown_name(program ? program : "");
    line += what;
    line += escape_bytes(&byte, 1, EscapeStyle::name);
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

// In "-ab" this moves from a to b, and after b to the next argument, where position 1 is the
// letter behind the '-'.
static void step_letter(OptionParser& p, char* const argv[]) {
    if (argv[p.index][p.position + 1] == '\0') {
        ++p.index;
        p.position = 1;
    } else {
        ++p.position;
    }
}

int get_option(OptionParser& p, int argc, char* const argv[], const char* letters) {
    p.value = nullptr;
    // Position 1 means a new argument begins, so the end of the options is tested only here. A
    // lone "-" ends them and stays the first file argument, while "--" is stepped over.
    if (p.position == 1) {
        if (p.index >= argc || argv[p.index] == nullptr) return -1;
        const char* arg = argv[p.index];
        if (arg[0] != '-' || arg[1] == '\0') return -1;
        if (std::strcmp(arg, "--") == 0) {
            ++p.index;
            return -1;
        }
    }
    const char* program = argc > 0 ? argv[0] : "";
    int c = static_cast<unsigned char>(argv[p.index][p.position]);
    p.letter = c;
    // ':' only marks options with values in letters, so it is never an option itself.
    const char* found = c == ':' ? nullptr : std::strchr(letters, c);
    if (found == nullptr) {
        if (p.messages) complain(program, ": illegal option -- ", c);
        step_letter(p, argv);
        return '?';
    }
    if (found[1] != ':') {
        step_letter(p, argv);
        return c;
    }
    // With "o:" in letters, "-ofile" yields "file" from the same argument; "-o file" takes the
    // next argument whole, even one that starts with '-'.
    if (argv[p.index][p.position + 1] != '\0') {
        p.value = argv[p.index] + p.position + 1;
        ++p.index;
    } else if (p.index + 1 >= argc || argv[p.index + 1] == nullptr) {
        if (p.messages) complain(program, ": option requires an argument -- ", c);
        ++p.index;
        p.position = 1;
        return '?';
    } else {
        p.value = argv[p.index + 1];
        p.index += 2;
    }
    p.position = 1;
    return c;
}

int16_t option_short(const char* text) {
    double v = text ? std::strtod(text, nullptr) : 0.0;
    // NaN would pass both range tests below and reach the cast, which is undefined for it. "40000"
    // gives 32767 and "-1.9" gives -1.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v < -32768.0) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

float option_float(const char* text) {
    double v = text ? std::strtod(text, nullptr) : 0.0;
    if (std::isnan(v)) return 0.0f;
    // Held before the narrowing, so "1e39" or "inf" becomes 3.0e38 and not an infinity.
    if (v > 3.0e38) return 3.0e38f;
    if (v < -3.0e38) return -3.0e38f;
    return static_cast<float>(v);
}

std::string picture_base_name(const std::string& input_name) {
    const size_t dot = extension_dot(input_name);
    return dot == std::string::npos ? input_name : input_name.substr(0, dot);
}
