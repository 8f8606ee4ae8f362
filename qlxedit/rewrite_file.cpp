// The rewrite: the edited header and ID, the input's colour map and image
// data, then a new format-2.0 trailer whose offsets follow the new layout.
#include "rewrite.h"

#include <memory>
#include <new>

#include "field_io.h"
#include "postage_stamp.h"
#include "rle_packets.h"
#include "trailer.h"

namespace {

// Copies count bytes through one chunk buffer.  A read that returns fewer
// bytes than asked (a truncated input) fails the copy like a short write.
int copy_bytes(FILE* in, FILE* out, uint64_t count) {
    uint8_t buffer[COPY_CHUNK];
    while (count > 0) {
        const size_t n = count < COPY_CHUNK ? size_t(count) : size_t(COPY_CHUNK);
        if (std::fread(buffer, 1, n, in) != n) return -1;
        if (std::fwrite(buffer, 1, n, out) != n) return -1;
        count -= n;
    }
    return 0;
}

// An output position as a file offset; the trailer's offsets are 32-bit.
int offset_at(uint64_t position, uint32_t& offset) {
    if (position > 0xFFFFFFFFu) return -1;
    offset = uint32_t(position);
    return 0;
}

// Length of the input's image data, or -1.  The input stands at the first
// byte of the image data and is left there.
int image_data_length(FILE* in, const ImageFileInfo& input, bool input_is_format_2, uint32_t input_size,
                      uint64_t& length) {
    const ImageHeader& h = input.header;
    const uint32_t data_offset = image_data_offset(h);
    if (is_uncompressed_type(h.image_type)) {
        // 64-bit: 65535 x 65535 x 4 does not fit in 32 bits
        length = uint64_t(h.width) * h.height * bytes_per_pixel(h);
        return 0;
    }
    if (is_run_length_type(h.image_type)) {
        const int64_t counted = rle_count_bytes(in, h.width, h.height, bytes_per_pixel(h));
        if (counted < 0) return -1;
        if (seek_within_file(in, data_offset) != 0) return -1;
        length = uint64_t(counted);
        return 0;
    }
    if (input_is_format_2) {
        std::printf("Cannot determine amount of image data\n");
        return -1;
    }
    // an old-format file of another type: everything after the colour map
    length = input_size > data_offset ? input_size - data_offset : 0;
    return 0;
}

// The developer blocks, each copied to the next output position, then the
// new directory that points at them.
int write_developer_area(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                         uint64_t& position) {
    uint32_t count = input.developer_tag_count;
    const size_t loaded = input.developer_tags ? input.developer_tags->size() : 0;
    if (count > loaded) count = uint32_t(loaded);

    std::unique_ptr<DeveloperTag[]> directory(new (std::nothrow) DeveloperTag[count == 0 ? 1 : count]);
    if (!directory) {
        std::printf("Failed to allocate memory for new developer directory.\n");
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const DeveloperTag& old_entry = (*input.developer_tags)[i];
        if (seek_within_file(in, old_entry.offset) != 0) {
            std::printf("Error seeking to developer entry.\n");
            return -1;
        }
        DeveloperTag& entry = directory[i];
        entry.tag = old_entry.tag;
        entry.size = old_entry.size;
        if (offset_at(position, entry.offset) != 0) return -1;
        position += old_entry.size;
        if (copy_bytes(in, out, old_entry.size) != 0) return -1;
    }

    if (offset_at(position, edited.developer_offset) != 0) return -1;
    bool written = write_u16(out, count) == 0;
    for (uint32_t i = 0; written && i < count; ++i) {
        written = write_u16(out, directory[i].tag) == 0 && write_u32(out, directory[i].offset) == 0 &&
                  write_u32(out, directory[i].size) == 0;
    }
    if (!written) {
        std::printf("Error writing developer area.\n");
        return -1;
    }
    position += 2 + uint64_t(DEVELOPER_TAG_SIZE) * count;
    return 0;
}

// The input's scan-line table, entry by entry and unchanged: the new file's
// lines start elsewhere, but the table is not recomputed.
int copy_scan_line_table(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                         uint64_t& position) {
    if (seek_within_file(in, input.ext.scan_line_offset) != 0) return -1;
    if (offset_at(position, edited.ext.scan_line_offset) != 0) return -1;
    const uint32_t entries = edited.header.height;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t b[4];
        if (std::fread(b, 1, 4, in) != 4) return -1;   // the table ends early
        const uint32_t value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                               (uint32_t(b[3]) << 24);
        if (write_u32(out, value) != 0) return -1;
    }
    position += 4 * uint64_t(entries);
    return 0;
}

