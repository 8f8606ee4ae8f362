// ZelTiff: converts one picture into an 8-bit grey TIFF file with one strip.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"
#include "letter_options.h"
#include "output_file.h"
#include "picture.h"
#include "signals.h"
#include "tiff_passes.h"
#include "tiff_writer.h"
#include "tone.h"

namespace {

const char* const USAGE_LINES[] = {
    "\t-E ; enhance the picture contrast\n",
    "\t-g gamma ; enhance the picture contrast via gamma correction\n",
    "\t-N ; output negative of image\n",
    "\t-o filename ; output file name\n",
    "\t-b bright ; shift pic brighter\n",
};

void print_usage() {
    for (const char* line : USAGE_LINES) std::fputs(line, stdout);
}

struct Settings {
    ToneSettings tone;
    bool big_endian = false;
    bool have_output_name = false;
    std::string output_option;
    const char* bad_gamma = nullptr;   // the first -g value that is no number above 0
};

// A gamma value reads as its leading number, which must be above 0.
bool valid_gamma(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end != text && v > 0.0 && std::isfinite(v);
}

Settings parse_options(int argc, char* argv[], OptionParser& parser) {
    Settings s;
    int c;
    while ((c = get_option(parser, argc, argv, "Eg:Nb:o:mhd34P")) != -1) {
        switch (c) {
            case 'E': s.tone.gamma = 0.5f; break;
            case 'g':
                if (!valid_gamma(parser.value) && s.bad_gamma == nullptr) s.bad_gamma = parser.value;
                s.tone.gamma = option_float(parser.value);
                break;
            case 'N': s.tone.negative = true; break;
            case 'b': s.tone.brightness = option_short(parser.value); break;
            case 'o':
                s.output_option = parser.value;
                s.have_output_name = true;
                break;
            case 'm': s.big_endian = true; break;
            case 'h': print_usage(); break;
            default: break;   // -d -3 -4 -P and rejected letters change nothing
        }
    }
    return s;
}

// Writes the TIFF file of the picture under output_name; the exit status.
int write_tiff(GreyPicture& picture, const Settings& s, const std::string& output_name) {
    OutputFile out;
    if (output_create(out, output_name) != 0) {
        std::fprintf(stderr, "Bad output file name: %s\n", output_name.c_str());
        return 1;
    }
    std::unique_ptr<TiffFile> tiff = tiff_create(out.fd, s.big_endian ? TIFF_ORDER_MM : TIFF_ORDER_II);
    if (!tiff) {
        output_discard(out);
        std::fputs("Error reading TIFF data!\n", stdout);
        return 1;
    }
    TiffDirectory* directory = tiff_new_directory(*tiff, 16);
    if (directory == nullptr) {
        std::fputs("Couldn't create TIFF IFD!\n", stdout);
        tiff_discard(std::move(tiff));
        output_discard(out);
        return 1;
    }
    if (write_grey_strip(picture, *tiff, directory) != 0 || tiff_close(std::move(tiff), false) == 0 ||
        output_commit(out) != 0) {
        output_discard(out);
        std::fputs("Error writing TIFF data!\n", stdout);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    std::fputs("\nZelTiff picture to TIFF converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    OptionParser parser;
    const Settings settings = parse_options(argc, argv, parser);
    if (settings.bad_gamma != nullptr) {
        std::fprintf(stderr, "Bad gamma value: %s\n", settings.bad_gamma);
        return 1;
    }
    if (parser.index >= argc) {
        std::fputs("No file specified\n\n", stderr);
        print_usage();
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
        std::fprintf(stderr, "Bad file name: %s\n", input_name.c_str());
        return 1;
    }
    std::vector<char> input_buffer(65536);
    std::setvbuf(input.get(), input_buffer.data(), _IOFBF, input_buffer.size());

    GreyPicture picture;
    picture.in = input.get();
    if (read_picture_header(picture.in, picture.header) != 0) {
        std::fputs("Couldn't read picture input header!\n", stdout);
        return 1;
    }
    const char* message = nullptr;
    picture.kind = check_picture(picture.in, picture.header, settings.tone.brightness, picture.grey_map, &message);
    if (picture.kind == KIND_NONE) {
        std::fputs(message, stderr);
        return 1;
    }
    GammaTable gamma;
    build_gamma_table(settings.tone.gamma, gamma);
    build_grey_output(settings.tone, gamma, picture.grey_map, picture.tone);
    picture.data_start = uint64_t(ftello(picture.in));

    const std::string base_name = settings.have_output_name ? settings.output_option : picture_base_name(input_name);
    const std::string output_name = base_name + ".tif";
    // Writing over the picture being read would destroy it.
    if (names_file(output_name, input_stat)) {
        std::fprintf(stderr, "Bad output file name: %s\n", output_name.c_str());
        return 1;
    }
    return write_tiff(picture, settings, output_name);
}
