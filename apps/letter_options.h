// The converters' command line: the option parser, option values and output naming.
#pragma once

#include <cstdint>
#include <string>

// State of the option parser, kept between calls.
struct OptionParser {
    int index = 1;                 // next argument to look at
    int position = 1;              // letter inside the current argument
    const char* value = nullptr;   // value of the last option that takes one
    int letter = 0;                // last option letter seen
    bool messages = true;          // write the two complaints to descriptor 2
};

// Returns the next option letter, '?' for a letter that is not an option
// or lacks its value (after the message "<program>: illegal option -- x" or
// "<program>: option requires an argument -- x", the name and the letter
// escaped as in every message: a letter ESC shows as \x1b), or -1 at the end of the
// options; parser.index then points at the first file argument.  Letters in
// `letters` followed by ':' take a value.
int get_option(OptionParser& parser, int argc, char* const argv[], const char* letters);

// A decimal option value truncated toward zero and held to 16 bits.
int16_t option_short(const char* text);
// A decimal option value in single precision (0 for text that is no number).
float option_float(const char* text);

// The output base name of a picture: the input name cut at the first '.' of
// its last path component (a leading '.' of the component does not count);
// no '.', no cut.
std::string picture_base_name(const std::string& input_name);
