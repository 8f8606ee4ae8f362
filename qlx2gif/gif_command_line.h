// The command line of qlx2gif: the dither switch, the two file names, the
// optional screen size, the usage text and the message of each result code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct GifCommand {
    std::string input_name;   // as typed: the names files are opened and created by
    std::string output_name;
    std::string input_shown;   // as the messages show them
    std::string output_shown;
    uint16_t swidth = 0;   // 0 when not given
    uint16_t sheight = 0;
    bool dither = false;
};

// False when fewer than two file names are given.
bool parse_gif_command_line(int argc, const char* const argv[], GifCommand& command);

// A screen size: leading blanks, one sign and the digits up to the first
// other character; no digits give 0.  Values are held to 0 to 65535.
uint16_t screen_size_value(const char* text);

void print_usage(FILE* out);

// The one-line message of a failed run (result code -1 to -5).
std::string result_message(int result, const GifCommand& command);
