// Reads a picture's header and colour map and steps through its pixels.
#include "picture_input.h"

#include <cstdio>

// Reads a picture through a buffered source: attach the file, read the header, check the picture,
// then step through the pixels. buffer_offset is the file position of the buffer's first byte, and
// the FILE itself stands at buffer_offset + end; the seek and read functions keep this true, so
// nothing else should move the file meanwhile. check_picture leaves the source at the first byte
// of image data and fills the grey map that mapped pixels are looked up in.
void source_attach(PictureSource& in, FILE* file) {
    in.file = file;
    in.buffer.assign(PICTURE_BUFFER_SIZE, 0);
    in.next = 0;
    in.end = 0;
    in.buffer_offset = 0;
    in.at_end = false;
    if (file) std::rewind(file);
}

// Returns 0, or -1 when there is no file or it cannot be positioned. The end of the buffered range
// counts as inside, because the next read then simply refills from there.
int source_seek(PictureSource& in, uint64_t offset) {
    // Within the bytes already buffered: just move the read position.
    if (offset >= in.buffer_offset && offset <= in.buffer_offset + in.end) {
        in.next = static_cast<size_t>(offset - in.buffer_offset);
        return 0;
    }
    // Emptying the buffer and moving buffer_offset together matters: the next refill adds end to
    // buffer_offset, and a stale end would shift every later position.
    in.next = 0;
    in.end = 0;
    in.buffer_offset = offset;
    in.at_end = false;
    if (!in.file) return -1;
    if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(in.file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        in.at_end = true;
        return -1;
    }
    return 0;
}

// To be called only when the buffer is used up, since any unread bytes in it would be lost. Past
// the end of the file it gives 255 each time, so pixel loops still finish on a picture cut short.
uint8_t source_refill_byte(PictureSource& in) {
    if (in.at_end || !in.file) return 255;
    // Done before end is replaced, as it steps over the block just consumed.
    in.buffer_offset += in.end;
    in.next = 0;
    in.end = std::fread(in.buffer.data(), 1, in.buffer.size(), in.file);
    if (in.end == 0) {
        in.at_end = true;
        return 255;
    }
    return in.buffer[in.next++];
}

// Returns fewer than n bytes only when the input ends, and leaves the rest of data untouched.
size_t source_read(PictureSource& in, uint8_t* data, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (in.next >= in.end) {
            if (in.at_end || !in.file) break;
            in.buffer_offset += in.end;
            in.next = 0;
            in.end = std::fread(in.buffer.data(), 1, in.buffer.size(), in.file);
            if (in.end == 0) {
                in.at_end = true;
                break;
            }
        }
        size_t take = in.end - in.next;
        if (take > n - got) take = n - got;
        for (size_t i = 0; i < take; ++i) data[got + i] = in.buffer[in.next + i];
        in.next += take;
        got += take;
    }
    return got;
}

// Low byte first whatever the machine's own order: bytes 0x80, 0x02 give 640.
static uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A short header returns -1 but still fills every field, so a caller that ignores the result gets
// zeros that check_picture can refuse.
int read_picture_header(PictureSource& in, PictureHeader& header) {
    uint8_t raw[PICTURE_HEADER_SIZE] = {};
    source_seek(in, 0);
    size_t got = source_read(in, raw, sizeof raw);
    // The fields come from the bytes that were read and zeros for the rest.
    header.id_length = raw[0];
    header.color_map_type = raw[1];
    header.image_type = raw[2];
    header.color_map_origin = le16(raw + 3);
    header.color_map_length = le16(raw + 5);
    header.color_map_entry_size = raw[7];
    header.x_origin = le16(raw + 8);
    header.y_origin = le16(raw + 10);
    header.width = le16(raw + 12);
    header.height = le16(raw + 14);
    header.pixel_depth = raw[16];
    header.image_descriptor = raw[17];
    // Puts the source at a fixed place even after a short read.
    source_seek(in, PICTURE_HEADER_SIZE);
    return got == sizeof raw ? 0 : -1;
}

