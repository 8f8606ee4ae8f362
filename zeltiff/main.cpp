// ZelTiff: converts one picture into an 8-bit grey TIFF file with one strip.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/standard_options.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "zeltiff/tiff_options.h"
#include "zeltiff/tiff_passes.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const int status = answer_standard_option(argc, argv, "ZelTiff", print_tiff_usage); status >= 0) return status;
    std::fputs("\nZelTiff picture to TIFF converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    OptionParser parser;
    const TiffSettings settings = parse_tiff_options(argc, argv, parser);
    if (settings.bad_gamma != nullptr) {
        std::fprintf(stderr, "Bad gamma value: %s\n", shown_name(settings.bad_gamma).c_str());
        return 1;
    }
    if (parser.index >= argc) {
        std::fputs("No file specified\n\n", stderr);
        print_tiff_usage();
        return 1;
    }
    const std::string input_name = argv[parser.index];
    // The picture is read twice, so it must be a file that can be re-read;
    // anything else (a FIFO, a device, a folder) is refused before it is opened.
    struct stat input_stat {};
    FileHolder input(stat(input_name.c_str(), &input_stat) == 0 && S_ISREG(input_stat.st_mode)
                         ? std::fopen(input_name.c_str(), "rb")
                         : nullptr);
    if (!input || fstat(fileno(input.get()), &input_stat) != 0 || !S_ISREG(input_stat.st_mode)) {
        std::fprintf(stderr, "Bad file name: %s\n", shown_name(input_name).c_str());
        return 1;
    }
    std::vector<char> input_buffer(65536);
    std::setvbuf(input.get(), input_buffer.data(), _IOFBF, input_buffer.size());

    const std::string base_name = settings.have_output_name ? settings.output_option : picture_base_name(input_name);
    return convert_to_tiff(input.get(), settings, base_name + ".tif", input_stat);
}
