// qlx2png: converts QLX pictures to PNG files, losslessly, with their
// fields as PNG chunks (or writes a picture's postage stamp).
//   qlx2png [-o OUT] [-stamp] file...
// Each picture becomes NAME.png beside it (the name cut at the first dot
// of its last part; a later input of the same NAME is refused), or OUT for
// a single file.  Exit status 0 when every file was converted, 1 when any
// failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>

#include "apps/interchange_frame.h"
#include "qlx2png/qlx_to_png.h"

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "usage: qlx2png [-o OUT] [-stamp] file...\n"
        "  Converts each QLX picture to NAME.png, losslessly, its fields kept as PNG chunks.\n"
        "  -o OUT   name the output exactly (one input file only)\n"
        "  -stamp   write the file's postage stamp instead of the picture\n",
        out);
}

}   // namespace

int main(int argc, char* argv[]) {
    QlxToPngOptions options;
    const InterchangeProgram program{
        .name = "qlx2png",
        .print_usage = print_usage,
        .flags = {{"stamp", &options.stamp}},
        .inputs = InterchangeInputs::named_files,
        .extension = ".png",
    };
    return run_interchange_program(argc, argv, program, [&options](FILE* in, FILE* out, JobReport& report) {
        return job_failure(QLX_TO_PNG_TEXTS, qlx_to_png(in, out, options, report));
    });
}
