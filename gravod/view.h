// Drawing the board on a terminal: the zoomed view, scaled down to fit.
#pragma once

#include <cstdio>

#include "gravod/display_board.h"

// Writes a title line and the board's view in 24-bit colour half-blocks,
// fitted to the size of the terminal on terminal_fd.
void draw_board(FILE* out, const Board& board, int terminal_fd);

// The same from the top left corner of the screen, clearing what is left
// below: the foreground driver's redraw.
void redraw_board(FILE* out, const Board& board, int terminal_fd);
