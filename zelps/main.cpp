// ZelPs: converts one picture into a PostScript or EPS document, in grey or
// as three or four colour separations (one file per pass).
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "apps/letter_options.h"
#include "apps/output_file.h"
#include "apps/standard_options.h"
#include "convert/picture_input.h"
#include "platform/escape.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "zelps/ps_passes.h"
#include "zelps/ps_settings.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    const int standard = answer_standard_option(argc, argv, "ZelPs", [] { print_usage(stdout); });
    if (standard >= 0) return standard;
    std::fputs("\nZelPs picture to PostScript converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    OptionParser parser;
    PsSettings settings;
    BadValue bad;
    if (parse_ps_options(argc, argv, parser, settings, stdout, bad) != 0) {
        std::fprintf(stderr, "Bad value for -%c: %s\n", bad.letter, shown_name(bad.text).c_str());
        return 1;
    }
    if (parser.index >= argc) {
        std::fputs("No file specified\n", stderr);
        return 1;
    }

    PsPicture picture;
    picture.input_name = argv[parser.index];
    // Every pass reads the picture again, so it must be a file that can be
    // re-read; anything else (a FIFO, a device, a folder) is refused unopened.
    struct stat input_stat {};
    FileHolder input(stat(picture.input_name.c_str(), &input_stat) == 0 && S_ISREG(input_stat.st_mode)
                         ? std::fopen(picture.input_name.c_str(), "rb")
                         : nullptr);
    if (!input || fstat(fileno(input.get()), &input_stat) != 0 || !S_ISREG(input_stat.st_mode)) {
        std::fprintf(stderr, "Bad file name: %s\n", shown_name(picture.input_name).c_str());
        return 1;
    }
    std::vector<char> input_buffer(64 * 1024);
    std::setvbuf(input.get(), input_buffer.data(), _IOFBF, input_buffer.size());
    picture.in = input.get();

    // A header cut short leaves zeros, which the picture check refuses.
    (void)read_picture_header(picture.in, picture.header);
    const char* message = nullptr;
    const std::optional<PixelKind> kind =
        check_picture(picture.in, picture.header, settings.brightness, picture.grey_map, &message);
    if (!kind) {
        std::fputs(message, stderr);
        return 1;
    }
    picture.kind = *kind;
    picture.data_start = uint64_t(ftello(picture.in));
    if (derive_page_size(settings, picture.header.width, picture.header.height) != 0) {
        std::fputs("Bad page size\n", stderr);
        return 1;
    }

    const std::string base_name = output_base_name(settings, picture.input_name);
    // Writing over the picture being read would destroy it.
    for (int pass = 0; pass < settings.passes; ++pass) {
        const std::string name = base_name + pass_extension(settings, pass);
        if (names_file(name, input_stat)) {
            std::fprintf(stderr, "Bad output file name: %s\n", shown_name(name).c_str());
            return 1;
        }
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return write_pass_documents(picture, settings, base_name, local);
}
