// The converters' picture input: header, picture check, grey map and the pixel stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

// The 18-byte picture header, with the depth and descriptor widened.
struct PictureHeader {
    uint8_t id_length = 0;
    uint8_t color_map_type = 0;
    uint8_t image_type = 0;
    uint16_t color_map_origin = 0;
    uint16_t color_map_length = 0;
    uint8_t color_map_entry_size = 0;
    uint16_t x_origin = 0;
    uint16_t y_origin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pixel_depth = 0;
    uint16_t image_descriptor = 0;
};

inline constexpr uint32_t PICTURE_HEADER_SIZE = 18;

// Descriptor bit 5: the first stored scan line is the top one.
inline bool picture_stored_top_down(const PictureHeader& header) { return (header.image_descriptor & 0x20) != 0; }

// What one pixel in the file is, as the picture check reports it.
using SampleKind = int16_t;
inline constexpr SampleKind KIND_NONE = -1;     // cannot be converted
inline constexpr SampleKind KIND_GREY8 = 8;     // one byte, the grey level itself
inline constexpr SampleKind KIND_RGB16 = 16;    // 16-bit word, 5 bits per component
inline constexpr SampleKind KIND_RGB24 = 24;    // blue, green, red
inline constexpr SampleKind KIND_RGB32 = 32;    // blue, green, red, attribute
inline constexpr SampleKind KIND_MAPPED = 18;   // one byte, a grey map index

// Widens a 5-bit colour component to 8 bits (entry 12 is 97 by design).
inline constexpr std::array<uint16_t, 32> FIVE_TO_EIGHT = {
    0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  97,  107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};

// One grey level per colour-map index; entries the map does not cover are 0.
inline constexpr uint32_t GREY_MAP_SIZE = 1024;
using GreyMap = std::array<uint16_t, GREY_MAP_SIZE>;

// Brightness, negative and gamma, set from the command line.
struct ToneSettings {
    int16_t brightness = 0;
    bool negative = false;
    float gamma = 1.0f;
};

// Buffered byte input over an open picture file.  A byte read at the end of
// the file (or after a read error) is 255.
struct PictureSource {
    FILE* file = nullptr;
    std::vector<uint8_t> buffer;
    size_t next = 0;              // next byte in buffer
    size_t end = 0;               // bytes held in buffer
    uint64_t buffer_offset = 0;   // file offset of buffer[0]
    bool at_end = false;          // the file has nothing more to give
};

inline constexpr size_t PICTURE_BUFFER_SIZE = 65536;

// Starts reading the open file from its current start (offset 0).
void source_attach(PictureSource& in, FILE* file);
// Positions the next read at offset.  0 or -1.
int source_seek(PictureSource& in, uint64_t offset);
// Offset of the next byte to be read.
inline uint64_t source_tell(const PictureSource& in) { return in.buffer_offset + in.next; }
// Refills the buffer and returns the next byte, or 255 at the end.
uint8_t source_refill_byte(PictureSource& in);
inline uint8_t source_byte(PictureSource& in) {
    if (in.next < in.end) return in.buffer[in.next++];
    return source_refill_byte(in);
}
// Reads up to n bytes; returns how many came.
size_t source_read(PictureSource& in, uint8_t* data, size_t n);

// The state of the pixel reader; it lives across rows, so that a packet
// continues from one scan line into the next.
struct PixelStream {
    bool run_length = false;
    uint16_t packet_remaining = 0;   // pixels of the packet still to come after this one
    uint16_t packet_header = 0;      // last header byte; bit 7 set: a run packet
    bool fetch = true;               // clear: the last pixel is produced again
    int16_t blue = 0, green = 0, red = 0;   // kinds 16, 24, 32
    int16_t value = 0;                      // kinds 8 and 18
};

// Reads the 18 header bytes from offset 0.  0, or -1 when fewer came; the
// source is left at offset 18.
int read_picture_header(PictureSource& in, PictureHeader& header);

// Skips the ID, fills the grey map of a colour-mapped picture (brightness
// included), skips any other colour map and classifies the pixels.  Returns
// the kind, or KIND_NONE after printing "Bad pixel size!!!" or "Bad image!!!"
// on the error output.  The source is left at the start of the image data.
SampleKind check_picture(PictureSource& in, const PictureHeader& header, const ToneSettings& tone,
                         GreyMap& grey_map, PixelStream& pixels);

// Before the image data is read from its start.
inline void reset_pixel_stream(PixelStream& pixels) {
    pixels.fetch = true;
    pixels.packet_header = 0;
    pixels.packet_remaining = 0;
}

// Reads one pixel of a kind known at compile time into the stream.
template <int Kind>
inline void read_pixel_of(PixelStream& ps, PictureSource& in, const GreyMap& grey_map) {
    if constexpr (Kind == KIND_RGB24 || Kind == KIND_RGB32) {
        ps.blue = source_byte(in);
        ps.green = source_byte(in);
        ps.red = source_byte(in);
        if constexpr (Kind == KIND_RGB32) (void)source_byte(in);
    } else if constexpr (Kind == KIND_RGB16) {
        uint32_t lo = source_byte(in);
        uint32_t hi = source_byte(in);
        uint32_t w = ((hi << 8) | lo) & 0x7FFF;
        ps.blue = static_cast<int16_t>(FIVE_TO_EIGHT[lo & 31]);
        ps.green = static_cast<int16_t>(FIVE_TO_EIGHT[(w >> 5) & 31]);
        ps.red = static_cast<int16_t>(FIVE_TO_EIGHT[(w >> 10) & 31]);
    } else if constexpr (Kind == KIND_GREY8) {
        ps.value = source_byte(in);
    } else {
        ps.value = static_cast<int16_t>(grey_map[source_byte(in)]);
    }
}

// One pixel step for a kind known at compile time.
template <int Kind>
inline void next_pixel_of(PixelStream& ps, PictureSource& in, const GreyMap& grey_map) {
    if (ps.run_length) {
        if (ps.packet_remaining != 0) {
            --ps.packet_remaining;
        } else {
            uint8_t h = source_byte(in);
            ps.packet_header = h;
            ps.packet_remaining = h & 0x7F;
            ps.fetch = true;
        }
    }
    if (!ps.fetch) return;
    read_pixel_of<Kind>(ps, in, grey_map);
    // a run packet repeats this pixel for the rest of the packet
    if (ps.packet_header & 0x80) ps.fetch = false;
}

// Advances the stream by one pixel of the given kind.
void next_pixel(PixelStream& pixels, PictureSource& in, SampleKind kind, const GreyMap& grey_map);

// Grey level of the last colour pixel (kinds 16, 24, 32), 0 to 255.
inline int grey_level(const PixelStream& ps) { return (59 * ps.green + 30 * ps.red + 11 * ps.blue) / 100; }

inline int clamp_sample(int s) { return s < 0 ? 0 : (s > 255 ? 255 : s); }
