// qlxpack: compresses, decompresses or reduces to 24 bits the image data of
// QLX files, replacing each file in place.
#include <cstdio>

#include "pack_command_line.h"

int main(int argc, char** argv) {
    const int status = run_qlxpack(argc, argv);
    std::fflush(stdout);
    return status;
}
