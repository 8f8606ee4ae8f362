// What a fuzz input's trailer declares, read the way the programs read it,
// so that a target can refuse inputs whose declared work is past its bound
// before the job runs (the regression tests cover the full sizes).
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/status.h"
#include "lib/trailer.h"

// The postage stamp's declared size, 0 x 0 when the file has no format-2.0
// trailer, no stamp, or a size that cannot be read.  Leaves the stream
// anywhere.
inline PostageStamp declared_stamp(FILE* in, uint64_t size) {
    FileFooter footer;
    bool format_2 = false;
    ExtensionArea ext;
    PostageStamp stamp;
    if (read_file_footer(in, size, footer, &format_2) != Status::ok || !format_2 || footer.extension_offset == 0 ||
        read_extension_fields(in, footer.extension_offset, ext) != Status::ok || ext.postage_stamp_offset == 0 ||
        read_stamp_size(in, ext.postage_stamp_offset, stamp) != Status::ok)
        return PostageStamp{};
    return stamp;
}
