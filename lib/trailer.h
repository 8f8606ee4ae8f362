// The format-2.0 trailer: one record per section, and each section's reader
// and writer.  Offsets are absolute file positions; 0 means "absent".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "lib/format.h"
#include "lib/status.h"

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
    uint16_t job_time[3] = {};   // hours, minutes, seconds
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

// A directory as the file holds it: the count it declares and its first
// entries, as many as lie inside the file.  An entry past the end of the
// file reads as all zeros, so those are not stored: each stands for `rest`.
// Nothing is held for entries that are not there, however many the count
// claims.
struct DeveloperDirectory {
    uint16_t count = 0;
    std::vector<DeveloperTag> tags;   // at most count
    DeveloperTag rest;                // every entry from tags.size() to count; all zeros as read
    const DeveloperTag& entry(size_t i) const { return i < tags.size() ? tags[i] : rest; }
};

// 256 entries of alpha, red, green, blue.
struct ColorCorrectionTable {
    uint16_t entries[COLOR_CORRECTION_ENTRIES][4] = {};
};

// One offset per scan line, in storage order: count entries, of which the
// first ones, as many as lie inside the file, are held; the rest read as 0.
struct ScanLineTable {
    uint32_t count = 0;
    std::vector<uint32_t> offsets;   // at most count
    uint32_t offset(size_t i) const { return i < offsets.size() ? offsets[i] : 0; }
};

// The stamp's size, and its pixels when they are held in memory (a stamp
// made by sampling the image); pixels are raw, rows in storage order.
struct PostageStamp {
    uint8_t width = 0;
    uint8_t height = 0;
    std::shared_ptr<std::vector<uint8_t>> pixels;
};

// The footer test: seeks to the last 26 bytes (footer_seek when the file is
// shorter or the seek fails), reads both offsets and the signature (as a text
// line of at most 17 characters) and sets *format_2.  An old-format file gets
// both offsets 0.
Status read_file_footer(FILE* in, uint64_t file_size, FileFooter& footer, bool* format_2);

// Section readers, each seeking to its offset first (the seek statuses of
// status.h on failure).  Text fields are read at their full width with their
// last byte forced to zero.
Status read_extension_fields(FILE* in, uint32_t offset, ExtensionArea& ext);
Status read_color_correction_table(FILE* in, uint32_t offset, std::shared_ptr<ColorCorrectionTable>& table);
Status read_scan_line_table(FILE* in, uint32_t offset, uint32_t height, std::shared_ptr<ScanLineTable>& table);
Status read_developer_directory(FILE* in, uint32_t offset, std::shared_ptr<DeveloperDirectory>& directory);
// The stamp's two size bytes; the stream is left at its first pixel.
Status read_stamp_size(FILE* in, uint32_t offset, PostageStamp& stamp);

// Section writers: write_failed when a field could not be written.
// The directory goes out with its count and count entries.
Status write_developer_directory(FILE* out, const DeveloperDirectory& directory);
Status write_color_correction_table(FILE* out, const ColorCorrectionTable& table);
// The 495-byte layout whatever ext.extension_size says; a zero version
// letter is written as a space.
Status write_extension_area(FILE* out, const ExtensionArea& ext);
Status write_file_footer(FILE* out, uint32_t extension_offset, uint32_t developer_offset);
