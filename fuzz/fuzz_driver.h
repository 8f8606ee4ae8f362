// A driver as gravod starts one (black board of the start size, no options,
// nothing recorded), reusing the board's memory from the last run so that a
// run does not pay for a fresh 1.5 MB board.
#pragma once

#include <algorithm>

#include "gravod/display_board.h"
#include "gravod/driver.h"

inline void reset_driver(Driver& driver) {
    driver.options = DriverOptions{};
    driver.log = nullptr;
    driver.recorded.clear();
    driver.changed = false;
    Board& b = driver.board;
    b.width = BOARD_START_WIDTH;
    b.height = BOARD_START_HEIGHT;
    b.rgb.resize(size_t{BOARD_START_WIDTH} * BOARD_START_HEIGHT * 3);
    std::fill(b.rgb.begin(), b.rgb.end(), uint8_t{0});
    b.zoom_x = b.zoom_y = ZOOM_ONE;
}
