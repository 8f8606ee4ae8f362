// Board pixels: resizing, depth conversion, row writes and the zoomed view.
#include "gravod/display_board.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "lib/pixel_kind.h"

// Holds the board as packed RGB triples whatever depth its rows arrive in: write_board_row
// converts through pixel_rgb as it stores, and board_view samples the result into a new buffer, so
// zooming never alters the stored pixels. Pixel (x, y) starts at byte (y * width + x) * 3, so
// width, height and rgb must change together, as they do in resize_board.
Board new_board() {
    Board board;
    resize_board(board, BOARD_START_WIDTH, BOARD_START_HEIGHT);
    return board;
}

bool resize_board(Board& board, uint32_t width, uint32_t height) {
    // The product is taken in 64 bits; in 32 bits 65536 x 65536 would wrap to 0 and pass the
    // limit.
    if (width == 0 || height == 0 || uint64_t(width) * height > BOARD_MAX_PIXELS) return false;
    if (width == board.width && height == board.height) return true;   // every pixel stays
    std::vector<uint8_t> rgb;
    try {
        // Allocating before the board is touched leaves it intact when memory runs out.
        rgb.assign(size_t(width) * height * 3, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint32_t keep_width = std::min(width, board.width);
    const uint32_t keep_height = std::min(height, board.height);
    // Rows are copied singly because their offsets depend on the width: going from 1024 to 800
    // columns, row 1 moves from byte 3072 to 2400.
    for (uint32_t y = 0; y < keep_height; ++y)
        std::copy_n(board.rgb.begin() + std::ptrdiff_t(size_t(y) * board.width * 3), size_t(keep_width) * 3,
                    rgb.begin() + std::ptrdiff_t(size_t(y) * width * 3));
    board.rgb.swap(rgb);
    board.width = width;
    board.height = height;
    return true;
}

uint32_t depth_bytes(uint32_t depth) {
    switch (depth) {
        case 8:
            return 1;
        case 15:
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        default:
            return 0;
    }
}

void pixel_rgb(uint32_t depth, const uint8_t* pixel, uint8_t rgb[3]) {
    switch (depth) {
        case 8:
            rgb[0] = rgb[1] = rgb[2] = pixel[0];
            break;
        case 15:
        case 16: {
            const Rgb555 word = split_rgb555(get_le16(pixel));
            rgb[0] = widen5_to_8(word.red);
            rgb[1] = widen5_to_8(word.green);
            rgb[2] = widen5_to_8(word.blue);
            break;
        }
        case 24:
        case 32:
            rgb[0] = pixel[2];
            rgb[1] = pixel[1];
            rgb[2] = pixel[0];
            break;
        default:
            rgb[0] = rgb[1] = rgb[2] = 0;
            break;
    }
}

void write_board_row(Board& board, uint32_t column, uint32_t row, const uint8_t* pixels, uint32_t count,
                     uint32_t depth) {
    const uint32_t bytes = depth_bytes(depth);
    if (bytes == 0 || row >= board.height || column >= board.width) return;
    // The check above ensures column < width, so the subtraction cannot wrap. At column 1020 of
    // 1024, a count of 10 writes 4 pixels.
    const uint32_t n = std::min(count, board.width - column);
    uint8_t* out = board.rgb.data() + (size_t(row) * board.width + column) * 3;
    for (uint32_t i = 0; i < n; ++i, out += 3) pixel_rgb(depth, pixels + size_t(i) * bytes, out);
}

std::vector<uint8_t> board_view(const Board& board) {
    // Replacing 0 also keeps the divisions below from dividing by zero.
    const uint64_t zx = board.zoom_x == 0 || board.zoom_x > 0x7FFFFFFFu ? ZOOM_ONE : board.zoom_x;
    const uint64_t zy = board.zoom_y == 0 || board.zoom_y > 0x7FFFFFFFu ? ZOOM_ONE : board.zoom_y;
    std::vector<uint8_t> view(size_t(board.width) * board.height * 3, 0);
    if (board.rgb.size() < view.size()) return view;
    for (uint32_t y = 0; y < board.height; ++y) {
        // Works backwards from view to board: at zoom 131072 (2.0), view rows 4 and 5 both give
        // board row 2. Since by never falls as y grows, the first row past the board ends the loop
        // and the rest stays black.
        const uint64_t by = uint64_t(y) * ZOOM_ONE / zy;
        if (by >= board.height) break;
        const uint8_t* src_row = board.rgb.data() + size_t(by) * board.width * 3;
        uint8_t* out = view.data() + size_t(y) * board.width * 3;
        for (uint32_t x = 0; x < board.width; ++x, out += 3) {
            const uint64_t bx = uint64_t(x) * ZOOM_ONE / zx;
            if (bx >= board.width) break;
            std::copy_n(src_row + bx * 3, 3, out);
        }
    }
    return view;
}
