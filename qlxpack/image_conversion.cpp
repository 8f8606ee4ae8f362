// The three conversions of an old-format file into its temporary copy:
// run-length compression, decompression and 32-to-24-bit reduction.
#include "qlxpack/image_conversion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lib/packet_encoder.h"
#include "lib/packets.h"
#include "lib/scan_lines.h"
#include "platform/files.h"

namespace {

enum class Conversion { compress, unpack, to_24_bits };

// Output header per mode; every other field is kept.
ImageHeader output_header(const ImageHeader& in, Conversion conversion) {
    ImageHeader out = in;
    switch (conversion) {
        case Conversion::compress:
            out.image_type = run_length_type_of(in.image_type);
            break;
        case Conversion::unpack:
            out.image_type = raw_type_of(in.image_type);
            break;
        case Conversion::to_24_bits:
            out.pixel_depth = 24;
            out.image_descriptor = uint8_t(in.image_descriptor & ~DESCRIPTOR_ATTRIBUTE_BITS);
            break;
    }
    return out;
}

// Copies the colour map.  A colour map that ends early would give a file
// whose pixels sit at the wrong place, so it fails.
PackFailure copy_color_map(FILE* in, FILE* out, uint32_t count) {
    switch (copy_bytes(in, out, count)) {
        case CopyResult::copied:
            return PackFailure::ok;
        case CopyResult::short_read:
            return PackFailure::map_read;
        case CopyResult::short_write:
            break;
    }
    return PackFailure::output_write;
}

// A buffer sized from header fields (bounded by a block of lines, or by one
// line of 65535 pixels of at most 4 bytes), obtained without throwing.
std::unique_ptr<uint8_t[]> obtain_buffer(size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
}

// Scan lines are read and written many at a time, in blocks of about this
// many bytes (at least one line): few, large reads and writes, which the
// stream passes straight to the file instead of through its buffer.
constexpr uint32_t BLOCK_BYTES = 128 * 1024;

// Lines of `length` bytes in one block; at least 1, at most the height.
uint32_t lines_per_block(uint32_t length, uint32_t height) {
    const uint32_t lines = length == 0 ? height : std::max<uint32_t>(1, BLOCK_BYTES / length);
    return std::max<uint32_t>(1, std::min(lines, height));
}

// A block's worth of output written; the data's way to disk started every
// few megabytes, so that the flush before the rename has little left.
bool write_block(FILE* out, const uint8_t* data, size_t bytes, uint64_t& written_back) {
    if (std::fwrite(data, 1, bytes, out) != bytes) return false;
    start_writeback(out, written_back);
    return true;
}

PackFailure convert_to_24_bits(FILE* in, FILE* out, const ImageHeader& h, uint8_t* block, uint32_t block_lines) {
    const uint32_t in_bytes = uint32_t(h.width) * 4;
    uint64_t written_back = 0;
    for (uint32_t y = 0; y < h.height; y += block_lines) {
        const uint32_t lines = std::min(block_lines, uint32_t(h.height) - y);
        const size_t bytes = size_t(in_bytes) * lines;
        if (std::fread(block, 1, bytes, in) != bytes) return PackFailure::uncompressed_read;
        // Lines are whole pixels, so the block strips as one line.
        const size_t out_bytes = strip_alpha_bytes(block, uint32_t(bytes));
        if (!write_block(out, block, out_bytes, written_back)) return PackFailure::write_24;
    }
    return PackFailure::ok;
}

PackFailure unpack_lines(FILE* in, FILE* out, const ImageHeader& h, uint8_t* block, uint32_t block_lines) {
    const uint32_t length = line_bytes(h);
    // Packets may run on into the next line; a raw packet must be there whole.
    // The packets are a stream of pixels, so a block of lines reads as one.
    ScanOptions options;
    options.packed = true;
    options.buffer_raw = true;
    auto reader = std::make_unique<ScanReader>();
    scan_reader_start(*reader, in, bytes_per_pixel(h), options);
    uint64_t written_back = 0;
    for (uint32_t y = 0; y < h.height; y += block_lines) {
        const uint32_t lines = std::min(block_lines, uint32_t(h.height) - y);
        if (read_line(*reader, block, uint32_t(h.width) * lines) != Status::ok) return PackFailure::rle_read;
        if (!write_block(out, block, size_t(length) * lines, written_back)) return PackFailure::uncompressed_write;
    }
    return PackFailure::ok;
}

PackFailure compress_lines(FILE* in, FILE* out, const ImageHeader& h, uint8_t* block, uint32_t block_lines) {
    const uint32_t bpp = bytes_per_pixel(h);
    const uint32_t length = line_bytes(h);
    if (h.height == 0) return PackFailure::ok;
    // Room for the packets of the most lines that fit in a block, and always
    // for one line's worst case (every pixel a literal packet of its own).
    const size_t worst = size_t(h.width) * (bpp + 1);
    const size_t room = std::max<size_t>(BLOCK_BYTES, worst);
    auto encoded = obtain_buffer(room);
    if (!encoded) return PackFailure::encoded_buffer;
    size_t used = 0;
    uint64_t written_back = 0;
    for (uint32_t y = 0; y < h.height; y += block_lines) {
        const uint32_t lines = std::min(block_lines, uint32_t(h.height) - y);
        const size_t bytes = size_t(length) * lines;
        if (std::fread(block, 1, bytes, in) != bytes) return PackFailure::uncompressed_read;
        for (uint32_t i = 0; i < lines; ++i) {
            if (room - used < worst) {
                if (!write_block(out, encoded.get(), used, written_back)) return PackFailure::rle_write;
                used = 0;
            }
            used += rle_encode_pixels(block + size_t(length) * i, encoded.get() + used, h.width, bpp);
        }
    }
    if (!write_block(out, encoded.get(), used, written_back)) return PackFailure::rle_write;
    return PackFailure::ok;
}

}   // namespace

