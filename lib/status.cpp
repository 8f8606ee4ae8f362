// The message table: the text of every status the library reports.
#include "lib/status.h"

#include <cstdio>

std::string status_message(Status status, uint64_t detail) {
    char text[160];
    const unsigned long value = (unsigned long)detail;
    switch (status) {
        case Status::ok:
            return "";
        case Status::short_data:
            return "Data ends early.";
        case Status::packet_overruns_line:
            return "A run-length packet runs past the end of its scan line.";
        case Status::no_pixel_size:
            return "Pixels of no bytes cannot be read.";
        case Status::write_failed:
            return "Error writing output file.";
        case Status::no_memory:
            return "Out of memory.";
        case Status::unsupported_pixel:
            return "Unsupported pixel size.";
        case Status::size_mismatch:
            std::snprintf(text, sizeof text, "Image File Format Error.\n  Uncompressed File Size Should Be %ld Bytes",
                          long(detail));
            return text;
        case Status::counting_rle:
            return "Error counting RLE data.";
        case Status::counting_raw:
            return "Error counting raw data.";
        case Status::footer_seek:
            return "Error seeking to end of file for possible extension data.";
        case Status::extension_seek:
            std::snprintf(text, sizeof text, "Error seeking to Extended QLX Area, offset = 0x%08lx", value);
            return text;
        case Status::color_correction_seek:
            std::snprintf(text, sizeof text, "Error seeking to Color Correction Table, offset = 0x%08lx", value);
            return text;
        case Status::color_correction_memory:
            return "Unable to allocate Color Correction Table.";
        case Status::stamp_seek:
            std::snprintf(text, sizeof text, "Error seeking to Postage Stamp, offset = 0x%08lx", value);
            return text;
        case Status::scan_table_seek:
            std::snprintf(text, sizeof text, "Error seeking to Scan Line Table, offset = 0x%08lx", value);
            return text;
        case Status::scan_table_memory:
            return "Unable to allocate Scan Line Table.";
        case Status::developer_seek:
            std::snprintf(text, sizeof text, "Error seeking to Developer Area at offset 0x%08lx", value);
            return text;
        case Status::developer_memory:
            return "Unable to allocate developer directory.";
        case Status::stamp_row_buffer:
            return "Unable to create row buffer.";
        case Status::stamp_rle_data:
            return "Error reading RLE data during stamp creation.";
        case Status::stamp_unknown_type:
            return "Unknown Image Type.";
    }
    return "Unknown error.";
}
