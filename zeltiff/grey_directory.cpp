// The directory of ZelTiff's grey picture.
#include "zeltiff/grey_directory.h"

// The file of the largest picture a header can describe, 65535 x 65535,
// still fits the 32-bit offsets: the header, the 16-entry directory area,
// the Make text and the two resolutions come before the strip.
static_assert(8 + (2 + 12 * 16 + 4) + 16 + 8 + 8 + 65535ull * 65535ull <= UINT32_MAX,
              "a ZelTiff file must fit 32-bit offsets");

TiffFailure tiff_enter_grey_picture(TiffFile& file, TiffDirectory* directory, uint16_t width, uint16_t height) {
    static const char make[] = "Kestralume Inc.";
    const uint32_t byte_count = uint32_t{width} * height;
    const uint32_t x_resolution[2] = {603, 485};
    const uint32_t y_resolution[2] = {1, 1};
    const uint32_t no_strip = 0;
    // SubfileType, ImageWidth, ImageLength, Orientation (row 0 at the top),
    // SamplesPerPixel, BitsPerSample, PlanarConfiguration,
    // PhotometricInterpretation (0 is black), ResolutionUnit (none)
    const uint16_t shorts[9][2] = {{255, 1}, {256, width}, {257, height}, {274, 1}, {277, 1},
                                   {258, 8}, {284, 1},     {262, 1},      {296, 1}};
    for (const auto& s : shorts)
        if (tiff_set_entry(file, directory, s[0], TIFF_SHORT, 1, s[1]) != TiffFailure::ok)
            return TiffFailure::write_failed;
    const bool entered = tiff_write_entry_data(file, directory, 271, TIFF_ASCII, sizeof make, make) &&
                         tiff_write_entry_data(file, directory, 279, TIFF_LONG, 1, &byte_count) &&
                         tiff_write_entry_data(file, directory, 282, TIFF_RATIONAL, 1, x_resolution) &&
                         tiff_write_entry_data(file, directory, 283, TIFF_RATIONAL, 1, y_resolution) &&
                         tiff_write_entry_data(file, directory, TIFF_TAG_STRIP_OFFSETS, TIFF_LONG, 1, &no_strip);
    return entered ? TiffFailure::ok : TiffFailure::write_failed;
}
