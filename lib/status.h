// Every outcome the library reports: one status value per failure or
// warning, and the one function that turns a status into its message text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Status : uint8_t {
    ok = 0,
    // reading and writing
    short_data,             // the file ends (or a read falls short) where data must be
    packet_overruns_line,   // a packet would run past the end of the scan line
    no_pixel_size,          // packets of 0-byte pixels can never fill a line
    write_failed,
    no_memory,
    unsupported_pixel,   // a pixel size or image type the operation cannot handle
    // the header
    size_mismatch,   // old-format uncompressed file of the wrong size (detail: expected size)
    // packets
    counting_rle,   // a run packet's value is cut short
    counting_raw,   // a raw packet's values are cut short
    // the trailer
    footer_seek,
    extension_seek,          // detail: the offset
    color_correction_seek,   // detail: the offset
    color_correction_memory,
    stamp_seek,        // detail: the offset
    scan_table_seek,   // detail: the offset
    scan_table_memory,
    developer_seek,   // detail: the offset
    developer_memory,
    // postage stamps
    stamp_row_buffer,
    stamp_rle_data,
    stamp_unknown_type,
    // pictures (picture_reader.h, picture_writer.h, picture_fields.h)
    cannot_open,             // the file cannot be opened for reading
    not_a_picture,           // an image type that holds no readable pixels (detail: the type)
    bad_color_map,           // a mapped picture without a usable colour map
    interleaved,             // interleaved scan lines (descriptor bits 6-7)
    spool_failed,            // a temporary file could not be made or written
    all_rows_read,           // a row asked for after the last one
    too_many_rows,           // a row given after the last one
    too_few_rows,            // the picture was finished before its last row
    too_large_for_trailer,   // an offset of the trailer would pass 4 GiB
    bad_fields,              // a serialized field record that is malformed
    developer_too_large,     // developer blocks past the reader's limit, left out (detail: bytes)
    scan_table_ignored,      // a scan-line table that does not match the image data
    trailer_outside,         // a trailer section lies outside the file, left out (detail: the offset)
};

// The message of a status, exactly as the programs print it, without its
// line end.  detail fills the messages that name a value (an offset, a size);
// size_mismatch gives its two lines separated by '\n'.
std::string status_message(Status status, uint64_t detail = 0);

// A warning a reader reported and carried on after.
struct Notice {
    Status status = Status::ok;
    uint64_t detail = 0;
};
using Notices = std::vector<Notice>;
