// libFuzzer target: the editor's rewrite of an arbitrary file as -noprompt
// does it (trailer reading, image data length, developer blocks, scan-line
// table, stamp copy or creation, new trailer), with options from the first byte.
#include <cstdint>
#include <cstdio>

#include "qlxedit/edit_options.h"
#include "fuzz/fuzz_file.h"
#include "lib/image_file.h"
#include "qlxedit/rewrite_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    EditOptions options;
    options.nostamp = data[0] & 1;
    options.nodev = data[0] & 2;
    options.nocolor = data[0] & 4;
    options.noscan = data[0] & 8;
    options.noextend = data[0] & 16;
    FILE* in = fuzz_file(data + 1, size - 1);
    if (!in) return 0;
    FILE* out = std::fopen("/dev/null", "wb");
    if (out) {
        ImageFileInfo input;
        read_image_header(in, input);
        bool format_2 = false;
        bool readable = read_file_footer(in, size - 1, input.footer, &format_2) == Status::ok;
        if (readable && format_2) {
            Notices notices;
            if (input.footer.extension_offset && read_extension_area(in, input, notices) != Status::ok)
                readable = false;
            if (input.footer.developer_offset && read_developer_directory(in, input) != Status::ok) readable = false;
        }
        // keep each run short
        if (readable && uint64_t(input.header.width) * input.header.height <= (uint64_t(1) << 20)) {
            ImageFileInfo edited = input;
            rewrite_file(in, out, input, edited, format_2, uint32_t(size - 1), options);
        }
        std::fclose(out);
    }
    std::fclose(in);
    return 0;
}
