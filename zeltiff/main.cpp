// ZelTiff: converts one picture into an 8-bit grey TIFF file with one strip.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/standard_options.h"
#include "convert/picture_file.h"
#include "platform/escape.h"
#include "platform/signals.h"
#include "zeltiff/tiff_failure.h"
#include "zeltiff/tiff_options.h"
#include "zeltiff/tiff_passes.h"

// Prints a failure with its details; the exit status.
static int finish(TiffFailure failure, const std::vector<std::string>& details = {}) {
    if (failure == TiffFailure::ok) return 0;
    print_failure(failure_row(TIFF_TEXTS, failure), details);
    if (failure == TiffFailure::no_file) print_tiff_usage();
    return 1;
}

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const std::optional<int> status = answer_standard_option(argc, argv, "ZelTiff", print_tiff_usage))
        return *status;
    std::fputs("\nZelTiff picture to TIFF converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    OptionParser parser;
    TiffSettings settings;
    if (parse_tiff_options(argc, argv, parser, settings) != TiffFailure::ok)
        return finish(TiffFailure::bad_gamma, {shown_name(settings.bad_gamma)});
    if (parser.index >= argc) return finish(TiffFailure::no_file);

    // The picture is read twice, so it must be a file that can be re-read.
    const std::string input_name = argv[parser.index];
    PictureFile input;
    if (open_picture_file(input_name, input) != PictureFailure::ok)
        return finish(TiffFailure::bad_file_name, {shown_name(input_name)});

    const std::string base_name = settings.have_output_name ? settings.output_option : picture_base_name(input_name);
    const std::string output_name = base_name + ".tif";
    return finish(convert_to_tiff(input, settings, output_name), {shown_name(output_name)});
}
