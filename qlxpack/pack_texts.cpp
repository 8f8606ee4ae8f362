// qlxpack's banner and usage text.
#include "qlxpack/pack_texts.h"

#include <cstdio>

// Prints the fixed texts on standard output: the banner is a bare newline, the usage text one line
// for each option.
void print_pack_banner() { std::printf("\n"); }

void print_pack_usage() {
    std::printf("Usage: qlxpack [options] [file1] [file2...]\n");
    std::printf("  where options can be:\n");
    std::printf("    -unpack\t\tuncompress image data\n");
    std::printf("    -32to24\t\tconvert 32 bit image to 24 bit image\n");
    std::printf("    -version\t\treport version number\n");
}
