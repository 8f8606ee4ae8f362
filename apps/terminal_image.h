// Drawing a small RGB picture in a terminal: 24-bit colour escape codes and
// upper half-block characters, two picture rows per text line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// rgb holds width * height pixels of red, green, blue, the top row first.
// The picture is scaled down (nearest pixel) to fit max_columns x
// (2 * max_lines) pixels when it is larger; it is never scaled up.  Each text
// line ends with the colour reset and a line end.
void draw_rgb_image(FILE* out, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t max_columns,
                    uint32_t max_lines);

// The terminal's size in columns and lines; 80 x 24 when it cannot be asked.
void terminal_size(int fd, uint32_t& columns, uint32_t& lines);
