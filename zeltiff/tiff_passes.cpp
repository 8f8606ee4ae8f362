// The strip of the TIFF converter, written in two passes over the picture.
#include "zeltiff/tiff_passes.h"

#include <memory>
#include <vector>

#include "apps/output_file.h"
#include "platform/escape.h"

int write_grey_strip(GreyPicture& picture, TiffFile& tiff, TiffDirectory* directory) {
    const uint32_t width = picture.header.width;
    const uint32_t height = picture.header.height;
    if (tiff_enter_grey_picture(tiff, directory, picture.header.width, picture.header.height) == 0) return -1;
    std::vector<uint8_t> row(width);
    PixelRows pixels;

    // First pass: the rows in file order make up the strip.
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    for (uint32_t y = 0; y < height; ++y) {
        read_grey_row(pixels, picture.kind, picture.tone, row.data());
        if (tiff_append_strip(tiff, directory, TIFF_TAG_STRIP_OFFSETS, 0, row.data(), width) != width) return -1;
    }
    if (stored_top_down(picture.header)) return 0;

    // Second pass, for pictures stored bottom-up: each row is written again
    // at its mirrored place.
    uint32_t p = tiff_reserved_end(tiff);
    if (fseeko(picture.in, off_t(picture.data_start), SEEK_SET) != 0) return -1;
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    for (uint32_t y = 0; y < height; ++y) {
        read_grey_row(pixels, picture.kind, picture.tone, row.data());
        p -= width;
        if (tiff_write_at(tiff, p, row.data(), width) != width) return -1;
    }
    return 0;
}

namespace {

// Writes the TIFF file of the picture under output_name; the exit status.
int write_tiff(GreyPicture& picture, const TiffSettings& s, const std::string& output_name) {
    OutputFile out;
    // the writer goes back to the header and, for bottom-up pictures, into the strip
    if (output_create(out, output_name, OutputAccess::seekable) != 0) {
        std::fprintf(stderr, "Bad output file name: %s\n", shown_name(output_name).c_str());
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

}   // namespace

int convert_to_tiff(FILE* input, const TiffSettings& settings, const std::string& output_name,
                    const struct stat& input_stat) {
    GreyPicture picture;
    picture.in = input;
    if (read_picture_header(picture.in, picture.header) != 0) {
        std::fputs("Couldn't read picture input header!\n", stdout);
        return 1;
    }
    const char* message = nullptr;
    const std::optional<PixelKind> kind =
        check_picture(picture.in, picture.header, settings.tone.brightness, picture.grey_map, &message);
    if (!kind) {
        std::fputs(message, stderr);
        return 1;
    }
    picture.kind = *kind;
    GammaTable gamma;
    build_gamma_table(settings.tone.gamma, gamma);
    build_grey_output(settings.tone, gamma, picture.grey_map, picture.tone);
    picture.data_start = uint64_t(ftello(picture.in));
    // Writing over the picture being read would destroy it.
    if (names_file(output_name, input_stat)) {
        std::fprintf(stderr, "Bad output file name: %s\n", shown_name(output_name).c_str());
        return 1;
    }
    return write_tiff(picture, settings, output_name);
}
