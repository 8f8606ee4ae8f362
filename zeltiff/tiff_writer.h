// A small TIFF writer: reserved file space, out-of-line data and strips
// written at once, directories kept in memory until the file is closed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zeltiff/tiff_failure.h"

inline constexpr uint16_t TIFF_ORDER_II = 0x4949;   // least significant byte first
inline constexpr uint16_t TIFF_ORDER_MM = 0x4D4D;   // most significant byte first
inline constexpr uint16_t TIFF_VERSION = 42;
inline constexpr int TIFF_DIRECTORY_SLOTS = 32;
inline constexpr uint32_t TIFF_MAX_DATA_COUNT = 32767;

inline constexpr uint16_t TIFF_BYTE = 1;
inline constexpr uint16_t TIFF_ASCII = 2;
inline constexpr uint16_t TIFF_SHORT = 3;
inline constexpr uint16_t TIFF_LONG = 4;
inline constexpr uint16_t TIFF_RATIONAL = 5;

// Bytes per element of a field type; 0 for a type the writer does not know.
uint32_t tiff_type_size(uint16_t type);

// One directory entry.  value holds the four bytes of the entry's value
// field exactly as they go to the file (already in the file's byte order).
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> value{};
};

struct TiffDirectory {
    uint32_t offset = 0;   // reserved for the directory when it was created
    uint16_t capacity = 0;
    uint16_t count = 0;
    std::unique_ptr<TiffEntry[]> entries;   // in the order they were added
};

struct TiffFile {
    int descriptor = -1;
    bool writing = false;     // a directory exists: closing writes the file
    uint32_t next_free = 8;   // next unreserved file offset
    TiffDirectory* last_directory = nullptr;
    uint16_t last_tag = 0;
    int32_t last_index = -1;
    uint16_t byte_order = TIFF_ORDER_II;
    uint16_t version = TIFF_VERSION;
    uint32_t first_directory_offset = 0;
    std::array<std::unique_ptr<TiffDirectory>, TIFF_DIRECTORY_SLOTS> directories;
    bool write_failed = false;   // some write fell short
};

// A new record for the open descriptor; none when memory runs out or the
// byte order is neither TIFF_ORDER_II nor TIFF_ORDER_MM.  Writes nothing.
std::unique_ptr<TiffFile> tiff_create(int descriptor, uint16_t byte_order);

// A directory of capacity entries in the first free slot, its space
// reserved; none when all slots are used or memory runs out.
TiffDirectory* tiff_new_directory(TiffFile& file, uint16_t capacity);

// Adds the entry, or replaces the count and value of the entry with this
// tag (its type stays).  value is one element of the type.  write_failed
// when the directory is not the file's or is full.
TiffFailure tiff_set_entry(TiffFile& file, TiffDirectory* directory, uint16_t tag, uint16_t type, uint32_t count,
                           uint32_t value);

// Stores count elements of type from data (native uint16_t for SHORT,
// uint32_t for LONG, pairs of uint32_t for RATIONAL, bytes otherwise) as the
// entry's data: in the value field when it fits, otherwise written out of
// line at once.  Returns count, or 0 on failure.
uint32_t tiff_write_entry_data(TiffFile& file, TiffDirectory* directory, uint16_t tag, uint16_t type, uint32_t count,
                               const void* data);

// Appends length bytes of strip data; a call with a new (directory, tag,
// index) key starts a strip and records its offset as element index of the
// LONG entry tag.  Returns the bytes written, or 0.
uint32_t tiff_append_strip(TiffFile& file, TiffDirectory* directory, uint16_t tag, int32_t index, const uint8_t* data,
                           uint32_t length);

// Writes the header and the directories, releases everything and closes the
// descriptor when asked.  write_failed when a write of this file fell short.
TiffFailure tiff_close(std::unique_ptr<TiffFile> file, bool close_descriptor);

// Writes n bytes at offset through the file's descriptor (the reversing pass
// rewrites strip rows this way).  Returns the bytes written.
uint32_t tiff_write_at(TiffFile& file, uint32_t offset, const uint8_t* data, uint32_t n);

// The end of the space reserved so far: after the strip, its end.
inline uint32_t tiff_reserved_end(const TiffFile& file) { return file.next_free; }
