// ZelTiff's options and usage lines.
#include "zeltiff/tiff_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns the command line into settings and holds the usage text. Letters are taken one at a time
// until the parser returns -1, and a repeated -g, -b or -o overwrites the earlier setting. A bad
// gamma is different: the first offending text is kept, and it decides the result once the loop
// has ended.
const char* const USAGE_LINES[] = {
    "\t-E ; enhance the picture contrast\n", "\t-g gamma ; enhance the picture contrast via gamma correction\n",
    "\t-N ; output negative of image\n",     "\t-o filename ; output file name\n",
    "\t-b bright ; shift pic brighter\n",
};

// A gamma value reads as its leading number, which must be above 0.
bool valid_gamma(const char* text) {
    // strtod leaves end at text when it finds no number, so "x" is refused while "2x" passes as 2;
    // "0", "-1" and "inf" fail the later tests.
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end != text && v > 0.0 && std::isfinite(v);
}

}   // namespace

void print_tiff_usage() {
    for (const char* line : USAGE_LINES) std::fputs(line, stdout);
}

TiffFailure parse_tiff_options(int argc, char* argv[], OptionParser& parser, TiffSettings& s) {
    int c;
    while ((c = get_option(parser, argc, argv, "Eg:Nb:o:mhd34P")) != -1) {
        switch (c) {
            case 'E':
                s.tone.gamma = 0.5f;
                break;
            case 'g':
                // Parsing goes on after a bad value, so the remaining options still take effect.
                if (!valid_gamma(parser.value) && s.bad_gamma == nullptr) s.bad_gamma = parser.value;
                s.tone.gamma = option_float(parser.value);
                break;
            case 'N':
                s.tone.negative = true;
                break;
            case 'b':
                s.tone.brightness = option_short(parser.value);
                break;
            case 'o':
                s.output_option = parser.value;
                s.have_output_name = true;
                break;
            case 'm':
                s.big_endian = true;
                break;
            case 'h':
                print_tiff_usage();
                break;
            default:
                break;   // -d -3 -4 -P and rejected letters change nothing
        }
    }
    return s.bad_gamma == nullptr ? TiffFailure::ok : TiffFailure::bad_gamma;
}
