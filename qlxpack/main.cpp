// qlxpack: compresses, decompresses or reduces to 24 bits the image data of
// old-format QLX files, replacing each file in place.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/in_place.h"
#include "apps/standard_options.h"
#include "apps/word_options.h"
#include "platform/console.h"
#include "platform/escape.h"
#include "platform/signals.h"
#include "qlxpack/image_conversion.h"
#include "qlxpack/pack_texts.h"

namespace {

// Converts one named file in place; true when it was replaced.
bool pack_one_file(const std::string& typed, const PackMode& mode) {
    ImageFile file;
    if (!open_image_file(file, typed, PACK_TEXTS)) return false;
    if (file.format_2) {
        std::printf("Input file must be original QLX format.\n");
        return false;
    }
    const ReplaceResult result = replace_in_place(file, [&](FILE* in, FILE* out) {
        return convert_image_data(in, out, file.info.header, file.info.image_id, mode);
    });
    if (result == ReplaceResult::not_replaced)
        std::printf("Unable to replace %s with its converted copy.\n", shown_name(file.name).c_str());
    return result == ReplaceResult::replaced;
}

int pack_files(const std::vector<std::string>& names, const PackMode& mode) {
    int status = 0;
    for (const std::string& name : names) {
        if (!pack_one_file(name, mode)) status = 1;
    }
    return status;
}

}   // namespace

int main(int argc, char** argv) {
    install_interrupt_handlers();
    PackMode mode;
    std::vector<std::string> names;
    int status = 0;
    if (argc <= 1) {
        print_pack_banner();
        std::printf("Enter name of file to examine: ");
        std::string name;
        console_read_line(name);
        if (!name.empty()) status = pack_files({name}, mode);
    } else {
        switch (parse_word_options(argc, argv, {{"unpack", &mode.unpack}, {"32to24", &mode.to_24_bits}}, names)) {
            case WordOptionsResult::version:
                print_pack_banner();
                print_version_line("qlxpack");
                break;
            case WordOptionsResult::usage:
                print_pack_usage();
                status = 1;
                break;
            case WordOptionsResult::help:
                print_pack_usage();
                return standard_output_status();
            case WordOptionsResult::version_line:
                print_version_line("qlxpack");
                return standard_output_status();
            case WordOptionsResult::files:
                status = pack_files(names, mode);
                break;
        }
    }
    std::fflush(stdout);
    return status;
}