uint32_t strip_alpha_bytes(uint8_t* line, uint32_t length) {
    uint32_t kept = 0;
    uint32_t i = 0;
    // Whole pixels, one word each: the four bytes stored at kept end at
    // kept + 3, before the next pixel (at i + 4), so nothing unread is lost;
    // the fourth of them is overwritten by the next pixel or lies past the
    // kept bytes.
    for (; i + 4 <= length; i += 4, kept += 3) {
        uint32_t pixel;
        std::memcpy(&pixel, line + i, 4);
        std::memcpy(line + kept, &pixel, 4);
    }
    for (; i < length; ++i) line[kept++] = line[i];   // at most three bytes, none of them a fourth
    return kept;
}

PackFailure convert_image_data(FILE* in, FILE* out, const ImageHeader& header, const char* image_id,
                               const PackMode& mode) {
    Conversion conversion;
    if (mode.to_24_bits) {
        if (header.image_type != code_of(ImageType::true_color) || header.pixel_depth != 32)
            return PackFailure::not_32_bit;
        conversion = Conversion::to_24_bits;
    } else if (mode.unpack) {
        if (!is_run_length_type(header.image_type)) return PackFailure::wrong_type;
        conversion = Conversion::unpack;
    } else {
        if (!is_uncompressed_type(header.image_type)) return PackFailure::wrong_type;
        conversion = Conversion::compress;
    }
    // The pixel routines take at most 4 bytes a pixel.
    const uint32_t bpp = bytes_per_pixel(header);
    if (bpp > PACK_MAX_PIXEL_BYTES) return PackFailure::pixel_depth;

    const ImageHeader new_header = output_header(header, conversion);
    if (write_image_header(out, new_header, image_id) != Status::ok) return PackFailure::output_write;
    // The ID must lie wholly inside the file: one that ends early would be
    // written out padded with zeros as if it were complete.
    if (seek_within_file(in, IMAGE_HEADER_SIZE + header.id_length) != 0) return PackFailure::id_read;
    if (const PackFailure f = copy_color_map(in, out, color_map_bytes(header)); f != PackFailure::ok) return f;

    const uint32_t block_lines = lines_per_block(line_bytes(header), header.height);
    auto block = obtain_buffer(size_t(line_bytes(header)) * block_lines);
    if (!block) return PackFailure::image_buffer;
    switch (conversion) {
        case Conversion::to_24_bits:
            return convert_to_24_bits(in, out, header, block.get(), block_lines);
        case Conversion::unpack:
            return unpack_lines(in, out, header, block.get(), block_lines);
        case Conversion::compress:
            return compress_lines(in, out, header, block.get(), block_lines);
    }
    return PackFailure::output_write;
}
