// The QLX file layout, written once, and the little-endian byte helpers.
//
//   offset                     section                       size
//   0                          header (ImageHeader)          18
//   18                         image ID                      id_length
//   18 + id_length             colour map                    color_map_length * bytes_per_entry
//   image_data_offset          image data                    raw: width * height * bytes_per_pixel,
//                                                            run-length: the packets (packets.h)
//   -- format 2.0 only; each section optional and reached through an offset --
//   developer blocks           opaque data, one block per directory entry
//   developer directory        u16 count, then count * {u16 tag, u32 offset, u32 size}
//   scan-line table            height * u32, the file offset of each stored scan line
//   postage stamp              u8 width, u8 height, width * height raw pixels
//   colour-correction table    256 * {u16 alpha, red, green, blue}           2048
//   extension area                                                          495
//       0 u16 size   2 author[41]   43 comments[4][81]   367 u16 date[6] (month day year hour minute second)
//       379 job[41]   420 u16 job time[3]   426 software[41]   467 u16 version * 100   469 u8 letter
//       470 u32 key colour (ARGB)   474 u16 aspect num, den   478 u16 gamma num, den
//       482 u32 colour-correction offset   486 u32 stamp offset   490 u32 scan-line offset   494 u8 alpha type
//   file size - 26             footer: u32 extension offset, u32 developer offset,
//                              "KESTRALUME-XFILE." and a zero byte                 26
//
// Every multi-byte field is little-endian; an offset of 0 means "absent".
// Text fields are fixed-width and zero-terminated within their width.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t IMAGE_HEADER_SIZE = 18;
inline constexpr size_t IMAGE_ID_SIZE = 256;   // 255 characters and a terminator

inline constexpr const char FOOTER_SIGNATURE[] = "KESTRALUME-XFILE.";
inline constexpr size_t FOOTER_SIGNATURE_SIZE = 18;   // 17 characters and a zero
inline constexpr uint32_t FOOTER_SIZE = 26;
inline constexpr uint32_t EXTENSION_AREA_SIZE = 495;
inline constexpr size_t NAME_FIELD_SIZE = 41;
inline constexpr size_t COMMENT_FIELD_SIZE = 81;
inline constexpr int COMMENT_LINES = 4;
inline constexpr uint32_t COLOR_CORRECTION_ENTRIES = 256;
inline constexpr uint32_t COLOR_CORRECTION_SIZE = 2048;
inline constexpr uint32_t DEVELOPER_TAG_SIZE = 10;

// Run-length packets: one header byte, then one repeated value (bit 7 set)
// or header + 1 literal values; 1 to 128 pixels a packet.
inline constexpr uint32_t RLE_MAX_PACKET = 128;
inline constexpr uint8_t RLE_RUN_BIT = 0x80;
inline constexpr uint8_t RLE_COUNT_BITS = 0x7F;   // the packet's pixel count less one
// Widest pixel a header can declare: (255 + 7) / 8 bytes.
inline constexpr uint32_t RLE_MAX_PIXEL_BYTES = 32;

inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
