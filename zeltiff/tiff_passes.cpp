// The strip of the TIFF converter, written in two passes over the picture.
#include "tiff_passes.h"

#include <vector>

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
