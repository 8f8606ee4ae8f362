// png2qlx: converts PNG files to QLX pictures (format 2.0 with an extension
// area and a postage stamp unless told otherwise), their chunks as fields.
//   png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...
// Each PNG becomes NAME.qlx beside it (the name cut at the first dot of
// its last part; a later input of the same NAME is refused), or OUT for a
// single file.  Exit status 0 when every file was converted, 1 when any
// failed, 128 + signal when interrupted (nothing left behind).
#include <cstdio>

#include "apps/interchange_frame.h"
#include "png2qlx/png_to_qlx.h"

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "usage: png2qlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] file...\n"
        "  Converts each PNG file to NAME.qlx, format 2.0 with a postage stamp.\n"
        "  -rle       run-length encoded image data\n"
        "  -bottomup  store the bottom line first\n"
        "  -noextend  the old format, without the trailer\n"
        "  -nostamp   no postage stamp\n"
        "  -o OUT     name the output exactly (one input file only)\n",
        out);
}

}   // namespace

int main(int argc, char* argv[]) {
    PngToQlxOptions options;
    const InterchangeProgram program{
        .name = "png2qlx",
        .print_usage = print_usage,
        .flags = {{"rle", &options.rle},
                  {"bottomup", &options.bottom_up},
                  {"noextend", &options.no_extend},
                  {"nostamp", &options.no_stamp}},
        .inputs = InterchangeInputs::named_files,
        .extension = ".qlx",
        .input = InputKind::png,
    };
    return run_interchange_program(argc, argv, program, [&options](FILE* in, FILE* out, JobReport& report) {
        return job_failure(PNG_TO_QLX_TEXTS, png_to_qlx(in, out, options, report));
    });
}
