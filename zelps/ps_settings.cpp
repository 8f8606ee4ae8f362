// ZelPs's options, defaults, page size and pass file names.
#include "zelps/ps_settings.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the command line into a PsSettings and answers the questions that depend on it.
// parse_ps_options comes first: it converts inches to points and notes the first unusable value.
// derive_page_size needs the picture's width and height as well, so it runs after the header is
// read, and it overwrites the page dimension that was not given. The pass functions at the end
// only read the settings.
const char* const USAGE_LINES[] = {
    "\t-s ; print size info out\n",
    "\t-e ; output an EPS file\n",
    "\t-E ; enhance the picture contrast\n",
    "\t-P ; uses printers colors (CYM) .vs. (RGB)\n",
    "\t-N ; output negative of image\n",
    "\t-3 ; output three color passes (RGB or CYM)\n",
    "\t-4 ; output four color passes (RGB or CYM, and Black)\n",
    "\t-n ; no transform\n",
    "\t-t ; no title\n",
    "\t-o filename ; output file name\n",
    "\t-a aspect ; set aspect ratio\n",
    "\t-b bright ; shift pic brighter\n",
    "\t-c numCopies ; spec. number of copies\n",
    "\t-x x_origin ; xorigin in inches\n",
    "\t-y y_origin ; yorigin in inches\n",
    "\t-X x_width ; x width in inches\n",
    "\t-Y y_width ; y width in inches\n",
    "\t-r angle; rotate the image angle degrees\n",
    "\t-C ; output compressed postscript file\n",
};

// A colon marks a letter that takes a value, which parse_ps_options finds in parser.value. The
// letters d, A, L and p are accepted here although the usage lines do not list them.
const char* const OPTION_LETTERS = "eECPN34ntdhsBo:a:b:c:x:y:X:Y:r:A:L:p:";

// A decimal integer value (leading blanks and a sign allowed, the digits up
// to the first other character), held to 16 bits; 0 for no digits.
int16_t option_integer(const char* text) {
    // strtol saturates at the ends of long, so a huge number still reaches the limits below:
    // "99999" gives 32767, and "12abc" gives 12.
    const long v = text ? std::strtol(text, nullptr, 10) : 0;
    if (v < INT16_MIN) return INT16_MIN;
    if (v > INT16_MAX) return INT16_MAX;
    return int16_t(v);
}

// An inch value in points; false when it is no finite single-precision number.
bool inches_to_points(const char* text, float& points) {
    // The product is formed in double so that it can exceed the float range and be caught: 1e38
    // inches would be 7.2e39 points and is refused, while 2.5 inches gives 180.
    const double v = double(option_float(text)) * POINTS_PER_INCH;
    // Written as a negated comparison so that NaN, which fails every ordered comparison, is
    // refused too. On refusal points keeps its old value.
    if (!(std::fabs(v) <= FLT_MAX)) return false;
    points = float(v);
    return true;
}

bool finite_float(double v) { return std::fabs(v) <= FLT_MAX; }

// A width or height in points; false unless it is a finite number above 0.
bool size_to_points(const char* text, float& points) { return inches_to_points(text, points) && points > 0.0f; }

}   // namespace

void print_usage(FILE* out) {
    for (const char* line : USAGE_LINES) std::fputs(line, out);
}

