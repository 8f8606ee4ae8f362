// The rewrite: the edited header and ID, the input's colour map and image
// data, then a new format-2.0 trailer whose offsets follow the new layout.
#include "qlxedit/rewrite_file.h"

#include <new>

#include "lib/field_io.h"
#include "platform/files.h"
#include "lib/packets.h"
#include "apps/report.h"
#include "lib/stamp.h"
#include "lib/trailer.h"

namespace {

EditFailure copy(FILE* in, FILE* out, uint64_t count) {
    return copy_bytes(in, out, count) == CopyResult::copied ? EditFailure::ok : EditFailure::copy_failed;
}

// Any other step of the copy that failed.
EditFailure copied(bool done) { return done ? EditFailure::ok : EditFailure::copy_failed; }

// An output position as a file offset; the trailer's offsets are 32-bit.
EditFailure offset_at(uint64_t position, uint32_t& offset) {
    if (position > 0xFFFFFFFFu) return EditFailure::copy_failed;
    offset = uint32_t(position);
    return EditFailure::ok;
}

// Length of the input's image data.  The input stands at the first byte of
// the image data and is left there.
EditFailure image_data_length(FILE* in, const ImageFileInfo& input, bool input_is_format_2, uint32_t input_size,
                              uint64_t& length) {
    const ImageHeader& h = input.header;
    const uint32_t data_offset = image_data_offset(h);
    if (is_uncompressed_type(h.image_type)) {
        // 64-bit: 65535 x 65535 x 4 does not fit in 32 bits
        length = uint64_t(h.width) * h.height * bytes_per_pixel(h);
        return EditFailure::ok;
    }
    if (is_run_length_type(h.image_type)) {
        const Status counted = rle_count_bytes(in, h.width, h.height, bytes_per_pixel(h), &length);
        if (counted != Status::ok) {
            print_status(stdout, counted);
            return EditFailure::copy_failed;
        }
        return copied(seek_within_file(in, data_offset) == 0);
    }
    if (input_is_format_2) return EditFailure::unknown_data_length;
    // an old-format file of another type: everything after the colour map
    length = input_size > data_offset ? input_size - data_offset : 0;
    return EditFailure::ok;
}

// The developer blocks, each copied to the next output position, then the
// new directory that points at them.  Entries the input's directory holds
// past the end of its file are all zeros: empty blocks, which the new
// directory places at the position after the last block.
EditFailure write_developer_area(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                                 uint64_t& position) {
    DeveloperDirectory directory;
    if (input.developer) {
        directory.count = input.developer->count;
        try {
            directory.tags.resize(input.developer->tags.size());
        } catch (const std::bad_alloc&) {
            return EditFailure::developer_memory;
        }
    }
    for (size_t i = 0; i < directory.tags.size(); ++i) {
        const DeveloperTag& old_entry = input.developer->tags[i];
        if (seek_within_file(in, old_entry.offset) != 0) return EditFailure::developer_seek;
        DeveloperTag& entry = directory.tags[i];
        entry.tag = old_entry.tag;
        entry.size = old_entry.size;
        if (const EditFailure f = offset_at(position, entry.offset); f != EditFailure::ok) return f;
        position += old_entry.size;
        if (const EditFailure f = copy(in, out, old_entry.size); f != EditFailure::ok) return f;
    }
    // The entries past the end of the input: tag 0 and no data.
    if (directory.count > directory.tags.size() && offset_at(position, directory.rest.offset) != EditFailure::ok)
        return EditFailure::copy_failed;
    if (const EditFailure f = offset_at(position, edited.footer.developer_offset); f != EditFailure::ok) return f;
    if (write_developer_directory(out, directory) != Status::ok) return EditFailure::developer_write;
    position += 2 + uint64_t(DEVELOPER_TAG_SIZE) * directory.count;
    return EditFailure::ok;
}

// The input's scan-line table, entry by entry.  The entries are offsets of
// the scan lines, so each moves with the image data: the displacement
// (modulo 2^32) is added to every entry, which leaves them as they were when
// the data stays in place.
EditFailure copy_scan_line_table(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                                 uint32_t displacement, uint64_t& position) {
    if (seek_within_file(in, input.ext.scan_line_offset) != 0) return EditFailure::copy_failed;
    if (const EditFailure f = offset_at(position, edited.ext.scan_line_offset); f != EditFailure::ok) return f;
    const uint32_t entries = edited.header.height;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t b[4];
        if (std::fread(b, 1, 4, in) != 4) return EditFailure::copy_failed;   // the table ends early
        if (write_u32(out, get_le32(b) + displacement) != 0) return EditFailure::copy_failed;
    }
    position += 4 * uint64_t(entries);
    return EditFailure::ok;
}

