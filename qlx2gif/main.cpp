// qlx2gif: converts an 8-bit (or 1-bit) colour-mapped or grey QLX picture,
// or a 16-bit one reduced to 256 colours, into a GIF87a file.
#include "apps/standard_options.h"
#include "platform/signals.h"
#include "qlx2gif/gif_command_line.h"
#include "qlx2gif/convert_to_gif.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    if (const std::optional<int> status = answer_standard_option(argc, argv, "qlx2gif", print_usage)) return *status;
    GifCommand command;
    GifFailure failure = parse_gif_command_line(argc, argv, command);
    if (failure == GifFailure::ok)
        failure =
            convert_to_gif(command.input_name, command.output_name, command.swidth, command.sheight, command.dither);
    print_gif_failure(failure, command);
    return failure == GifFailure::ok ? 0 : 1;
}
