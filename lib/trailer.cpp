// The format-2.0 trailer readers: footer test, extension area, colour
// correction and scan-line tables, stamp size and developer directory.
#include "trailer.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "field_io.h"
#include "image_header.h"

int seek_within_file(FILE* in, uint64_t offset) {
    struct stat st;
    if (fstat(fileno(in), &st) != 0) return -1;
    if (offset > uint64_t(st.st_size)) return -1;
    return fseeko(in, off_t(offset), SEEK_SET) == 0 ? 0 : -1;
}

FooterResult read_file_footer(FILE* in, uint64_t file_size, ImageFileInfo& info) {
    if (file_size < FOOTER_SIZE || seek_within_file(in, file_size - FOOTER_SIZE) != 0) {
        std::printf("Error seeking to end of file for possible extension data.\n");
        return FooterResult::failure;
    }
    info.extension_offset = read_u32(in);
    info.developer_offset = read_u32(in);
    // The signature is read as a text line of at most 17 characters.
    std::memset(info.signature, 0, sizeof info.signature);
    if (std::fgets(info.signature, int(FOOTER_SIGNATURE_SIZE), in) == nullptr) info.signature[0] = 0;
    if (std::strcmp(info.signature, FOOTER_SIGNATURE) == 0) return FooterResult::format_2;
    info.extension_offset = 0;
    info.developer_offset = 0;
    return FooterResult::old_format;
}

// A text field is read at its full width; its last byte is forced to zero
// so that a field stored without a terminator still ends inside its buffer.
static void read_text_field(FILE* in, char* buf, size_t width) {
    std::memset(buf, 0, width);
    read_text(in, buf, width);
    buf[width - 1] = 0;
}

int read_extension_area(FILE* in, ImageFileInfo& info) {
    if (seek_within_file(in, info.extension_offset) != 0) {
        std::printf("Error seeking to Extended QLX Area, offset = 0x%08lx\n", (unsigned long)info.extension_offset);
        return -1;
    }
    ExtensionArea& e = info.ext;
    e.extension_size = read_u16(in);
    read_text_field(in, e.author_name, NAME_FIELD_SIZE);
    for (auto& line : e.author_comments) read_text_field(in, line, COMMENT_FIELD_SIZE);
    for (auto& v : e.date_time) v = read_u16(in);
    read_text_field(in, e.job_name, NAME_FIELD_SIZE);
    for (auto& v : e.job_time) v = read_u16(in);
    read_text_field(in, e.software_id, NAME_FIELD_SIZE);
    e.software_version = read_u16(in);
    e.version_letter = read_u8(in);
    e.key_color = read_u32(in);
    e.aspect_numerator = read_u16(in);
    e.aspect_denominator = read_u16(in);
    e.gamma_numerator = read_u16(in);
    e.gamma_denominator = read_u16(in);
    e.color_correction_offset = read_u32(in);
    e.postage_stamp_offset = read_u32(in);
    e.scan_line_offset = read_u32(in);
    e.alpha_attributes = read_u8(in);

    info.color_correction.reset();
    info.stamp_pixels.reset();
    info.scan_line_table.reset();
    info.stamp_width = 0;
    info.stamp_height = 0;

    if (e.color_correction_offset != 0) read_color_correction_table(in, info);
    if (e.postage_stamp_offset != 0) {
        if (seek_within_file(in, e.postage_stamp_offset) != 0) {
            std::printf("Error seeking to Postage Stamp, offset = 0x%08lx\n", (unsigned long)e.postage_stamp_offset);
        } else {
            info.stamp_width = read_u8(in);
            info.stamp_height = read_u8(in);
        }
    }
    if (e.scan_line_offset != 0) read_scan_line_table(in, info);
    return 0;
}

int read_color_correction_table(FILE* in, ImageFileInfo& info) {
    const uint32_t offset = info.ext.color_correction_offset;
    if (seek_within_file(in, offset) != 0) {
        std::printf("Error seeking to Color Correction Table, offset = 0x%08lx\n", (unsigned long)offset);
        return -1;
    }
    auto table = std::shared_ptr<ColorCorrectionTable>(new (std::nothrow) ColorCorrectionTable());
    if (!table) {
        std::printf("Unable to allocate Color Correction Table.\n");
        return -1;
    }
    for (auto& entry : table->entries)
        for (auto& v : entry) v = read_u16(in);
    info.color_correction = std::move(table);
    return 0;
}

int read_scan_line_table(FILE* in, ImageFileInfo& info) {
    const uint32_t offset = info.ext.scan_line_offset;
    if (seek_within_file(in, offset) != 0) {
        std::printf("Error seeking to Scan Line Table, offset = 0x%08lx\n", (unsigned long)offset);
        return -1;
    }
    auto table = std::shared_ptr<ScanLineTable>(new (std::nothrow) ScanLineTable());
    if (!table) {
        std::printf("Unable to allocate Scan Line Table.\n");
        return -1;
    }
    table->offsets.resize(info.header.height);
    for (auto& v : table->offsets) v = read_u32(in);
    info.scan_line_table = std::move(table);
    return 0;
}

int read_developer_directory(FILE* in, ImageFileInfo& info) {
    if (seek_within_file(in, info.developer_offset) != 0) {
        std::printf("Error seeking to Developer Area at offset 0x%08lx\n", (unsigned long)info.developer_offset);
        return -1;
    }
    const uint16_t count = read_u16(in);
    auto tags = std::shared_ptr<std::vector<DeveloperTag>>(new (std::nothrow) std::vector<DeveloperTag>());
    if (!tags) {
        std::printf("Unable to allocate developer directory.\n");
        return -1;
    }
    tags->resize(count);
    for (auto& t : *tags) {
        t.tag = read_u16(in);
        t.offset = read_u32(in);
        t.size = read_u32(in);
    }
    info.developer_tag_count = count;
    info.developer_tags = std::move(tags);
    return 0;
}