// The stamp: the input's copied byte for byte, or one made from the image.
EditFailure write_postage_stamp(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited,
                                uint64_t& position) {
    if (input.ext.postage_stamp_offset != 0) {
        if (seek_within_file(in, input.ext.postage_stamp_offset) != 0) return EditFailure::copy_failed;
        const uint64_t length = uint64_t(bytes_per_pixel(input.header)) * input.stamp.width * input.stamp.height + 2;
        if (const EditFailure f = offset_at(position, edited.ext.postage_stamp_offset); f != EditFailure::ok) return f;
        position += length;
        return copy(in, out, length);
    }
    if (is_uncompressed_type(input.header.image_type) || is_run_length_type(input.header.image_type)) {
        const Status rc = create_postage_stamp(in, input, edited);
        if (rc == Status::stamp_row_buffer || rc == Status::stamp_rle_data || rc == Status::stamp_unknown_type)
            print_status(stdout, rc);
        if (rc != Status::ok || !edited.stamp.pixels)
            return edited.stamp.pixels ? EditFailure::stamp_not_created : EditFailure::stamp_too_small;
        if (const EditFailure f = offset_at(position, edited.ext.postage_stamp_offset); f != EditFailure::ok) return f;
        if (write_u8(out, edited.stamp.width) != 0 || write_u8(out, edited.stamp.height) != 0)
            return EditFailure::copy_failed;
        // the whole buffer: it holds 64 x 64 pixels of the depth it was sampled with
        const std::vector<uint8_t>& pixels = *edited.stamp.pixels;
        if (!pixels.empty() && std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size())
            return EditFailure::stamp_write;
        position += 2 + uint64_t(pixels.size());
        return EditFailure::ok;
    }
    std::printf("Do not know how to create postage stamp.\n");
    edited.ext.postage_stamp_offset = 0;
    return EditFailure::ok;
}

// Pushes out what the stream still holds.  A write that failed anywhere
// fails the rewrite, even when the call that made it reported success (an
// unbuffered stream may count bytes it could not write).
EditFailure finish_output(FILE* out) { return copied(std::fflush(out) == 0 && !std::ferror(out)); }

}   // namespace

EditFailure rewrite_file(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited, bool input_is_format_2,
                         uint32_t input_size, const EditOptions& options) {
    if (write_image_header(out, edited.header, edited.image_id) != Status::ok) return EditFailure::copy_failed;
    if (seek_within_file(in, IMAGE_HEADER_SIZE + input.header.id_length) != 0) return EditFailure::copy_failed;

    const uint32_t map_bytes = color_map_bytes(input.header);
    if (const EditFailure f = copy(in, out, map_bytes); f != EditFailure::ok) return f;
    uint64_t position = uint64_t(IMAGE_HEADER_SIZE) + edited.header.id_length + map_bytes;
    const uint32_t displacement = uint32_t(position) - image_data_offset(input.header);

    uint64_t data_length = 0;
    if (const EditFailure f = image_data_length(in, input, input_is_format_2, input_size, data_length);
        f != EditFailure::ok)
        return f;
    if (const EditFailure f = copy(in, out, data_length); f != EditFailure::ok) return f;
    position += data_length;

    if (options.noextend) return finish_output(out);

    if (!options.nodev && input.footer.developer_offset != 0) {
        if (const EditFailure f = write_developer_area(in, out, input, edited, position); f != EditFailure::ok)
            return f;
    } else {
        edited.footer.developer_offset = 0;
    }

    if (!options.noscan && input.ext.scan_line_offset != 0) {
        if (const EditFailure f = copy_scan_line_table(in, out, input, edited, displacement, position);
            f != EditFailure::ok)
            return f;
    } else {
        edited.ext.scan_line_offset = 0;
    }

    if (options.nostamp) {
        edited.ext.postage_stamp_offset = 0;
    } else if (const EditFailure f = write_postage_stamp(in, out, input, edited, position); f != EditFailure::ok) {
        return f;
    }

    if (!options.nocolor && edited.color_correction) {
        if (const EditFailure f = offset_at(position, edited.ext.color_correction_offset); f != EditFailure::ok)
            return f;
        if (write_color_correction_table(out, *edited.color_correction) != Status::ok) return EditFailure::copy_failed;
        position += COLOR_CORRECTION_SIZE;
    } else {
        edited.ext.color_correction_offset = 0;
    }

    if (const EditFailure f = offset_at(position, edited.footer.extension_offset); f != EditFailure::ok) return f;
    if (edited.ext.version_letter == 0) edited.ext.version_letter = ' ';
    if (write_extension_area(out, edited.ext) != Status::ok) return EditFailure::copy_failed;
    position += EXTENSION_AREA_SIZE;

    if (write_file_footer(out, edited.footer.extension_offset, edited.footer.developer_offset) != Status::ok)
        return EditFailure::copy_failed;
    return finish_output(out);
}
