// What the PNG reader and writer exchange: a picture's layout and the
// ancillary chunks the suite maps to and from its own fields.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The colour type of a PNG, as stored.
enum class PngColor : uint8_t { grey, grey_alpha, palette, rgb, rgba };

// The rows the reader hands out and the writer takes: 8-bit samples.
//   index8: one palette index per pixel; grey8: one grey level;
//   rgb8: R, G, B; rgba8: R, G, B, A.
enum class PngRowFormat : uint8_t { index8, grey8, rgb8, rgba8 };

// Bytes of one pixel of a row format.
inline constexpr uint32_t png_row_format_bytes(PngRowFormat format) {
    return format == PngRowFormat::rgba8 ? 4 : format == PngRowFormat::rgb8 ? 3 : 1;
}

struct PngTime {   // tIME: year, month 1-12, day 1-31, hour, minute, second 0-60
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct PngText {   // one tEXt, zTXt or iTXt chunk
    std::string keyword;
    std::string text;   // Latin-1 for tEXt/zTXt, UTF-8 for iTXt
    bool compressed = false;
    bool international = false;       // iTXt
    std::string language;             // iTXt: language tag (may be empty)
    std::string translated_keyword;   // iTXt: the keyword in that language, UTF-8
};

// An ancillary chunk kept as it is: its type and data (no length, no CRC).
struct PngChunk {
    char type[5] = {};
    std::vector<uint8_t> data;
};

struct PngPhysical {   // pHYs: pixels per unit on each axis
    uint32_t x = 0, y = 0;
    bool metre = false;   // unit: metre; otherwise the ratio alone is meaningful
};

// A colour in the picture's own terms, 16-bit samples as stored (8-bit
// pictures hold 0-255): bKGD, or the colour key of tRNS for grey and RGB.
struct PngColorValue {
    uint8_t index = 0;   // palette pictures
    uint16_t grey = 0;
    uint16_t red = 0, green = 0, blue = 0;
};

struct PngMetadata {
    std::optional<PngTime> time;
    std::vector<PngText> texts;   // in file order
    std::optional<PngColorValue> background;
    std::optional<PngPhysical> physical;
    std::optional<uint32_t> gamma;   // gAMA: file gamma x 100000
    // sBIT: significant bits of grey (or red, green, blue) and alpha; the
    // entries a colour type has no channel for are 0.
    std::optional<std::array<uint8_t, 4>> significant_bits;   // red/grey, green, blue, alpha
    std::optional<std::vector<uint8_t>> private_data;         // the suite's own chunk
    // Ancillary chunks kept as they are, in file order: the colour-space,
    // palette-suggestion, Exif, offset, calibration and scale chunks and
    // unknown chunks.  The reader keeps every such chunk apart from hIST
    // (its counts follow the palette as stored); the writer writes them
    // before PLTE (cHRM, iCCP, sRGB, cICP, mDCV, cLLI) or before the image
    // data (the others).
    std::vector<PngChunk> chunks;
};

// Whether a chunk type must stand before PLTE.
inline bool png_chunk_before_palette(const char* type) {
    static const char* const before[] = {"cHRM", "iCCP", "sRGB", "cICP", "mDCV", "cLLI", "gAMA", "sBIT"};
    for (const char* b : before)
        if (std::memcmp(type, b, 4) == 0) return true;
    return false;
}

// Name of the suite's private chunk.  Lower-case first letter: ancillary,
// a decoder that does not know it may ignore it; lower-case second:
// private; upper-case third: the reserved bit, always upper case;
// upper-case fourth: not safe to copy, since what it records (the trailer's
// stamp, scan-line table, key colour) describes these very pixels and an
// editor that changes them must drop it.
inline constexpr char PNG_PRIVATE_CHUNK[5] = "qlXT";

// The developer tag of the block in which png2qlx keeps the PNG's
// ancillary chunks that have no QLX field (qlx2png writes them back): the
// chunks one after another as a PNG stores them, each a 4-byte big-endian
// length, the 4-byte type and the data, without the CRC.
inline constexpr uint16_t PNG_CHUNKS_DEVELOPER_TAG = 0x504E;   // "PN"

struct PngInfo {
    uint32_t width = 0, height = 0;
    uint8_t bit_depth = 8;   // as stored: 1, 2, 4, 8 or 16
    PngColor color = PngColor::rgb;
    bool interlaced = false;
    // Palette pictures: the entries, alpha from tRNS (255 where it has none).
    std::vector<std::array<uint8_t, 4>> palette;
    std::optional<PngColorValue> transparent;   // tRNS colour key of grey and RGB pictures
};
