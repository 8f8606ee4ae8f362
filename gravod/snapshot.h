// Saving the board as a PNG file (8-bit RGB, one pixel per board pixel).
#pragma once

#include <cstdio>
#include <string>

#include "gravod/display_board.h"

// Encodes the board's pixels as PNG into an open stream; false when
// libpng fails (a write failure included).
bool write_board_png(FILE* out, const Board& board);

// Writes the PNG file under name, complete or not at all; empty on
// success, else the problem as a sentence.
std::string save_snapshot(const std::string& name, const Board& board);
