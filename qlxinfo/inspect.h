// qlxinfo's report record of one QLX file, and the walk that fills it: the
// header, the ID, the colour map, the image data (walked, never loaded), the
// format-2.0 trailer and every inconsistency found on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lib/header.h"
#include "lib/trailer.h"
#include "qlxinfo/sections.h"
#include "qlxinfo/vocabulary.h"
#include "qlxinfo/warnings.h"

// Colour map entries shown by the report.
inline constexpr uint32_t SHOWN_MAP_ENTRIES = 8;

struct ColorMapEntry {
    uint32_t index = 0;           // palette index (origin + position)
    std::vector<uint8_t> bytes;   // as stored
    bool has_rgb = false;         // 15-, 16-, 24- and 32-bit entries
    uint8_t red = 0, green = 0, blue = 0;
};

struct ColorMapReport {
    uint64_t offset = 0;
    uint64_t size = 0;                          // color_map_length * bytes per entry
    std::vector<ColorMapEntry> first_entries;   // up to SHOWN_MAP_ENTRIES, those in the file
};

struct ImageDataReport {
    uint64_t offset = 0;
    DataForm form = DataForm::none;
    bool length_known = false;
    uint64_t length = 0;     // raw: width * height * bytes; run-length: bytes of the packets
    uint64_t present = 0;    // of those, the bytes inside the file
    bool complete = false;   // every pixel's data is in the file
    // run-length only
    uint64_t packets = 0;             // packets walked (the one cut short included)
    uint32_t lines_walked = 0;        // scan lines whose pixels were all found
    uint32_t lines_crossed = 0;       // scan-line ends a packet runs across
    int64_t first_crossing = -1;      // the first scan line whose end a packet crosses
    uint32_t pixels_past_image = 0;   // pixels of the last packet beyond the last pixel
};

struct ScanTableReport {
    uint32_t offset = 0;
    uint32_t entries = 0;   // the image's height
    bool loaded = false;
    uint32_t lines_checked = 0;    // entries compared with a known line start
    uint32_t mismatched = 0;       // of those, entries not at their line's start
    int64_t first_mismatch = -1;   // scan line of the first such entry
    uint32_t first_mismatch_entry = 0;
};

struct StampReport {
    uint32_t offset = 0;
    bool reachable = false;
    uint8_t width = 0, height = 0;
    uint64_t size = 0;   // 2 + width * height * bytes per pixel
};

// The stamp as RGB, the top row first, for drawing; empty with a reason
// when it cannot be drawn.
struct StampPicture {
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    std::string problem;
};

struct DeveloperReport {
    uint32_t offset = 0;
    uint32_t count = 0;               // entries the directory declares
    std::vector<DeveloperTag> tags;   // the entries inside the file
};

struct InspectReport {
    uint64_t file_size = 0;
    bool is_qlx = false;
    std::string not_qlx_reason;   // why not, when is_qlx is false

    ImageHeader header;
    std::vector<uint8_t> image_id;   // the ID bytes inside the file
    ColorMapReport color_map;
    ImageDataReport data;
    uint64_t trailing_bytes = 0;   // old format: bytes after the image data

    bool format_2 = false;
    uint64_t footer_offset = 0;
    FileFooter footer;
    uint8_t signature_end = 0;
    std::optional<ExtensionArea> extension;
    std::optional<DeveloperReport> developer;
    std::optional<ScanTableReport> scan_lines;
    std::optional<StampReport> stamp;
    uint32_t color_correction_offset = 0;

    std::vector<Section> sections;   // file order
    Warnings warnings;               // in the order found

    std::optional<StampPicture> stamp_picture;   // with InspectOptions::stamp_picture
};

struct InspectOptions {
    bool stamp_picture = false;   // also convert the stamp's pixels to RGB
};

// Walks the open file (its size as the file system reports it) into report.
// Nothing is printed; a file that is no QLX file comes back with is_qlx false.
void inspect_file(FILE* in, uint64_t file_size, const InspectOptions& options, InspectReport& report);
