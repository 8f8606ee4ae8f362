// The terminal view of the board.
#include "gravod/view.h"

#include "apps/terminal_image.h"

void draw_board(FILE* out, const Board& board, int terminal_fd) {
    uint32_t columns = 0, lines = 0;
    terminal_size(terminal_fd, columns, lines);
    std::fprintf(out, "GRAVO board %u x %u, zoom %g x %g\n", board.width, board.height, double(board.zoom_x) / ZOOM_ONE,
                 double(board.zoom_y) / ZOOM_ONE);
    // the title and the prompt after the picture keep their lines
    draw_rgb_image(out, board_view(board), board.width, board.height, columns, lines > 3 ? lines - 2 : 1);
    std::fflush(out);
}

void redraw_board(FILE* out, const Board& board, int terminal_fd) {
    std::fputs("\x1b[H", out);
    draw_board(out, board, terminal_fd);
    std::fputs("\x1b[J", out);
    std::fflush(out);
}
