// qlx2gif: converts an 8-bit (or 1-bit) colour-mapped or grey QLX picture,
// or a 16-bit one reduced to 256 colours, into a GIF87a file.
#include <cstdio>
#include <string>

#include "qlx2gif/gif_command_line.h"
#include "qlx2gif/gif_input.h"
#include "platform/signals.h"
#include "apps/standard_options.h"

int main(int argc, char* argv[]) {
    install_interrupt_handlers();
    const int standard = answer_standard_option(argc, argv, "qlx2gif", [] { print_usage(stdout); });
    if (standard >= 0) return standard;
    GifCommand command;
    if (!parse_gif_command_line(argc, argv, command)) {
        print_usage(stdout);
        return 1;
    }
    const int result =
        convert_to_gif(command.input_name, command.output_name, command.swidth, command.sheight, command.dither);
    if (result < 0) {
        std::fputs(result_message(result, command).c_str(), stdout);
        return 1;
    }
    return 0;
}
