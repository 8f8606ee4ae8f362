// The message table: the text of every status the library reports.
#include "lib/status.h"

#include <cstdio>

// Returns either a fixed text or one formatted around detail. What detail means depends on the
// status: a file offset, a byte count or an image type; the fixed texts ignore it.
std::string status_message(Status status, uint64_t detail) {
    // Shared by the formatted cases. snprintf is given its size, so a longer text would be cut at
    // 159 characters instead of running over.
    char text[160];
    // Converted once to the type that the %lu and %08lx formats below expect; a mismatch there
    // would be undefined behaviour.
    const unsigned long value = (unsigned long)detail;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a status added without a text.
    switch (status) {
        case Status::ok:
            return "";
        // create_postage_stamp also gives this status for a failed seek or fstat, so it does not
        // prove that the file was too short.
        case Status::short_data:
            return "Data ends early.";
        // Comes from read_spans when cross_lines is off and a header announces more pixels than
        // the line has left, for example 100 with 60 to go.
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
            // Here detail is the expected size in bytes, printed as a signed number on the second
            // line of a two-line message.
            std::snprintf(text, sizeof text, "Image File Format Error.\n  Uncompressed File Size Should Be %ld Bytes",
                          long(detail));
            // The array is copied into the returned string, so nothing refers to the local buffer
            // afterwards.
            return text;
        case Status::counting_rle:
            return "Error counting RLE data.";
        case Status::counting_raw:
            return "Error counting raw data.";
        case Status::footer_seek:
            return "Error seeking to end of file for possible extension data.";
        case Status::extension_seek:
            // Offsets are padded to eight hex digits: 4660 prints as 0x00001234. The width is a
            // minimum, so a larger offset takes more digits and is not cut.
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
        // During stamp creation this means the buffer for one scan line; failing to get the
        // stamp's own buffer is reported as no_memory.
        case Status::stamp_row_buffer:
            return "Unable to create row buffer.";
        // create_postage_stamp turns every failure of a packed line into this status, so an
        // overrunning packet and data that ends early read the same here.
        case Status::stamp_rle_data:
            return "Error reading RLE data during stamp creation.";
        case Status::stamp_unknown_type:
            return "Unknown Image Type.";
        case Status::cannot_open:
            return "Cannot open the file.";
        case Status::not_a_picture:
            // Here detail is the image type number, printed in decimal.
            std::snprintf(text, sizeof text, "Image type %lu holds no readable picture.", value);
            return text;
        case Status::bad_color_map:
            return "The colour map is missing or of an unusable entry size.";
        case Status::interleaved:
            return "Interleaved scan lines are not supported.";
        case Status::spool_failed:
            return "Cannot write a temporary file.";
        case Status::all_rows_read:
            return "Every row has been read.";
        case Status::too_many_rows:
            return "More rows than the picture's height.";
        case Status::too_few_rows:
            return "Fewer rows than the picture's height.";
        case Status::too_large_for_trailer:
            return "The picture is too large for the extension area's offsets.";
        case Status::bad_fields:
            return "The field record is malformed.";
        case Status::developer_too_large:
            // Here detail is a byte count, not an offset.
            std::snprintf(text, sizeof text, "Developer data of %lu bytes left out.", value);
            return text;
        case Status::scan_table_ignored:
            return "The scan-line table does not match the image data; it is not used.";
        case Status::trailer_outside:
            std::snprintf(text, sizeof text, "A trailer section at offset 0x%08lx lies outside the file.", value);
            return text;
    }
    // Reached when the value matches none of the cases, such as an out-of-range number cast to
    // Status; it also gives the function a result on that path.
    return "Unknown error.";
}