// The stamp: the input's copied byte for byte, or one made from the image.
int write_postage_stamp(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                        uint64_t& position) {
    if (input.ext.postage_stamp_offset != 0) {
        if (seek_within_file(in, input.ext.postage_stamp_offset) != 0) return -1;
        const uint64_t length =
            uint64_t(bytes_per_pixel(input.header)) * input.stamp_width * input.stamp_height + 2;
        if (offset_at(position, edited.ext.postage_stamp_offset) != 0) return -1;
        position += length;
        return copy_bytes(in, out, length);
    }
    if (is_uncompressed_type(input.header.image_type) || is_run_length_type(input.header.image_type)) {
        const int rc = create_postage_stamp(in, input, edited);
        if (rc != 0 || !edited.stamp_pixels) {
            std::printf("%s\n", edited.stamp_pixels ? "Error creating postage stamp." : "Image size too small for stamp");
            return -1;
        }
        if (offset_at(position, edited.ext.postage_stamp_offset) != 0) return -1;
        if (write_u8(out, edited.stamp_width) != 0 || write_u8(out, edited.stamp_height) != 0) return -1;
        // the whole buffer: it holds 64 x 64 pixels of the depth it was sampled with
        const std::vector<uint8_t>& pixels = *edited.stamp_pixels;
        if (!pixels.empty() && std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size()) {
            std::printf("Error writing postage stamp.\n");
            return -1;
        }
        position += 2 + uint64_t(pixels.size());
        return 0;
    }
    std::printf("Do not know how to create postage stamp.\n");
    edited.ext.postage_stamp_offset = 0;
    return 0;
}

int write_color_correction_table(FILE* out, const ColorCorrectionTable& table) {
    for (uint32_t i = 0; i < COLOR_CORRECTION_ENTRIES; ++i) {
        for (int v = 0; v < 4; ++v) {
            if (write_u16(out, table.entries[i][v]) != 0) return -1;
        }
    }
    return 0;
}

int write_extension_area(FILE* out, ExtensionArea& ext) {
    if (ext.version_letter == 0) ext.version_letter = ' ';
    if (write_u16(out, EXTENSION_AREA_SIZE) != 0) return -1;
    if (write_text(out, ext.author_name, NAME_FIELD_SIZE) != 0) return -1;
    for (int i = 0; i < COMMENT_LINES; ++i) {
        if (write_text(out, ext.author_comments[i], COMMENT_FIELD_SIZE) != 0) return -1;
    }
    for (uint16_t v : ext.date_time) {
        if (write_u16(out, v) != 0) return -1;
    }
    if (write_text(out, ext.job_name, NAME_FIELD_SIZE) != 0) return -1;
    for (uint16_t v : ext.job_time) {
        if (write_u16(out, v) != 0) return -1;
    }
    if (write_text(out, ext.software_id, NAME_FIELD_SIZE) != 0) return -1;
    if (write_u16(out, ext.software_version) != 0 || write_u8(out, ext.version_letter) != 0 ||
        write_u32(out, ext.key_color) != 0 || write_u16(out, ext.aspect_numerator) != 0 ||
        write_u16(out, ext.aspect_denominator) != 0 || write_u16(out, ext.gamma_numerator) != 0 ||
        write_u16(out, ext.gamma_denominator) != 0 || write_u32(out, ext.color_correction_offset) != 0 ||
        write_u32(out, ext.postage_stamp_offset) != 0 || write_u32(out, ext.scan_line_offset) != 0 ||
        write_u8(out, ext.alpha_attributes) != 0)
        return -1;
    return 0;
}

// Pushes out what the stream still holds.  A write that failed anywhere
// fails the rewrite, even when the call that made it reported success (an
// unbuffered stream may count bytes it could not write).
int finish_output(FILE* out) {
    if (std::fflush(out) != 0 || std::ferror(out)) return -1;
    return 0;
}

}  // namespace

int rewrite_file(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited, bool input_is_format_2,
                 uint32_t input_size, const EditOptions& options) {
    if (write_image_header(out, edited.header, edited.image_id) != 0) return -1;
    if (seek_within_file(in, IMAGE_HEADER_SIZE + input.header.id_length) != 0) return -1;

    const uint32_t map_bytes = color_map_bytes(input.header);
    if (copy_bytes(in, out, map_bytes) != 0) return -1;
    uint64_t position = uint64_t(IMAGE_HEADER_SIZE) + edited.header.id_length + map_bytes;

    uint64_t data_length = 0;
    if (image_data_length(in, input, input_is_format_2, input_size, data_length) != 0) return -1;
    if (copy_bytes(in, out, data_length) != 0) return -1;
    position += data_length;

    if (options.noextend) return finish_output(out);

    if (!options.nodev && input.developer_offset != 0) {
        if (write_developer_area(in, out, input, edited, position) != 0) return -1;
    } else {
        edited.developer_offset = 0;
    }

    if (!options.noscan && input.ext.scan_line_offset != 0) {
        if (copy_scan_line_table(in, out, input, edited, position) != 0) return -1;
    } else {
        edited.ext.scan_line_offset = 0;
    }

    if (options.nostamp) {
        edited.ext.postage_stamp_offset = 0;
    } else if (write_postage_stamp(in, out, input, edited, position) != 0) {
        return -1;
    }

    if (!options.nocolor && edited.color_correction) {
        if (offset_at(position, edited.ext.color_correction_offset) != 0) return -1;
        if (write_color_correction_table(out, *edited.color_correction) != 0) return -1;
        position += COLOR_CORRECTION_SIZE;
    } else {
        edited.ext.color_correction_offset = 0;
    }

    if (offset_at(position, edited.extension_offset) != 0) return -1;
    if (write_extension_area(out, edited.ext) != 0) return -1;
    position += EXTENSION_AREA_SIZE;

    if (write_u32(out, edited.extension_offset) != 0 || write_u32(out, edited.developer_offset) != 0 ||
        write_text(out, FOOTER_SIGNATURE, FOOTER_SIGNATURE_SIZE) != 0)
        return -1;
    return finish_output(out);
}
