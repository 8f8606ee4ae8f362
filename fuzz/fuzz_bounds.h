// What a fuzz input's trailer declares, read the way the programs read it,
// so that a target can refuse inputs whose declared work is past its bound
// before the job runs (the regression tests cover the full sizes).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/field_io.h"
#include "lib/status.h"
#include "lib/trailer.h"

struct DeclaredTrailer {
    uint16_t developer_tags = 0;   // the directory's count, 0 when it is not inside the file
    PostageStamp stamp;            // the stamp's size, 0 x 0 when there is none or it cannot be read
};

// Reads the footer once and what it leads to; all zeros for a file without
// a format-2.0 trailer.  Leaves the stream anywhere.
inline DeclaredTrailer declared_trailer(FILE* in, uint64_t size) {
    DeclaredTrailer d;
    FileFooter footer;
    bool format_2 = false;
    if (read_file_footer(in, size, footer, &format_2) != Status::ok || !format_2) return d;
    const uint64_t at = footer.developer_offset;
    if (at != 0 && at + 2 <= size && std::fseek(in, long(at), SEEK_SET) == 0) d.developer_tags = read_u16(in);
    ExtensionArea ext;
    if (footer.extension_offset == 0 || read_extension_fields(in, footer.extension_offset, ext) != Status::ok ||
        ext.postage_stamp_offset == 0 || read_stamp_size(in, ext.postage_stamp_offset, d.stamp) != Status::ok)
        d.stamp = PostageStamp{};
    return d;
}
