// ZelPs: converts one picture into a PostScript or EPS document, in grey or
// as three or four colour separations (one file per pass).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/output_file.h"
#include "apps/standard_options.h"
#include "convert/picture_file.h"
#include "platform/escape.h"
#include "platform/signals.h"
#include "zelps/ps_failure.h"
#include "zelps/ps_passes.h"
#include "zelps/ps_settings.h"

// Prints a failure with its details; the exit status.
static int finish(PsFailure failure, const std::vector<std::string>& details = {}) {
    if (failure == PsFailure::ok) return 0;
    print_failure(failure_row(PS_TEXTS, failure), details);
    return 1;
}

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const std::optional<int> standard = answer_standard_option(argc, argv, "ZelPs", [] { print_usage(stdout); }))
        return *standard;
    std::fputs("\nZelPs picture to PostScript converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    OptionParser parser;
    PsSettings settings;
    if (parse_ps_options(argc, argv, parser, settings, stdout) != PsFailure::ok)
        return finish(PsFailure::bad_value,
                      {std::string(1, char(settings.bad_value.letter)), shown_name(settings.bad_value.text)});
    if (parser.index >= argc) return finish(PsFailure::no_file);

    // Every pass reads the picture again, so it must be a file that can be re-read.
    PsPicture picture;
    picture.input_name = argv[parser.index];
    PictureFile input;
    if (open_picture_file(picture.input_name, input) != PictureFailure::ok)
        return finish(PsFailure::bad_file_name, {shown_name(picture.input_name)});
    picture.in = input.file.get();
    if (const PsFailure f = check_ps_picture(picture, settings); f != PsFailure::ok) return finish(f);

    const std::string base_name = output_base_name(settings, picture.input_name);
    // Writing over the picture being read would destroy it.
    for (int pass = 0; pass < settings.passes; ++pass) {
        const std::string name = base_name + pass_extension(settings, pass);
        if (names_file(name, input.status)) return finish(PsFailure::bad_output_name, {shown_name(name)});
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int pass = 0; pass < settings.passes; ++pass) {
        const std::string name = base_name + pass_extension(settings, pass);
        if (const PsFailure f = write_pass(picture, settings, name, pass, local); f != PsFailure::ok)
            return finish(f, {shown_name(name)});
    }
    return 0;
}
