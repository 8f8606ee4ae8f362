// pamtoqlx: a netpbm picture (PBM, PGM, PPM or PAM, raw or plain) as a QLX
// file, from a file or the standard input to the standard output (or -o
// NAME): format 2.0 with an extension area and a postage stamp unless told
// otherwise.  Status 0 after a complete file, 1 after any error message.
#include <cstdio>

#include "apps/interchange_frame.h"
#include "pamtoqlx/qlx_from_netpbm.h"

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "Usage: pamtoqlx [-rle] [-bottomup] [-noextend] [-nostamp] [-o OUT] [file]\n"
        "  Writes the PBM, PGM, PPM or PAM picture in file (or on the standard input)\n"
        "  as a QLX file on the standard output, or in OUT with -o.\n"
        "    -rle\t\trun-length packets\n"
        "    -bottomup\t\tthe bottom line stored first (default: the top line)\n"
        "    -noextend\t\tthe old format: no extension area, stamp or scan-line table\n"
        "    -nostamp\t\tformat 2.0 without a postage stamp\n"
        "    -o OUT\t\twrite the QLX file into OUT, complete or not at all\n"
        "    --help\t\tprint this text\n"
        "    --version\t\treport version number\n",
        out);
}

}   // namespace

int main(int argc, char* argv[]) {
    PamToQlxOptions options;
    const InterchangeProgram program{
        .name = "pamtoqlx",
        .print_usage = print_usage,
        .flags = {{"rle", &options.rle},
                  {"bottomup", &options.bottom_up},
                  {"noextend", &options.noextend},
                  {"nostamp", &options.nostamp}},
        .inputs = InterchangeInputs::one_or_standard,
        .input = InputKind::netpbm,
    };
    return run_interchange_program(argc, argv, program, [&options](FILE* in, FILE* out, JobReport& report) {
        return job_failure(PAM_TO_QLX_TEXTS, convert_netpbm_to_qlx(in, out, options, report));
    });
}
