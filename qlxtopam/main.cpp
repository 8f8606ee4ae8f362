// qlxtopam: a QLX picture as a netpbm PAM, from a file or the standard input
// to the standard output (or -o NAME), so QLX pictures join netpbm
// pipelines.  Status 0 after a complete picture, 1 after any message.
#include <cstdio>

#include "apps/interchange_frame.h"
#include "qlxtopam/pam_from_picture.h"

namespace {

void print_usage(FILE* out) {
    std::fputs(
        "Usage: qlxtopam [-o OUT] [file]\n"
        "  Writes the QLX picture in file (or on the standard input) as a PAM on the\n"
        "  standard output, or in OUT with -o.\n"
        "    -o OUT\t\twrite the PAM into OUT, complete or not at all\n"
        "    --help\t\tprint this text\n"
        "    --version\t\treport version number\n",
        out);
}

}   // namespace

int main(int argc, char* argv[]) {
    const InterchangeProgram program{
        .name = "qlxtopam",
        .print_usage = print_usage,
        .inputs = InterchangeInputs::one_or_standard,
    };
    return run_interchange_program(argc, argv, program, [](FILE* in, FILE* out, JobReport& report) {
        return job_failure(QLX_TO_PAM_TEXTS, convert_qlx_to_pam(in, out, report));
    });
}
