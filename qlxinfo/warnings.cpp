// Warnings from library statuses.
#include "qlxinfo/warnings.h"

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
    }
    return "unknown";
}

Warning status_warning(Status status, uint64_t detail) {
    const std::string message = status_message(status, detail);
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            text += message[i];
        } else if (i + 1 < message.size() && message[i + 1] != ' ') {
            text += ' ';   // a line end becomes a space unless spaces follow it
        }
    }
    return {status_key(status), text};
}
