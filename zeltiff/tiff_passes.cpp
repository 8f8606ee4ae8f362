// The strip of the TIFF converter, written in two passes over the picture.
#include "zeltiff/tiff_passes.h"

#include <memory>
#include <vector>

#include "apps/output_file.h"
#include "zeltiff/grey_directory.h"

TiffFailure write_grey_strip(GreyPicture& picture, TiffFile& tiff, TiffDirectory* directory) {
    const uint32_t width = picture.header.width;
    const uint32_t height = picture.header.height;
    if (tiff_enter_grey_picture(tiff, directory, picture.header.width, picture.header.height) != TiffFailure::ok)
        return TiffFailure::write_failed;
    std::vector<uint8_t> row(width);
    PixelRows pixels;

    // First pass: the rows in file order make up the strip.
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    for (uint32_t y = 0; y < height; ++y) {
        read_grey_row(pixels, picture.kind, picture.tone, row.data());
        if (tiff_append_strip(tiff, directory, TIFF_TAG_STRIP_OFFSETS, 0, row.data(), width) != width)
            return TiffFailure::write_failed;
    }
    if (stored_top_down(picture.header)) return TiffFailure::ok;

    // Second pass, for pictures stored bottom-up: each row is written again
    // at its mirrored place.
    uint32_t p = tiff_reserved_end(tiff);
    if (fseeko(picture.in, off_t(picture.data_start), SEEK_SET) != 0) return TiffFailure::write_failed;
    start_pixel_rows(pixels, picture.in, picture.header, picture.kind);
    for (uint32_t y = 0; y < height; ++y) {
        read_grey_row(pixels, picture.kind, picture.tone, row.data());
        p -= width;
        if (tiff_write_at(tiff, p, row.data(), width) != width) return TiffFailure::write_failed;
    }
    return TiffFailure::ok;
}

namespace {

// Writes the TIFF file of the picture under output_name.
TiffFailure write_tiff(GreyPicture& picture, const TiffSettings& s, const std::string& output_name) {
    OutputFile out;
    // the writer goes back to the header and, for bottom-up pictures, into the strip
    if (output_create(out, output_name, OutputAccess::seekable) != OutputFailure::ok)
        return TiffFailure::bad_output_name;
    std::unique_ptr<TiffFile> tiff = tiff_create(out.fd, s.big_endian ? TIFF_ORDER_MM : TIFF_ORDER_II);
    if (!tiff) return TiffFailure::no_writer;
    TiffDirectory* directory = tiff_new_directory(*tiff, 16);
    if (directory == nullptr) return TiffFailure::no_directory;
    if (write_grey_strip(picture, *tiff, directory) != TiffFailure::ok ||
        tiff_close(std::move(tiff), false) != TiffFailure::ok || output_commit(out) != OutputFailure::ok)
        return TiffFailure::write_failed;
    return TiffFailure::ok;
}

}   // namespace

TiffFailure convert_to_tiff(PictureFile& input, const TiffSettings& settings, const std::string& output_name) {
    GreyPicture picture;
    picture.in = input.file.get();
    if (const PictureFailure f = read_picture_header(picture.in, picture.header); f != PictureFailure::ok)
        return tiff_failure(f);
    if (const PictureFailure f =
            check_picture(picture.in, picture.header, settings.tone.brightness, picture.grey_map, picture.kind);
        f != PictureFailure::ok)
        return tiff_failure(f);
    GammaTable gamma;
    build_gamma_table(settings.tone.gamma, gamma);
    build_grey_output(settings.tone, gamma, picture.grey_map, picture.tone);
    picture.data_start = uint64_t(ftello(picture.in));
    // Writing over the picture being read would destroy it.
    if (names_file(output_name, input.status)) return TiffFailure::bad_output_name;
    return write_tiff(picture, settings, output_name);
}
