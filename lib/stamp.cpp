// Postage stamp creation: 64 evenly spaced pixels from each of 64 evenly
// spaced scan lines, copied unchanged in storage order.
#include "lib/stamp.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/files.h"
#include "lib/scan_lines.h"

StampSampling stamp_sampling(uint32_t width, uint32_t height) {
    StampSampling s;
    s.column_step = width / STAMP_SIZE;
    // columns are centred by the leftover and by half a step, rows only by the leftover
    s.first_column = (width % STAMP_SIZE) / 2 + s.column_step / 2;
    s.row_step = height / STAMP_SIZE;
    s.first_row = (height % STAMP_SIZE) / 2;
    s.lines_read = STAMP_SIZE * s.row_step + s.first_row;
    return s;
}

// The stamp buffer, cleared; null when there is no room for it.
static std::shared_ptr<std::vector<uint8_t>> new_stamp_buffer(size_t bytes) {
    try {
        return std::make_shared<std::vector<uint8_t>>(bytes, uint8_t(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Status create_postage_stamp(FILE* in, const ImageFileInfo& input, ImageFileInfo& edited) {
    const ImageHeader& h = edited.header;
    const uint32_t width = h.width;
    const uint32_t height = h.height;
    edited.stamp.pixels.reset();
    if (width < STAMP_MIN_IMAGE || height < STAMP_MIN_IMAGE) {
        edited.ext.postage_stamp_offset = 0;
        return Status::ok;
    }

    const StampSampling s = stamp_sampling(width, height);
    const uint32_t b = bytes_per_pixel(h);

    std::shared_ptr<std::vector<uint8_t>> stamp = new_stamp_buffer(size_t(STAMP_SIZE) * STAMP_SIZE * b);
    if (!stamp) return Status::no_memory;
    edited.stamp.pixels = stamp;

    if (seek_within_file(in, image_data_offset(input.header)) != 0) return Status::short_data;

    // one scan line; a picture's width is limited only by its 16-bit field
    const size_t line_length = size_t(width) * b;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[line_length == 0 ? 1 : line_length]);
    if (!line) {
        return Status::stamp_row_buffer;
    }

    if (!is_uncompressed_type(h.image_type) && !is_run_length_type(h.image_type)) {
        edited.ext.postage_stamp_offset = 0;
        return Status::stamp_unknown_type;
    }
    // Raw lines lie at fixed places: when the file holds all the lines to be
    // read, only the picked ones are read.  A file that ends early fails
    // rather than giving a stamp of whatever a short read left.
    const uint64_t data_start = image_data_offset(input.header);
    if (is_uncompressed_type(h.image_type)) {
        struct stat st;
        if (fstat(fileno(in), &st) != 0) return Status::short_data;
        if (data_start + uint64_t(s.lines_read) * line_length > uint64_t(st.st_size)) return Status::short_data;
    }
    // Packets may not cross a line end here, and data that ends early fails.
    ScanOptions options;
    options.packed = true;
    options.cross_lines = false;
    ScanReader reader;
    scan_reader_start(reader, in, b, options);

    uint8_t* dst = stamp->data();
    for (uint32_t y = 0; y < s.lines_read; ++y) {
        const bool picked = y >= s.first_row && (y - s.first_row) % s.row_step == 0;
        if (is_uncompressed_type(h.image_type)) {
            if (!picked) continue;
            if (fseeko(in, off_t(data_start + uint64_t(y) * line_length), SEEK_SET) != 0) return Status::short_data;
            if (std::fread(line.get(), 1, line_length, in) != line_length) return Status::short_data;
        } else {
            const Status rc = picked ? read_line(reader, line.get(), width) : skip_line(reader, width);
            if (rc != Status::ok) return Status::stamp_rle_data;
        }
        if (b != 0 && picked) {
            for (uint32_t k = 0; k < STAMP_SIZE; ++k) {
                const size_t column = size_t(s.first_column) + size_t(k) * s.column_step;
                std::memcpy(dst, line.get() + column * b, b);
                dst += b;
            }
        }
    }

    edited.stamp.width = uint8_t(STAMP_SIZE);
    edited.stamp.height = uint8_t(STAMP_SIZE);
    return Status::ok;
}

Status read_stamp_row(FILE* in, uint8_t* row, uint32_t row_bytes) {
    const size_t got = std::fread(row, 1, row_bytes, in);
    if (got == row_bytes) return Status::ok;
    std::memset(row + got, 0, row_bytes - got);
    return Status::short_data;
}
