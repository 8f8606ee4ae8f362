// ZelPs's settings: the options and their defaults, the usage lines, the
// page-size arithmetic and the names of the pass files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "apps/letter_options.h"
#include "zelps/ps_failure.h"
#include "zelps/ps_image_data.h"

// The screen angle that stands for "none given".
inline constexpr float NO_SCREEN_ANGLE = 10000.0f;
inline constexpr float POINTS_PER_INCH = 72.0f;

// A value the document could not use: an aspect that is not above 0, or a
// size or position that is no finite number of points.
struct BadValue {
    int letter = 0;
    std::string text;
};

// Everything the command line sets; positions and sizes in points.
struct PsSettings {
    int passes = 1;                                   // 1, or 3 or 4 colour passes
    bool printer_colours = false;                     // -P
    bool negative = false;                            // -N
    bool enhance = false;                             // -E: the contrast transfer function
    bool compressed = false;                          // -C
    bool eps = false;                                 // -e
    bool transform = true;                            // -n clears it
    bool title = true;                                // -t clears it
    int16_t brightness = 0;                           // -b
    int16_t copies = 1;                               // -c
    float aspect = 1.0673f;                           // -a
    float x_origin = 0.0f, y_origin = 0.0f;           // -x, -y
    float x_width = 281.0831f, y_width = 281.0831f;   // -X, -Y
    bool x_width_given = false, y_width_given = false;
    float rotation = 0.0f;                  // -r, degrees
    float screen_angle = NO_SCREEN_ANGLE;   // -A, degrees
    int16_t screen_lines = -1;              // -L
    int16_t screen_procedure = 0;           // -p: 1 is the line screen
    bool have_output_name = false;          // -o
    std::string output_name;
    BadValue bad_value;   // the first value refused
};

// The usage lines.
void print_usage(FILE* out);

// Reads the options (letters and values in command-line order; the later of
// -3 and -4 wins).  -h, -s, -B and every letter the parser rejects print the
// usage lines on usage_out and the parsing goes on.  bad_value when a value
// is unusable (settings.bad_value is the first one).
PsFailure parse_ps_options(int argc, char* argv[], OptionParser& parser, PsSettings& settings, FILE* usage_out);

// Derives the width not given from the picture's proportions and the aspect
// (both given: both kept).  bad_page_size when the page comes out too large
// to write as numbers.
PsFailure derive_page_size(PsSettings& settings, uint32_t width, uint32_t height);

// Extension of pass p's file, with its dot: ".ps" or ".eps" for one pass;
// ".red" ".grn" ".blu" ".wht", or ".cyn" ".mag" ".yel" ".blk" in printer
// colours, for colour passes.
const char* pass_extension(const PsSettings& settings, int pass);

// The base name of the outputs: the -o value as given, or the input name
// cut at the first '.' of its last path part.
std::string output_base_name(const PsSettings& settings, const std::string& input_name);

// What the pass samples depend on.
PassTone pass_tone(const PsSettings& settings);