// A refused value does not stop the loop; the failure is returned only after the last option. Some
// fields may already hold the refused value by then, so the settings are fit for use only when the
// result is ok.
PsFailure parse_ps_options(int argc, char* argv[], OptionParser& parser, PsSettings& s, FILE* usage_out) {
    bool ok = true;
    // Only the first refusal is recorded, because ok is still true just that once.
    auto reject = [&](int letter, const char* text) {
        if (ok) s.bad_value = BadValue{letter, text ? text : ""};
        ok = false;
    };
    int c;
    while ((c = get_option(parser, argc, argv, OPTION_LETTERS)) != -1) {
        switch (c) {
            case 'e':
                s.eps = true;
                break;
            case 'E':
                s.enhance = true;
                break;
            case 'C':
                s.compressed = true;
                break;
            case 'P':
                s.printer_colours = true;
                break;
            case 'N':
                s.negative = true;
                break;
            case '3':
                s.passes = 3;
                break;
            case '4':
                s.passes = 4;
                break;
            case 'n':
                s.transform = false;
                break;
            case 't':
                s.title = false;
                break;
            case 'd':
                // Accepted without effect, which keeps it out of the default case and its usage
                // lines.
                break;
            case 'o':
                s.output_name = parser.value;
                s.have_output_name = true;
                break;
            case 'a':
                s.aspect = option_float(parser.value);
                // the aspect divides a width
                if (!(s.aspect > 0.0f)) reject(c, parser.value);
                break;
            case 'b':
                s.brightness = option_short(parser.value);
                break;
            case 'c':
                s.copies = option_short(parser.value);
                break;
            case 'x':
                // An origin may be zero or negative; only the widths below must be above 0.
                if (!inches_to_points(parser.value, s.x_origin)) reject(c, parser.value);
                break;
            case 'y':
                if (!inches_to_points(parser.value, s.y_origin)) reject(c, parser.value);
                break;
            case 'X':
                if (!size_to_points(parser.value, s.x_width)) reject(c, parser.value);
                // Set even after a refusal, which does no harm because the whole parse then
                // returns bad_value.
                s.x_width_given = true;
                break;
            case 'Y':
                if (!size_to_points(parser.value, s.y_width)) reject(c, parser.value);
                s.y_width_given = true;
                break;
            case 'r':
                s.rotation = option_float(parser.value);
                break;
            case 'A':
                s.screen_angle = option_float(parser.value);
                break;
            case 'L':
                s.screen_lines = option_integer(parser.value);
                break;
            case 'p':
                s.screen_procedure = option_integer(parser.value);
                break;
            default:
                print_usage(usage_out);
                break;   // -h -s -B and rejected letters
        }
    }
    return ok ? PsFailure::ok : PsFailure::bad_value;
}

// Works on the points left by the option parsing. The zero test comes first because both
// dimensions serve as divisors below.
PsFailure derive_page_size(PsSettings& s, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return PsFailure::bad_page_size;
    if (!(s.x_width_given && s.y_width_given)) {
        if (s.y_width_given) {
            const double v = double(width) / double(height) * double(s.y_width) * double(s.aspect);
            if (!finite_float(v)) return PsFailure::bad_page_size;
            s.x_width = float(v);
        } else {
            // Also taken when neither width was given, so the default x_width sets the scale. A
            // 640 x 400 picture with the default aspect gives 0.625 * (281.0831 / 1.0673), about
            // 164.6 points. The branch above is the inverse of this formula.
            const double v = double(height) / double(width) * (double(s.x_width) / double(s.aspect));
            // Tested before the cast, since converting a double beyond the float range is
            // undefined.
            if (!finite_float(v)) return PsFailure::bad_page_size;
            s.y_width = float(v);
        }
    }
    // the corners are written as sums
    if (!std::isfinite(s.x_origin + s.x_width) || !std::isfinite(s.y_origin + s.y_width))
        return PsFailure::bad_page_size;
    return PsFailure::ok;
}

const char* pass_extension(const PsSettings& s, int pass) {
    static const char* const COLOURS[4] = {".red", ".grn", ".blu", ".wht"};
    static const char* const PRINTER[4] = {".cyn", ".mag", ".yel", ".blk"};
    // The range test also protects the table lookups below. A three-pass run uses only the first
    // three names, and colour passes keep these names in EPS mode too.
    if (s.passes == 1 || pass < 0 || pass > 3) return s.eps ? ".eps" : ".ps";
    return s.printer_colours ? PRINTER[pass] : COLOURS[pass];
}

std::string output_base_name(const PsSettings& s, const std::string& input_name) {
    return s.have_output_name ? s.output_name : picture_base_name(input_name);
}

// Copies just the four settings that shape sample values; the others, such as enhance and
// rotation, do not pass through here.
PassTone pass_tone(const PsSettings& s) {
    PassTone t;
    t.passes = s.passes;
    t.printer_colours = s.printer_colours;
    t.negative = s.negative;
    t.brightness = s.brightness;
    return t;
}
