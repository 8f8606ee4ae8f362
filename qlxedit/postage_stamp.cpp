// Postage stamp creation: 64 evenly spaced pixels from each of 64 evenly
// spaced scan lines, copied unchanged in storage order.
#include "postage_stamp.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "rle_packets.h"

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

int create_postage_stamp(FILE* in, const ImageFileInfo& input, ImageFileInfo& edited) {
    const ImageHeader& h = edited.header;
    const uint32_t width = h.width;
    const uint32_t height = h.height;
    edited.stamp_pixels.reset();
    if (width < STAMP_MIN_IMAGE || height < STAMP_MIN_IMAGE) {
        edited.ext.postage_stamp_offset = 0;
        return 0;
    }

    const StampSampling s = stamp_sampling(width, height);
    const uint32_t b = bytes_per_pixel(h);

    std::shared_ptr<std::vector<uint8_t>> stamp = new_stamp_buffer(size_t(STAMP_SIZE) * STAMP_SIZE * b);
    if (!stamp) return -1;
    edited.stamp_pixels = stamp;

    if (seek_within_file(in, image_data_offset(input.header)) != 0) return -1;

    // one scan line; a picture's width is limited only by its 16-bit field
    const size_t line_length = size_t(width) * b;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[line_length == 0 ? 1 : line_length]);
    if (!line) {
        std::printf("Unable to create row buffer.\n");
        return -1;
    }

    if (!is_uncompressed_type(h.image_type) && !is_run_length_type(h.image_type)) {
        std::printf("Unknown Image Type.\n");
        edited.ext.postage_stamp_offset = 0;
        return -1;
    }
    // Raw lines lie at fixed places: when the file holds all the lines to be
    // read, only the picked ones are read.  A file that ends early fails
    // rather than giving a stamp of whatever a short read left.
    const uint64_t data_start = image_data_offset(input.header);
    if (is_uncompressed_type(h.image_type)) {
        struct stat st;
        if (fstat(fileno(in), &st) != 0) return -1;
        if (data_start + uint64_t(s.lines_read) * line_length > uint64_t(st.st_size)) return -1;
    }

    uint8_t* dst = stamp->data();
    for (uint32_t y = 0; y < s.lines_read; ++y) {
        const bool picked = y >= s.first_row && (y - s.first_row) % s.row_step == 0;
        if (is_uncompressed_type(h.image_type)) {
            if (!picked) continue;
            if (std::fseek(in, long(data_start + uint64_t(y) * line_length), SEEK_SET) != 0) return -1;
            if (std::fread(line.get(), 1, line_length, in) != line_length) return -1;
        } else {
            const int rc = picked ? rle_decode_line(line.get(), uint32_t(line_length), b, in)
                                  : rle_skip_line(uint32_t(line_length), b, in);
            if (rc != 0) {
                std::printf("Error reading RLE data during stamp creation.\n");
                return -1;
            }
        }
        if (b != 0 && picked) {
            for (uint32_t k = 0; k < STAMP_SIZE; ++k) {
                const size_t column = size_t(s.first_column) + size_t(k) * s.column_step;
                std::memcpy(dst, line.get() + column * b, b);
                dst += b;
            }
        }
    }

    edited.stamp_width = uint8_t(STAMP_SIZE);
    edited.stamp_height = uint8_t(STAMP_SIZE);
    return 0;
}
