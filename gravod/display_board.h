// The simulated display board: its RGB pixels, the rows written to it in
// the pixel depths the driver takes, and the zoomed view shown on a terminal.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr uint32_t BOARD_START_WIDTH = 1024;
inline constexpr uint32_t BOARD_START_HEIGHT = 486;
// The largest board the driver sets up (4096 x 4096 pixels).
inline constexpr uint64_t BOARD_MAX_PIXELS = uint64_t(1) << 24;
inline constexpr uint32_t ZOOM_ONE = 65536;   // 16.16

struct Board {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;     // width * height pixels of red, green, blue, top row first
    uint32_t zoom_x = ZOOM_ONE;   // the factors of operation 274, 16.16
    uint32_t zoom_y = ZOOM_ONE;
};

// A black board of the start size.
Board new_board();

// Sets the board to width x height, keeping the pixels that still fit and
// filling new area with black.  false (the board unchanged) for a size of
// 0, one beyond BOARD_MAX_PIXELS, or no memory.
bool resize_board(Board& board, uint32_t width, uint32_t height);

// Bytes of one pixel of a depth the driver converts (8, 15, 16, 24, 32);
// 0 for any other depth.
uint32_t depth_bytes(uint32_t depth);

// One pixel of that depth as red, green, blue: 8 grey; 15 and 16 the 5-5-5
// word (blue low, bit 15 ignored), each channel c widened to (c << 3) | (c >> 2);
// 24 blue, green, red; 32 blue, green, red and an ignored fourth byte.
void pixel_rgb(uint32_t depth, const uint8_t* pixel, uint8_t rgb[3]);

// Writes count pixels of the depth at column, row; what falls outside the
// board is left out.
void write_board_row(Board& board, uint32_t column, uint32_t row, const uint8_t* pixels, uint32_t count,
                     uint32_t depth);

// The view of the board under its zoom: width x height RGB pixels where
// view pixel (x, y) shows board pixel (x / zoom_x, y / zoom_y), black beyond
// the board.  A zoom factor of 0 or above 2^31 (negative) counts as 1.
std::vector<uint8_t> board_view(const Board& board);
