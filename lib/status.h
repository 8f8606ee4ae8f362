// Every outcome the library reports: one status value per failure or
// warning, and the one function that turns a status into its message text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every status, X(name, message), once: the enum's values, their messages
// and the names qlxinfo shows as keys are all made from this list.  A
// message is exactly as the programs print it, without its line end; a
// "%08lx" or "%lu" in it takes the status's detail (an offset, a size), and
// size_mismatch gives its two lines separated by '\n'.
#define QLX_STATUS_LIST(X)                                                                      \
    X(ok, "")                                                                                   \
    /* -- reading and writing -- */                                                             \
    /* the file ends (or a read falls short) where data must be */                              \
    X(short_data, "Data ends early.")                                                           \
    /* a packet would run past the end of the scan line */                                      \
    X(packet_overruns_line, "A run-length packet runs past the end of its scan line.")          \
    /* packets of 0-byte pixels can never fill a line */                                        \
    X(no_pixel_size, "Pixels of no bytes cannot be read.")                                      \
    X(write_failed, "Error writing output file.")                                               \
    X(no_memory, "Out of memory.")                                                              \
    /* a pixel size or image type the operation cannot handle */                                \
    X(unsupported_pixel, "Unsupported pixel size.")                                             \
    /* -- the header -- */                                                                      \
    /* old-format uncompressed file of the wrong size (detail: expected size) */                \
    X(size_mismatch, "Image File Format Error.\n  Uncompressed File Size Should Be %lu Bytes")  \
    /* -- packets -- */                                                                         \
    /* a run packet's value is cut short */                                                     \
    X(counting_rle, "Error counting RLE data.")                                                 \
    /* a raw packet's values are cut short */                                                   \
    X(counting_raw, "Error counting raw data.")                                                 \
    /* -- the trailer -- */                                                                     \
    X(footer_seek, "Error seeking to end of file for possible extension data.")                 \
    /* detail: the offset */                                                                    \
    X(extension_seek, "Error seeking to Extended QLX Area, offset = 0x%08lx")                   \
    /* detail: the offset */                                                                    \
    X(color_correction_seek, "Error seeking to Color Correction Table, offset = 0x%08lx")       \
    X(color_correction_memory, "Unable to allocate Color Correction Table.")                    \
    /* detail: the offset */                                                                    \
    X(stamp_seek, "Error seeking to Postage Stamp, offset = 0x%08lx")                           \
    /* detail: the offset */                                                                    \
    X(scan_table_seek, "Error seeking to Scan Line Table, offset = 0x%08lx")                    \
    X(scan_table_memory, "Unable to allocate Scan Line Table.")                                 \
    /* detail: the offset */                                                                    \
    X(developer_seek, "Error seeking to Developer Area at offset 0x%08lx")                      \
    X(developer_memory, "Unable to allocate developer directory.")                              \
    /* -- postage stamps -- */                                                                  \
    X(stamp_row_buffer, "Unable to create row buffer.")                                         \
    X(stamp_rle_data, "Error reading RLE data during stamp creation.")                          \
    X(stamp_unknown_type, "Unknown Image Type.")                                                \
    /* -- pictures (picture_reader.h, picture_writer.h, picture_fields.h) -- */                 \
    /* the file cannot be opened for reading */                                                 \
    X(cannot_open, "Cannot open the file.")                                                     \
    /* an image type that holds no readable pixels (detail: the type) */                        \
    X(not_a_picture, "Image type %lu holds no readable picture.")                               \
    /* a mapped picture without a usable colour map */                                          \
    X(bad_color_map, "The colour map is missing or of an unusable entry size.")                 \
    /* interleaved scan lines (descriptor bits 6-7) */                                          \
    X(interleaved, "Interleaved scan lines are not supported.")                                 \
    /* a temporary file could not be made or written */                                         \
    X(spool_failed, "Cannot write a temporary file.")                                           \
    /* a row asked for after the last one */                                                    \
    X(all_rows_read, "Every row has been read.")                                                \
    /* a row given after the last one */                                                        \
    X(too_many_rows, "More rows than the picture's height.")                                    \
    /* the picture was finished before its last row */                                          \
    X(too_few_rows, "Fewer rows than the picture's height.")                                    \
    /* an offset of the trailer would pass 4 GiB */                                             \
    X(too_large_for_trailer, "The picture is too large for the extension area's offsets.")      \
    /* a serialized field record that is malformed */                                           \
    X(bad_fields, "The field record is malformed.")                                             \
    /* developer blocks past the reader's limit, left out (detail: bytes) */                    \
    X(developer_too_large, "Developer data of %lu bytes left out.")                             \
    /* a scan-line table that does not match the image data */                                  \
    X(scan_table_ignored, "The scan-line table does not match the image data; it is not used.") \
    /* a trailer section lies outside the file, left out (detail: the offset) */                \
    X(trailer_outside, "A trailer section at offset 0x%08lx lies outside the file.")

#define QLX_STATUS_NAME(name, message) name,
enum class Status : uint8_t { QLX_STATUS_LIST(QLX_STATUS_NAME) };
#undef QLX_STATUS_NAME

// The message of a status, with detail put in where the message names a
// value; "Unknown error." for a value outside the list.
std::string status_message(Status status, uint64_t detail = 0);

// A warning a reader reported and carried on after.
struct Notice {
    Status status = Status::ok;
    uint64_t detail = 0;
};
using Notices = std::vector<Notice>;
