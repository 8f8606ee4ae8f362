// Half-block drawing of RGB pictures in a terminal.
#include "apps/terminal_image.h"

#include <sys/ioctl.h>
#include <unistd.h>

void draw_rgb_image(FILE* out, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t max_columns,
                    uint32_t max_lines) {
    // The size_t cast widens the product before it is multiplied; a buffer too short for the
    // picture draws nothing.
    if (width == 0 || height == 0 || rgb.size() < size_t(width) * height * 3) return;
    if (max_columns == 0) max_columns = 1;
    if (max_lines == 0) max_lines = 1;
    // one scale for both axes, so the picture keeps its shape
    uint64_t cols = width, rows = height;
    if (cols > max_columns || rows > 2ull * max_lines) {
        // The smaller factor fits both axes. For 200 x 100 pixels in 80 columns and 24 lines, sx
        // is 0.4 and sy 0.48, so 80 x 40 pixels are drawn on 20 lines.
        const double sx = double(max_columns) / width, sy = double(2ull * max_lines) / height;
        const double s = sx < sy ? sx : sy;
        cols = uint64_t(width * s);
        rows = uint64_t(height * s);
        // Truncation can bring the short side of a long, thin picture to 0, which would draw
        // nothing.
        if (cols == 0) cols = 1;
        if (rows == 0) rows = 1;
    }
    auto pixel = [&](uint64_t x, uint64_t y) {
        // Because x is below cols and y below rows, the source position stays inside the picture.
        const uint64_t sx = x * width / cols, sy = y * height / rows;
        return rgb.data() + (sy * width + sx) * 3;
    };
    for (uint64_t y = 0; y < rows; y += 2) {
        for (uint64_t x = 0; x < cols; ++x) {
            const uint8_t* top = pixel(x, y);
            if (y + 1 < rows) {
                const uint8_t* bottom = pixel(x, y + 1);
                // The foreground colours the upper half block, and the background shows through as
                // the lower pixel.
                std::fprintf(out, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um\xe2\x96\x80", top[0], top[1], top[2],
                             bottom[0], bottom[1], bottom[2]);
            } else {
                // An odd last row has no pixel below it, so the terminal's own background is
                // restored there.
                std::fprintf(out, "\x1b[38;2;%u;%u;%um\x1b[49m\xe2\x96\x80", top[0], top[1], top[2]);
            }
        }
        std::fputs("\x1b[0m\n", out);
    }
}

void terminal_size(int fd, uint32_t& columns, uint32_t& lines) {
    columns = 80;
    lines = 24;
    struct winsize ws {};
    // A size reported as zero leaves the defaults in place.
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        lines = ws.ws_row;
    }
}
