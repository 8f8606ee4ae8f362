// The viewer's usage text.
#include "kamvio/kamvio_command_line.h"

#include <cstdio>

// Prints the fixed usage text on standard output; main passes this function to
// answer_standard_option, which calls it when needed.
void print_kamvio_usage() {
    std::fputs(
        "Usage: Kamvio [file [scale]]\n"
        "  file\t\tQLX file in format 2.0 whose postage stamp is shown (asked for when not given)\n"
        "  scale\t\tzoom factor for the board, a number above 0 (default 1)\n"
        "Environment: GRAVOCFG (driver interrupt), DISPLAYCFG (display settings)\n",
        stdout);
}
