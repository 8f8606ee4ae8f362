// ZelTiff: converts one picture into an 8-bit grey TIFF file with one strip.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "grey_row.h"
#include "option_parser.h"
#include "picture_input.h"
#include "tiff_writer.h"

static const char* const USAGE_LINES[] = {
    "\t-E ; enhance the picture contrast\n",
    "\t-g gamma ; enhance the picture contrast via gamma correction\n",
    "\t-N ; output negative of image\n",
    "\t-o filename ; output file name\n",
    "\t-b bright ; shift pic brighter\n",
};

static void print_usage() {
    for (const char* line : USAGE_LINES) std::fputs(line, stdout);
}

static bool write_all_at(int fd, uint64_t offset, const uint8_t* data, size_t n) {
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, data + done, n - done);
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// An output that could not be completed is not left behind.
static int fail_output(const std::string& output_name, const char* message) {
    if (message) std::fputs(message, stdout);
    std::remove(output_name.c_str());
    return 1;
}

int main(int argc, char* argv[]) {
    std::fputs("\nZelTiff picture to TIFF converter  Copyright (c) Kestralume Inc.\n\n", stderr);

    ToneSettings tone;
    bool big_endian = false;
    bool have_output_name = false;
    std::string output_option;
    OptionParser parser;
    int c;
    while ((c = get_option(parser, argc, argv, "Eg:Nb:o:mhd34P")) != -1) {
        switch (c) {
            case 'E': tone.gamma = 0.5f; break;
            case 'g': tone.gamma = option_float(parser.value); break;
            case 'N': tone.negative = true; break;
            case 'b': tone.brightness = option_short(parser.value); break;
            case 'o':
                output_option = parser.value;
                have_output_name = true;
                break;
            case 'm': big_endian = true; break;
            case 'h': print_usage(); break;
            default: break;   // -d -3 -4 -P and rejected letters change nothing
        }
    }

    if (parser.index >= argc) {
        std::fputs("No file specified\n\n", stderr);
        print_usage();
        return 1;
    }
    const std::string input_name = argv[parser.index];
    FileHolder input(std::fopen(input_name.c_str(), "rb"));
    // the picture is read twice, so it must be a file that can be re-read
    struct stat input_stat {};
    if (!input || fstat(fileno(input.get()), &input_stat) != 0 || !S_ISREG(input_stat.st_mode)) {
        std::fprintf(stderr, "Bad file name: %s\n", input_name.c_str());
        return 1;
    }
    const std::string base_name = have_output_name ? output_option : picture_base_name(input_name);

    PictureSource in;
    source_attach(in, input.get());
    PictureHeader header;
    if (read_picture_header(in, header) != 0) {
        std::fputs("Couldn't read picture input header!\n", stdout);
        return 1;
    }
    GreyMap grey_map;
    PixelStream pixels;
    SampleKind kind = check_picture(in, header, tone, grey_map, pixels);
    if (kind == KIND_NONE) return 1;

    GammaTable gamma;
    build_gamma_table(tone.gamma, gamma);
    GreyOutput grey_output;
    build_grey_output(tone, gamma, grey_output);
    const uint64_t image_data_start = source_tell(in);

    // Writing over the picture being read would destroy it.
    const std::string output_name = base_name + ".tif";
    struct stat output_stat {};
    if (stat(output_name.c_str(), &output_stat) == 0 && output_stat.st_dev == input_stat.st_dev &&
        output_stat.st_ino == input_stat.st_ino) {
        std::fprintf(stderr, "Bad output file name: %s\n", output_name.c_str());
        return 1;
    }
    int out = ::open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        std::fprintf(stderr, "Bad output file name: %s\n", output_name.c_str());
        return 1;
    }

    std::unique_ptr<TiffFile> tiff = tiff_create(out, big_endian ? TIFF_ORDER_MM : TIFF_ORDER_II);
    if (!tiff) {
        ::close(out);
        return fail_output(output_name, "Error reading TIFF data!\n");
    }
    TiffDirectory* directory = tiff_new_directory(*tiff, 16);
    if (directory == nullptr) {
        std::fputs("Couldn't create TIFF IFD!\n", stdout);
        ::close(out);
        tiff_discard(std::move(tiff));
        return fail_output(output_name, nullptr);
    }

    const uint32_t width = header.width;
    const uint32_t height = header.height;
    std::vector<uint8_t> row(width);
    bool ok = tiff_enter_grey_picture(*tiff, directory, header.width, header.height) != 0;

    // First pass: the rows in file order make up the strip.
    reset_pixel_stream(pixels);
    for (uint32_t y = 0; ok && y < height; ++y) {
        read_grey_row(pixels, in, kind, grey_map, grey_output, row.data(), width);
        ok = tiff_append_strip(*tiff, directory, TIFF_TAG_STRIP_OFFSETS, 0, row.data(), width) == width;
    }

    // Second pass, for pictures stored bottom-up: each row is written again
    // at its mirrored place, so that the strip starts with the top row.
    if (ok && !picture_stored_top_down(header)) {
        uint64_t p = tiff->next_free;
        reset_pixel_stream(pixels);
        source_seek(in, image_data_start);
        for (uint32_t y = 0; ok && y < height; ++y) {
            read_grey_row(pixels, in, kind, grey_map, grey_output, row.data(), width);
            p -= width;
            ok = write_all_at(out, p, row.data(), width);
        }
    }

    if (!ok) {
        ::close(out);
        tiff_discard(std::move(tiff));
        return fail_output(output_name, "Error writing TIFF data!\n");
    }
    if (tiff_close(std::move(tiff), true) == 0) return fail_output(output_name, "Error writing TIFF data!\n");
    return 0;
}
