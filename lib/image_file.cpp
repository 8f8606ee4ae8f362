// The editor's record of one file, and the reading order of its trailer.
#include "lib/image_file.h"

// Resets the file record and loads into it what the trailer's offsets point at. The header and
// footer must already be in the record, since the extension offset, the developer offset and the
// scan-line count come from them.
void clear_image_file_info(ImageFileInfo& info) { info = ImageFileInfo{}; }

Status read_extension_area(FILE* in, ImageFileInfo& info, Notices& notices) {
    ExtensionArea& e = info.ext;
    if (read_extension_fields(in, info.footer.extension_offset, e) != Status::ok) return Status::extension_seek;
    // Results of an earlier read are dropped first, so a table that is absent or fails to load
    // does not leave the old one behind.
    info.color_correction.reset();
    info.scan_lines.reset();
    info.stamp = PostageStamp{};

    if (e.color_correction_offset != 0) {
        const Status s = read_color_correction_table(in, e.color_correction_offset, info.color_correction);
        if (s != Status::ok) notices.push_back({s, e.color_correction_offset});
    }
    if (e.postage_stamp_offset != 0) {
        const Status s = read_stamp_size(in, e.postage_stamp_offset, info.stamp);
        if (s != Status::ok) notices.push_back({s, e.postage_stamp_offset});
    }
    if (e.scan_line_offset != 0) {
        // The table has one entry per scan line, so its length comes from the header's height.
        const Status s = read_scan_line_table(in, e.scan_line_offset, info.header.height, info.scan_lines);
        if (s != Status::ok) notices.push_back({s, e.scan_line_offset});
    }
    return Status::ok;
}

Status read_developer_directory(FILE* in, ImageFileInfo& info) {
    return read_developer_directory(in, info.footer.developer_offset, info.developer);
}
