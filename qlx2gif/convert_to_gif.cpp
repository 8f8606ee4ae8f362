// The conversion: the preparation, then the writer.
#include "qlx2gif/convert_to_gif.h"

#include "convert/picture_file.h"
#include "qlx2gif/gif_input.h"
#include "qlx2gif/gif_writer.h"

// Prepares the input, then writes the GIF from it, stopping at the first failure; file must
// outlive the writing because input.in is a plain pointer to the handle it owns.
GifFailure convert_to_gif(const std::string& input_name, const std::string& output_name, uint16_t swidth,
                          uint16_t sheight, bool dither) {
    GifInput input;
    PictureFile file;
    const GifFailure failure = prepare_gif_input(input_name, input, file);
    if (failure != GifFailure::ok) return failure;
    return write_gif(input, output_name, swidth, sheight, dither);
}
