// qlxpack: compresses, decompresses or reduces to 24 bits the image data of
// old-format QLX files, replacing each file in place.
#include "apps/in_place_frame.h"
#include "qlxpack/pack_file.h"
#include "qlxpack/pack_texts.h"

int main(int argc, char** argv) {
    PackMode mode;
    const WordProgram program = {
        .name = "qlxpack",
        .options = {{"unpack", &mode.unpack}, {"32to24", &mode.to_24_bits}},
        .print_banner = print_pack_banner,
        .print_usage = print_pack_usage,
        .process_file = [&](const std::string& name) { return pack_one_file(name, mode); },
    };
    return run_word_program(argc, argv, program);
}
