// qlxedit: the command line, the options and the loop over the named files,
// each read, edited on the field screens and rewritten in place.
#include <cstdio>

#include "apps/in_place_frame.h"
#include "qlxedit/edit_file.h"
#include "qlxedit/edit_options.h"

namespace {

// The option words repeat the names in main's table by hand, so an option added or renamed there
// must be changed here too; -version alone has no flag in that table. The lines carry no line end,
// since print_usage adds it.
const char* const USAGE_LINES[] = {
    "Usage: qlxedit [options] [file1] [file2...]",
    "  where options can be:",
    "    -noprompt\t\tprocess without prompting for changes",
    "    -nostamp\t\tsuppress postage stamp",
    "    -nodev\t\tsuppress developer area",
    "    -nocolor\t\tsuppress color correction table",
    "    -noscan\t\tsuppress scan line offset table",
    "    -all\t\tallow editing of all QLX fields",
    "    -noextend\t\toutput old QLX format",
    "    -version\t\treport version number",
};

void print_banner() { std::printf("\n"); }

void print_usage() {
    for (const char* line : USAGE_LINES) std::printf("%s\n", line);
}

}   // namespace

int main(int argc, char** argv) {
    EditOptions o;
    const WordProgram program = {
        .name = "qlxedit",
        .options =
            {
                {"noprompt", &o.noprompt},
                {"nostamp", &o.nostamp},
                {"nodev", &o.nodev},
                {"nocolor", &o.nocolor},
                {"noscan", &o.noscan},
                {"all", &o.all},
                {"noextend", &o.noextend},
            },
        .print_banner = print_banner,
        .print_usage = print_usage,
        .process_file = [&](const std::string& name) { return edit_one_file(name, o); },
    };
    return run_word_program(argc, argv, program);
}
