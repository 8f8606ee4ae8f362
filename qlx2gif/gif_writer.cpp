// Writing the GIF of a prepared picture: its place on the logical screen,
// the output file, and the file's blocks over the picture's rows.
#include "qlx2gif/gif_writer.h"

#include <sys/stat.h>

#include <algorithm>

#include "apps/output_file.h"
#include "apps/stream_buffer.h"
#include "qlx2gif/gif_file.h"

namespace {

// The image's place and the logical screen: the screen given (both sizes
// non-zero) or the image's own size, grown to hold the image at its origin.
// An image that would reach past the largest screen is moved in to its edge.
void place_on_screen(GifLayout& layout, const ImageHeader& h, uint16_t swidth, uint16_t sheight) {
    const bool screen_given = swidth != 0 && sheight != 0;
    layout.width = h.width;
    layout.height = h.height;
    layout.left = uint16_t(std::min<uint32_t>(h.x_origin, 65535u - h.width));
    layout.top = uint16_t(std::min<uint32_t>(h.y_origin, 65535u - h.height));
    layout.screen_width =
        uint16_t(std::max<uint32_t>(screen_given ? swidth : h.width, uint32_t(layout.left) + h.width));
    layout.screen_height =
        uint16_t(std::max<uint32_t>(screen_given ? sheight : h.height, uint32_t(layout.top) + h.height));
}

// Whether output_name can take the new file: not the input itself.
bool output_allowed(const std::string& output_name, FILE* in) {
    struct stat input_stat {};
    return fstat(fileno(in), &input_stat) != 0 || !names_file(output_name, input_stat);
}

}   // namespace

GifFailure write_gif(GifInput& input, const std::string& output_name, uint16_t swidth, uint16_t sheight, bool dither) {
    if (!output_allowed(output_name, input.in)) return GifFailure::cannot_create;
    OutputFile out;
    if (output_create(out, output_name) != OutputFailure::ok) return GifFailure::cannot_create;
    FILE* stream = output_stream(out, STREAM_BUFFER_SIZE);
    if (stream == nullptr) return GifFailure::cannot_create;

    GifLayout layout;
    layout.table_bits = color_table_bits(input.reduced ? 256 : input.colors);
    layout.palette = input.palette;
    place_on_screen(layout, input.header, swidth, sheight);

    // An output left uncommitted discards itself.
    QlxRows rows;
    if (const GifFailure f = qlx_rows_start(rows, input, layout.table_bits, dither); f != GifFailure::ok) return f;
    GifPixelSource src = qlx_pixel_source(rows);
    if (const GifFailure f = write_gif_stream(stream, layout, src); f != GifFailure::ok) return f;
    return output_commit(out) == OutputFailure::ok ? GifFailure::ok : GifFailure::write_error;
}
