// qlx2png: converts QLX pictures to PNG files, losslessly, with their
// fields as PNG chunks (or writes a picture's postage stamp).
//   qlx2png [-o OUT] [-stamp] file...
// Each picture becomes NAME.png beside it (the name cut at its extension),
// or OUT for a single file.  Exit status 0 when every file was converted,
// 1 when any failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/standard_options.h"
#include "convert/png_names.h"
#include "platform/signals.h"
#include "qlx2png/qlx_to_png.h"

namespace {

void print_usage() {
    std::fputs(
        "usage: qlx2png [-o OUT] [-stamp] file...\n"
        "  Converts each QLX picture to NAME.png, losslessly, its fields kept as PNG chunks.\n"
        "  -o OUT   name the output exactly (one input file only)\n"
        "  -stamp   write the file's postage stamp instead of the picture\n",
        stdout);
}

}   // namespace

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    const int standard = answer_standard_option(argc, argv, "qlx2png", print_usage);
    if (standard >= 0) return standard;
    QlxToPngOptions options;
    std::string output;
    std::vector<std::string> inputs;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "-stamp") {
            options.stamp = true;
        } else if (!options_done && arg == "-o") {
            if (i + 1 >= argc) {
                std::fputs("qlx2png: -o needs an output name\n", stderr);
                return 1;
            }
            output = argv[++i];
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "qlx2png: unknown option %s\n", png_printable_name(arg).c_str());
            print_usage();
            return 1;
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) {
        print_usage();
        return 1;
    }
    if (!output.empty() && inputs.size() > 1) {
        std::fputs("qlx2png: -o names the output of one file only\n", stderr);
        return 1;
    }
    int status = 0;
    for (const std::string& input : inputs) {
        const std::string target = output.empty() ? picture_base_name(input) + ".png" : output;
        std::string error, notices;
        const bool ok = qlx_to_png(input, target, options, error, notices);
        const std::string name = png_printable_name(input);
        size_t at = 0;
        while (at < notices.size()) {
            const size_t nl = notices.find('\n', at);
            std::fprintf(stderr, "qlx2png: %s: %s\n", name.c_str(), notices.substr(at, nl - at).c_str());
            at = nl + 1;
        }
        if (!ok) {
            std::fprintf(stderr, "qlx2png: %s: %s\n", name.c_str(), error.c_str());
            status = 1;
        }
    }
    return status;
}
