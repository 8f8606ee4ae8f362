// ZelTiff's settings from its command line, and its usage lines.
#pragma once

#include <string>

#include "apps/letter_options.h"
#include "convert/tone.h"
#include "zeltiff/tiff_failure.h"

struct TiffSettings {
    ToneSettings tone;
    bool big_endian = false;
    bool have_output_name = false;
    std::string output_option;
    const char* bad_gamma = nullptr;   // the first -g value that is no number above 0
};

void print_tiff_usage();

// Parses the options (getopt style, before the file name) into settings;
// parser.index is then the first file argument.  bad_gamma when a -g value
// is no number above 0 (settings.bad_gamma is the first such value).
TiffFailure parse_tiff_options(int argc, char* argv[], OptionParser& parser, TiffSettings& settings);
