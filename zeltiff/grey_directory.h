// ZelTiff's own directory: the entries of the 8-bit grey picture with one
// strip that every ZelTiff file holds.
#pragma once

#include <cstdint>

#include "zeltiff/tiff_failure.h"
#include "zeltiff/tiff_writer.h"

inline constexpr uint16_t TIFF_TAG_STRIP_OFFSETS = 273;

// Enters the grey picture's fourteen entries and an empty StripOffsets,
// ready for the strip.  write_failed when an entry could not be made.
TiffFailure tiff_enter_grey_picture(TiffFile& file, TiffDirectory* directory, uint16_t width, uint16_t height);
