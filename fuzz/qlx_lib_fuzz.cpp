// Fuzz target: every reader of the image file library over arbitrary bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "fuzz/fuzz_file.h"
#include "lib/image_file.h"
#include "lib/packets.h"
#include "lib/scan_lines.h"
#include "lib/trailer.h"

// Puts the input in a memory file and takes the library's readers over it in turn: header, footer
// with the areas it points to, run-length count, line reader. The header read first gives the
// later steps their width, height, pixel size and image data offset, and the last two steps seek
// there themselves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz_file(data, size);
    if (!f) return 0;
    ImageFileInfo info;
    read_image_header(f, info);
    const ImageHeader h = info.header;
    bool format_2 = false;
    if (read_file_footer(f, size, info.footer, &format_2) == Status::ok && format_2) {
        Notices notices;
        if (info.footer.extension_offset) read_extension_area(f, info, notices);
        if (info.footer.developer_offset) read_developer_directory(f, info);
    }
    if (seek_within_file(f, image_data_offset(h)) == 0) {
        uint64_t bytes = 0;
        rle_count_bytes(f, h.width, h.height > 64 ? 64 : h.height, bytes_per_pixel(h), &bytes);
    }
    // The line reader with both packet rules.
    for (bool cross : {false, true}) {
        if (seek_within_file(f, image_data_offset(h)) != 0) break;
        ScanOptions o = scan_options_for(h, cross ? MissingBytes::fill : MissingBytes::fail, 0xFF);
        o.cross_lines = cross;
        ScanReader reader;
        scan_reader_start(reader, f, bytes_per_pixel(h), o);
        // lines of at most 1024 pixels keep each run short
        const uint32_t pixels = h.width < 1024 ? h.width : 1024;
        // A width of 5000 gives a line of 1024 pixels; a width of 0 gives an empty buffer, and the
        // loop below reads nothing.
        std::vector<uint8_t> line(size_t(pixels) * reader.bpp);
        // A failed line ends this pass only, so the other packet rule still gets its turn.
        for (int y = 0; y < 4 && !line.empty(); ++y)
            if (read_line(reader, line.data(), pixels) != Status::ok) break;
    }
    std::fclose(f);
    return 0;
}