// Grey level of one colour-map entry, before the brightness.
static int map_entry_grey(PictureSource& in, uint8_t entry_size) {
    if (entry_size <= 16) {
        uint32_t lo = source_byte(in);
        uint32_t hi = source_byte(in);
        uint32_t w = lo | (hi << 8);
        uint32_t b5 = w & 31, g5 = (w >> 5) & 31, r5 = (w >> 10) & 31;
        // weighted on the 5-bit values; only the result is widened
        return FIVE_TO_EIGHT[(59 * g5 + 11 * b5 + 30 * r5) / 100];
    }
    int blue = source_byte(in);
    int green = source_byte(in);
    int red = source_byte(in);
    // Entries of any size above 16 other than 24 carry a fourth byte, which must be consumed to
    // keep the next entry aligned.
    if (entry_size != 24) (void)source_byte(in);
    return (59 * green + 11 * blue + 30 * red) / 100;
}

// Returns KIND_NONE so that check_picture can report and leave in one statement.
static SampleKind reject(const char* message) {
    std::fputs(message, stderr);
    return KIND_NONE;
}

SampleKind check_picture(PictureSource& in, const PictureHeader& header, const ToneSettings& tone,
                         GreyMap& grey_map, PixelStream& pixels) {
    // Indexes the picture's map does not cover come out as 0.
    grey_map.fill(0);
    source_seek(in, PICTURE_HEADER_SIZE + header.id_length);
    uint8_t type = header.image_type;
    pixels.run_length = type == 9 || type == 10 || type == 11;

    SampleKind kind = KIND_NONE;
    if (type == 1 || type == 9) {
        // The map is read whatever color_map_type says; entries past the end
        // of the grey map are read and dropped.
        for (uint32_t k = 0; k < header.color_map_length; ++k) {
            // Brightness goes in here, once per entry, so the pixel loops need not add it to
            // mapped pixels.
            int grey = clamp_sample(map_entry_grey(in, header.color_map_entry_size) + tone.brightness);
            uint32_t index = header.color_map_origin + k;
            if (index < GREY_MAP_SIZE) grey_map[index] = static_cast<uint16_t>(grey);
        }
        kind = KIND_MAPPED;
    } else {
        if (header.color_map_length != 0 && header.color_map_type != 0) {
            // Entry sizes round up to whole bytes: 256 entries of 15 bits take 512 bytes.
            uint32_t skip = static_cast<uint32_t>(header.color_map_length) * ((header.color_map_entry_size + 7u) / 8u);
            source_seek(in, source_tell(in) + skip);
        }
        if (type == 2 || type == 3 || type == 10 || type == 11) {
            switch (header.pixel_depth) {
                case 8: kind = KIND_GREY8; break;
                case 15:
                case 16: kind = KIND_RGB16; break;
                case 24: kind = KIND_RGB24; break;
                case 32: kind = KIND_RGB32; break;
                default: return reject("Bad pixel size!!!\n");
            }
        } else {
            return reject("Bad image!!!\n");
        }
    }
    // A picture without pixels cannot be converted.
    if (header.width == 0 || header.height == 0) return reject("Bad image!!!\n");
    return kind;
}

// Single-pixel form for callers that know the kind only at run time; an unknown kind leaves the
// stream as it was.
void next_pixel(PixelStream& pixels, PictureSource& in, SampleKind kind, const GreyMap& grey_map) {
    switch (kind) {
        case KIND_GREY8: next_pixel_of<KIND_GREY8>(pixels, in, grey_map); break;
        case KIND_RGB16: next_pixel_of<KIND_RGB16>(pixels, in, grey_map); break;
        case KIND_RGB24: next_pixel_of<KIND_RGB24>(pixels, in, grey_map); break;
        case KIND_RGB32: next_pixel_of<KIND_RGB32>(pixels, in, grey_map); break;
        case KIND_MAPPED: next_pixel_of<KIND_MAPPED>(pixels, in, grey_map); break;
        default: break;
    }
}
