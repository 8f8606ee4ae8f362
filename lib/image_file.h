// The in-memory record of one image file as the editor holds it: the header
// and ID, the footer, the extension area, the loaded tables and the stamp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lib/header.h"
#include "lib/status.h"
#include "lib/trailer.h"

// Tables are shared between the input record and its edited copy, so they
// are held by shared_ptr.
struct ImageFileInfo {
    ImageHeader header;
    char image_id[IMAGE_ID_SIZE] = {};
    FileFooter footer;
    ExtensionArea ext;
    std::shared_ptr<DeveloperDirectory> developer;
    std::shared_ptr<ScanLineTable> scan_lines;
    std::shared_ptr<ColorCorrectionTable> color_correction;
    PostageStamp stamp;
};

// Clears a record to all zeros and drops every table it refers to.
void clear_image_file_info(ImageFileInfo& info);

// Reads the header and ID into the record.
inline void read_image_header(FILE* in, ImageFileInfo& info) { read_image_header(in, info.header, info.image_id); }

// Reads the extension area at footer.extension_offset, then the colour
// correction table, the stamp's size and the scan-line table it points at.
// extension_seek when the area cannot be reached (nothing else is read); a
// table or stamp that cannot be read is left out and reported in notices,
// and reading goes on.
Status read_extension_area(FILE* in, ImageFileInfo& info, Notices& notices);

// Reads the developer directory at footer.developer_offset into the record.
Status read_developer_directory(FILE* in, ImageFileInfo& info);
