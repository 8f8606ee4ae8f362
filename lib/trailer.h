// The format-2.0 trailer: footer, extension area, developer directory,
// colour correction and scan-line tables, postage stamp, and their readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline constexpr const char FOOTER_SIGNATURE[] = "KESTRALUME-XFILE.";
inline constexpr size_t FOOTER_SIGNATURE_SIZE = 18;   // 17 characters and a zero
inline constexpr uint32_t FOOTER_SIZE = 26;
inline constexpr uint32_t EXTENSION_AREA_SIZE = 495;
inline constexpr size_t NAME_FIELD_SIZE = 41;
inline constexpr size_t COMMENT_FIELD_SIZE = 81;
inline constexpr int COMMENT_LINES = 4;
inline constexpr uint32_t COLOR_CORRECTION_ENTRIES = 256;
inline constexpr uint32_t COLOR_CORRECTION_SIZE = 2048;
inline constexpr uint32_t DEVELOPER_TAG_SIZE = 10;

struct FileFooter {
    uint32_t extension_offset = 0;
    uint32_t developer_offset = 0;
    char signature[FOOTER_SIGNATURE_SIZE] = {};
};

struct ExtensionArea {
    uint16_t extension_size = 0;
    char author_name[NAME_FIELD_SIZE] = {};
    char author_comments[COMMENT_LINES][COMMENT_FIELD_SIZE] = {};
    uint16_t date_time[6] = {};   // month, day, year, hour, minute, second
    char job_name[NAME_FIELD_SIZE] = {};
    uint16_t job_time[3] = {};    // hours, minutes, seconds
    char software_id[NAME_FIELD_SIZE] = {};
    uint16_t software_version = 0;
    uint8_t version_letter = 0;
    uint32_t key_color = 0;
    uint16_t aspect_numerator = 0;
    uint16_t aspect_denominator = 0;
    uint16_t gamma_numerator = 0;
    uint16_t gamma_denominator = 0;
    uint32_t color_correction_offset = 0;
    uint32_t postage_stamp_offset = 0;
    uint32_t scan_line_offset = 0;
    uint8_t alpha_attributes = 0;
};

struct DeveloperTag {
    uint16_t tag = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct DeveloperDirectory {
    uint16_t count = 0;
    std::vector<DeveloperTag> tags;
};

// 256 entries of alpha, red, green, blue.
struct ColorCorrectionTable {
    uint16_t entries[COLOR_CORRECTION_ENTRIES][4] = {};
};

struct PostageStamp {
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint8_t> pixels;   // width * height * bytes per pixel
};

struct ScanLineTable {
    std::vector<uint32_t> offsets;   // one per scan line, in storage order
};

struct ImageFileInfo;

enum class FooterResult { format_2, old_format, failure };

// Seeks to the last 26 bytes and tells format 2.0 from the old format.
// file_size is 64-bit, so files past 4 GB are told apart the same way.
FooterResult read_file_footer(FILE* in, uint64_t file_size, ImageFileInfo& info);
int read_extension_area(FILE* in, ImageFileInfo& info);
int read_color_correction_table(FILE* in, ImageFileInfo& info);
int read_scan_line_table(FILE* in, ImageFileInfo& info);
int read_developer_directory(FILE* in, ImageFileInfo& info);

// Seeks to an absolute offset; an offset beyond the end of the file counts
// as a failed seek, since nothing can be read there.  0 or -1.
int seek_within_file(FILE* in, uint64_t offset);
