// Warnings from library statuses.
#include "qlxinfo/warnings.h"

// Turns a library status into a warning made of a fixed key and one line of text. status_warning
// gets the message from status_message, joins its lines and pairs it with the key from status_key.
// Each key is spelled like its enumerator, but as a separate literal, so renaming an enumerator
// leaves the key that is printed unchanged.
const char* status_key(Status status) {
    switch (status) {
        case Status::ok:
            return "ok";
        case Status::short_data:
            return "short_data";
        case Status::packet_overruns_line:
            return "packet_overruns_line";
        case Status::no_pixel_size:
            return "no_pixel_size";
        case Status::write_failed:
            return "write_failed";
        case Status::no_memory:
            return "no_memory";
        case Status::unsupported_pixel:
            return "unsupported_pixel";
        case Status::size_mismatch:
            return "size_mismatch";
        case Status::counting_rle:
            return "counting_rle";
        case Status::counting_raw:
            return "counting_raw";
        case Status::footer_seek:
            return "footer_seek";
        case Status::extension_seek:
            return "extension_seek";
        case Status::color_correction_seek:
            return "color_correction_seek";
        case Status::color_correction_memory:
            return "color_correction_memory";
        case Status::stamp_seek:
            return "stamp_seek";
        case Status::scan_table_seek:
            return "scan_table_seek";
        case Status::scan_table_memory:
            return "scan_table_memory";
        case Status::developer_seek:
            return "developer_seek";
        case Status::developer_memory:
            return "developer_memory";
        case Status::stamp_row_buffer:
            return "stamp_row_buffer";
        case Status::stamp_rle_data:
            return "stamp_rle_data";
        case Status::stamp_unknown_type:
            return "stamp_unknown_type";
        case Status::cannot_open:
            return "cannot_open";
        case Status::not_a_picture:
            return "not_a_picture";
        case Status::bad_color_map:
            return "bad_color_map";
        case Status::interleaved:
            return "interleaved";
        case Status::spool_failed:
            return "spool_failed";
        case Status::all_rows_read:
            return "all_rows_read";
        case Status::too_many_rows:
            return "too_many_rows";
        case Status::too_few_rows:
            return "too_few_rows";
        case Status::too_large_for_trailer:
            return "too_large_for_trailer";
        case Status::bad_fields:
            return "bad_fields";
        case Status::developer_too_large:
            return "developer_too_large";
        case Status::scan_table_ignored:
            return "scan_table_ignored";
        case Status::trailer_outside:
            return "trailer_outside";
    }
    // A status value with no case still gets a key, so status_warning never builds its key string
    // from a null pointer.
    return "unknown";
}

// Every status is converted, Status::ok included, so whether there is anything to warn about is
// for the caller to decide. The detail is only passed on to status_message.
Warning status_warning(Status status, uint64_t detail) {
    const std::string message = status_message(status, detail);
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            text += message[i];
        } else if (i + 1 < message.size() && message[i + 1] != ' ') {
            // "one\ntwo" becomes "one two", and "one\n  two" keeps just its own two spaces. A line
            // end that closes the message is dropped, because the size test fails there and no
            // trailing space is left.
            text += ' ';   // a line end becomes a space unless spaces follow it
        }
    }
    // Both members of Warning are strings of their own, so the result does not depend on the local
    // message.
    return {status_key(status), text};
}
