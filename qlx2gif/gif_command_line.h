// The command line of qlx2gif: the dither switch, the two file names, the
// optional screen size, the usage text and the printing of a failure.
#pragma once

#include <cstdint>
#include <string>

#include "qlx2gif/gif_failure.h"

struct GifCommand {
    std::string input_name;   // as typed: the names files are opened and created by
    std::string output_name;
    std::string input_shown;   // as the messages show them
    std::string output_shown;
    uint16_t swidth = 0;   // 0 when not given
    uint16_t sheight = 0;
    bool dither = false;
};

// ok, or usage when fewer than two file names are given.
GifFailure parse_gif_command_line(int argc, const char* const argv[], GifCommand& command);

// A screen size: leading blanks, one sign and the digits up to the first
// other character; no digits give 0.  Values are held to 0 to 65535.
uint16_t screen_size_value(const char* text);

// The usage text, on standard output.
void print_usage();

// Prints the message of a failure with the command's names (nothing for ok).
void print_gif_failure(GifFailure failure, const GifCommand& command);
