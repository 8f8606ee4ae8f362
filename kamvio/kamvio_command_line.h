// The viewer's command line: a file name and a scale factor, both optional.
#pragma once

// The usage text, for --help.
void print_kamvio_usage();
