// A driver as gravod starts one (black board of the start size, no options,
// nothing recorded), reusing the board's memory from the last run so that a
// run does not pay for a fresh 1.5 MB board; and the bound on the boards
// that one input may ask for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gravo/blocks.h"
#include "gravo/wire.h"
#include "gravod/display_board.h"
#include "gravod/driver.h"

// The board pixels that the display calls and views of one input may ask
// for in all (a 20-byte call can ask for 16 Mi pixels, 48 MB cleared; a
// 6-byte view answers with the whole board): six boards of the start size.
// The driver's own tests cover the largest boards.
inline constexpr uint64_t FUZZ_BOARD_PIXELS = uint64_t{6} * BOARD_START_WIDTH * BOARD_START_HEIGHT;

inline void reset_driver(Driver& driver) {
    Board& b = driver.board;
    // the board is black still unless a call drew, resized or zoomed it
    // (each of which sets changed; nothing here clears it but this reset)
    const bool black = !driver.changed && b.width == BOARD_START_WIDTH && b.height == BOARD_START_HEIGHT &&
                       b.zoom_x == ZOOM_ONE && b.zoom_y == ZOOM_ONE;
    driver.options = DriverOptions{};
    driver.log = nullptr;
    driver.recorded.clear();
    driver.changed = false;
    if (black) return;
    b.width = BOARD_START_WIDTH;
    b.height = BOARD_START_HEIGHT;
    b.rgb.resize(size_t{BOARD_START_WIDTH} * BOARD_START_HEIGHT * 3);
    std::fill(b.rgb.begin(), b.rgb.end(), uint8_t{0});
    b.zoom_x = b.zoom_y = ZOOM_ONE;
}

// Whether the request frame (as peek_request cut it) may be answered within
// the board pixels still left to the input: false for a display call or a
// view whose board takes more; one that fits is taken from what is left.
inline bool within_board_budget(const uint8_t* frame, size_t size, const Board& board, uint64_t& left) {
    constexpr size_t call_head = 6 + 4;   // frame head, then the entry's offset and segment
    uint64_t pixels = 0;
    if (get_u16(frame + 4) == uint16_t(MessageKind::view)) {
        pixels = uint64_t{board.width} * board.height;
    } else {
        if (size < call_head || get_u16(frame + 4) != uint16_t(MessageKind::call)) return true;
        DecodedBlock block;
        if (decode_block(frame + call_head, size - call_head, block) != BlockCheck::ok ||
            block.code != GRAVO_OP_DISPLAY || block.values.size() < 4)
            return true;
        pixels = uint64_t{block.values[2]} * block.values[3];
    }
    if (pixels > left) return false;
    left -= pixels;
    return true;
}
