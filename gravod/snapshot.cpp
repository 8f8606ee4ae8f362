// PNG snapshots of the board, written with libpng.
#include "gravod/snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "apps/output_file.h"
#include "platform/escape.h"

// Encodes the board as an RGB PNG and saves it under a name the client chose. save_snapshot checks
// the name, creates the output and commits it only after write_board_png has encoded the whole
// picture. Each failure comes back as a report, so the driver keeps running.
bool write_board_png(FILE* out, const Board& board) {
    // Three bytes belong to each pixel, so a 4 x 2 board needs 24. Widening to size_t first keeps
    // the product from wrapping at 32 bits.
    if (board.width == 0 || board.height == 0 || board.rgb.size() < size_t(board.width) * board.height * 3)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by a jump back here; nothing between owns memory
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, board.width, board.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < board.height; ++y) png_write_row(png, board.rgb.data() + size_t(y) * board.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

SnapshotReport save_snapshot(const std::string& name, const Board& board) {
    // C file calls would end the name at a zero byte and use a different, shorter one.
    if (name.empty() || name.find('\0') != std::string::npos) return {SnapshotFailure::no_name, {}};
    OutputFile out;
    if (output_create(out, name) != OutputFailure::ok)
        return {SnapshotFailure::uncreatable, {shown_name(name), std::strerror(errno)}};
    FILE* stream = output_stream(out);
    if (stream == nullptr || !write_board_png(stream, board) || output_commit(out) != OutputFailure::ok)
        return {SnapshotFailure::unwritable, {shown_name(name)}};
    return {};
}
