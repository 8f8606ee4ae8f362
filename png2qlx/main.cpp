// png2qlx: converts PNG files to QLX pictures (format 2.0 with an extension
// area and a postage stamp unless told otherwise), their chunks as fields.
//   png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...
// Each PNG becomes NAME.qlx beside it (the name cut at its extension), or
// OUT for a single file.  Exit status 0 when every file was converted,
// 1 when any failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/standard_options.h"
#include "convert/png_names.h"
#include "platform/signals.h"
#include "png2qlx/png_to_qlx.h"

namespace {

void print_usage() {
    std::fputs(
        "usage: png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...\n"
        "  Converts each PNG file to NAME.qlx, format 2.0 with a postage stamp.\n"
        "  -rle       run-length encoded image data\n"
        "  -bottomup  store the bottom line first\n"
        "  -noextend  the old format, without the trailer\n"
        "  -nostamp   no postage stamp\n"
        "  -o OUT     name the output exactly (one input file only)\n",
        stdout);
}

}   // namespace

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    const int standard = answer_standard_option(argc, argv, "png2qlx", print_usage);
    if (standard >= 0) return standard;
    PngToQlxOptions options;
    std::string output;
    std::vector<std::string> inputs;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "-rle") {
            options.rle = true;
        } else if (!options_done && arg == "-bottomup") {
            options.bottom_up = true;
        } else if (!options_done && arg == "-noextend") {
            options.no_extend = true;
        } else if (!options_done && arg == "-nostamp") {
            options.no_stamp = true;
        } else if (!options_done && arg == "-o") {
            if (i + 1 >= argc) {
                std::fputs("png2qlx: -o needs an output name\n", stderr);
                return 1;
            }
            output = argv[++i];
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "png2qlx: unknown option %s\n", png_printable_name(arg).c_str());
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
        std::fputs("png2qlx: -o names the output of one file only\n", stderr);
        return 1;
    }
    int status = 0;
    for (const std::string& input : inputs) {
        const std::string target = output.empty() ? picture_base_name(input) + ".qlx" : output;
        std::string error, notices;
        const bool ok = png_to_qlx(input, target, options, error, notices);
        const std::string name = png_printable_name(input);
        size_t at = 0;
        while (at < notices.size()) {
            const size_t nl = notices.find('\n', at);
            std::fprintf(stderr, "png2qlx: %s: %s\n", name.c_str(), notices.substr(at, nl - at).c_str());
            at = nl + 1;
        }
        if (!ok) {
            std::fprintf(stderr, "png2qlx: %s: %s\n", name.c_str(), error.c_str());
            status = 1;
        }
    }
    return status;
}
