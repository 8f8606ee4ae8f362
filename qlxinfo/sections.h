// The sections of a QLX file as placed by its header and trailer: their
// names, their order in the file, and the checks of where they lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qlxinfo/warnings.h"

enum class SectionKind : uint8_t {
    header,
    image_id,
    color_map,
    image_data,
    developer_block,
    developer_directory,
    scan_line_table,
    postage_stamp,
    color_correction_table,
    extension_area,
    footer,
};

struct Section {
    SectionKind kind = SectionKind::header;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool size_known = true;       // false: image data whose length cannot be derived
    uint16_t tag = 0;             // developer blocks: the block's tag
    bool seek_reported = false;   // it starts past the end and its reader has said so
    // Set by check_sections: the section does not end inside the file, and
    // it does not even start there.
    bool past_end = false;
    bool beyond_end = false;
};

// "header", "image_id", ... as scripts see it.
const char* section_key(SectionKind kind);
// "the image ID", "developer block 1001", ... for messages and listings.
std::string section_name(const Section& section);

// Puts the sections in file order (by offset; sections at the same offset
// keep their order) and adds a warning for each one that overlaps an earlier
// one, and for each one that runs past the end of the file or lies beyond it
// (unless its reader reported that already).  Sections of no bytes, and
// sections that start beyond the end, overlap nothing; sections of unknown
// size are only placed.
void check_sections(std::vector<Section>& sections, uint64_t file_size, Warnings& warnings);
